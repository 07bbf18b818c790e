// UnzipFile over the archive component
#include "core/archive/UnzipFile.h"

#include "core/archive/ZipMaster.h"
#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/i18n/Translate.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Paths.h"

namespace kestrun::archive {

void UnzipFile(TZipMaster& zipMaster, const std::string& path)
{
    zipMaster.setExtrBaseDir(platform::extractFilePath(path));
    zipMaster.setZipFileName(path);
    const int32_t result = zipMaster.Extract();
    const int32_t engineCode = zipMaster.EngineErrCode();
    if (result != 0 || engineCode != 0)
        throw Exception(Translate("Unzip Error:") +
                        formatCodeText(engineCode != 0 ? engineCode : result, zipMaster.ErrMessage()));
    platform::deleteFile(path); // a leftover archive harms nothing
}

} // namespace kestrun::archive
