// Nothing of the user's lost on disk: the question before a data set replaces existing data, with its backup, and
// the box while other programs hold files that an archive would replace
#include "wizard/TfrmMain.h"

#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/common/Log.h"
#include "core/i18n/Translate.h"
#include "core/net/FileStream.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Paths.h"
#include "wizard/DataBackup.h"
#include "wizard/HeldFiles.h"

#include <ctime>

namespace kestrun::wizard {

namespace {

constexpr std::size_t kFilesNamed = 10; // a box lists this many files, then says how many more

} // namespace

std::string joinedNames(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string heldFilesText(const std::vector<std::string>& files, const std::vector<std::string>& programs)
{
    std::string text = Translate("Deze bestanden worden gebruikt door een ander programma:");
    for (std::size_t i = 0; i < files.size() && i < kFilesNamed; ++i)
        text += "\r" + files[i];
    if (files.size() > kFilesNamed)
        text += "\r" + formatNumber(Translate("en nog %d andere"), static_cast<long long>(files.size() - kFilesNamed));
    if (!programs.empty())
        text += "\r" + Translate("Programma's:") + " " + joinedNames(programs);
    return text;
}

bool TfrmMain::mayReplaceData(const std::string& dataFolder, const std::string& archive)
{
    ZipMaster.setExtrBaseDir(platform::extractFilePath(archive));
    ZipMaster.setZipFileName(archive);
    const std::vector<std::string> replaced = ZipMaster.ReplacedFiles();
    if (replaced.empty())
        return true;
    const std::string backup = dataBackupFolder(dataFolder, std::time(nullptr));
    const std::string question =
        formatString(Translate("De map %s bevat al gegevens."), ZipMaster.ExtrBaseDir()) + "\r" +
        formatNumber(Translate("Bestanden die vervangen zouden worden: %d"), static_cast<long long>(replaced.size())) +
        "\r" + formatString(Translate("Bij Ja worden ze eerst bewaard in %s"), backup) + "\r\r" +
        Translate("Wilt u de bestaande gegevens vervangen?");
    log::write("Data question: " + question);
    const bool replace = m_view.askDataReplacement(question);
    log::write(std::string("Data question answered: ") + (replace ? "Yes" : "No"));
    if (!replace) {
        platform::deleteFile(archive); // fetched only to find this out
        return false;
    }
    // a file held open by the shop's program cannot be copied: the user closes it first, as before an unpacking
    ZipMaster.WaitWhileFilesInUse();
    const std::string made = backUpFiles(ZipMaster.ExtrBaseDir(), replaced, backup);
    log::write("Data backup: " + std::to_string(replaced.size()) + " files copied to " + made);
    return true;
}

void TfrmMain::ZipMasterFilesInUse(archive::TZipMaster&, const archive::TFilesInUse& held)
{
    const std::string text = heldFilesText(held.files, held.programs);
    if (held.check == 1)
        log::write("Files in use before unpacking " + m_workFile + ": " + joinedNames(held.files) +
                   (held.programs.empty() ? "" : "; held by " + joinedNames(held.programs)));
    if (m_view.askFilesInUse(text, held.check > 1))
        return;
    log::write("Files in use: the unpacking of " + m_workFile + " was given up after " + std::to_string(held.check) +
               (held.check == 1 ? " check" : " checks"));
    // nothing of the archive is written: the step ends as a confirmed Cancel ends it
    cancelConfirmed();
    throw EAbort();
}

std::string TfrmMain::fetchBeside(const std::string& fileName, const std::string& target, FileUse use)
{
    const std::string folder = platform::extractFilePath(target);
    // only the folder it arrives in is made where there was none: nothing in it to replace then
    if (!platform::directoryExists(folder))
        platform::forceDirectories(folder);
    const std::string fetched = target + ".new";
    try {
        fetch(fileName, fetched, use);
    } catch (const EFCreateError&) {
        // the box names the file the user knows, not the name it waits under
        throw EFCreateError(formatString(Translate("Cannot create file %s"), target));
    }
    return fetched;
}

void TfrmMain::putInPlace(const std::string& fetched, const std::string& target)
{
    // read once by the unpacking: no flush before it takes its name
    if (!net::TFileStream::replace(fetched, target, false))
        throw EFCreateError(formatString(Translate("Cannot create file %s"), target));
}

} // namespace kestrun::wizard
