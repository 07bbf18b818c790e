// UnzipFile over the archive component
#include "core/archive/UnzipFile.h"

#include "core/archive/ZipMaster.h"
#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/common/Log.h"
#include "core/i18n/Translate.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Paths.h"

namespace kestrun::archive {

namespace {

// One line per archive for the helpdesk (never the password): the archive, its entries, the bytes written and how
// the unpacking ended.
void logOutcome(const TZipMaster& zipMaster, const std::string& path, const std::string& outcome)
{
    log::write("Unzip " + path + " (entries: " + std::to_string(zipMaster.entries().size()) +
               ", bytes written: " + std::to_string(zipMaster.bytesWritten()) + "): " + outcome);
}

} // namespace

void UnzipFile(TZipMaster& zipMaster, const std::string& path)
{
    int32_t result = 0;
    try {
        zipMaster.setExtrBaseDir(platform::extractFilePath(path));
        zipMaster.setZipFileName(path);
        result = zipMaster.Extract();
    } catch (const EAbort&) {
        logOutcome(zipMaster, path, "stopped by the user, archive kept");
        throw;
    } catch (const std::exception& error) {
        logOutcome(zipMaster, path, std::string("ended by an error, archive kept: ") + error.what());
        throw;
    }
    const int32_t engineCode = zipMaster.EngineErrCode();
    if (result != 0 || engineCode != 0) {
        const std::string codeText = formatCodeText(engineCode != 0 ? engineCode : result, zipMaster.ErrMessage());
        logOutcome(zipMaster, path, "failed, archive kept: " + codeText);
        throw Exception(Translate("Unzip Error:") + codeText);
    }
    logOutcome(zipMaster, path, "done");
    platform::deleteFile(path); // a leftover archive harms nothing
}

} // namespace kestrun::archive
