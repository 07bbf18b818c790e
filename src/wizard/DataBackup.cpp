// The backup of the user's data files
#include "wizard/DataBackup.h"

#include "core/common/Exceptions.h"
#include "core/common/Log.h"
#include "core/common/LogFile.h"
#include "core/common/SystemError.h"
#include "core/i18n/Translate.h"
#include "core/platform/Durability.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Paths.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrun::wizard {

namespace {

constexpr int kMaxSuffix = 100;

[[noreturn]] void fail(const std::string& path, const std::error_code& error)
{
    const std::string reason =
        error.category() == std::generic_category() ? systemErrorText(error.value()) : error.message();
    throw Exception(Translate("De reservekopie van de gegevens kon niet worden gemaakt.") + "\r\n" + path + ": " +
                    reason);
}

fs::path native(const std::string& path)
{
    return platform::nativeFsPath(platform::toNative(path));
}

// folder (with its closing "\") made new, or the first of folder-2, folder-3, ... that can be.
std::string makeNewFolder(const std::string& folder)
{
    const std::string stem = folder.substr(0, folder.size() - 1);
    for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
        const std::string candidate = suffix == 1 ? stem : stem + "-" + std::to_string(suffix);
        std::error_code error;
        if (fs::create_directory(native(candidate), error))
            return candidate + "\\";
        if (error)
            fail(candidate, error);
    }
    fail(stem, std::make_error_code(std::errc::file_exists));
}

// Copies one file, a link as a link, keeping its modification time.
void copyOne(const fs::path& from, const fs::path& to, std::error_code& error)
{
    fs::create_directories(to.parent_path(), error);
    if (error)
        return;
    if (fs::is_symlink(fs::symlink_status(from, error))) {
        fs::copy_symlink(from, to, error);
        return;
    }
    if (error || !fs::copy_file(from, to, error))
        return;
    const auto time = fs::last_write_time(from, error);
    if (!error)
        fs::last_write_time(to, time, error);
}

// Has the copies below made, and the names of made in its parent folder, on the disk: the backup must survive a
// power cut that comes after the replacement begins. All the files first, then the folders.
void flushCopies(const std::string& made, const std::vector<std::string>& copied)
{
    std::set<std::string> folders = {platform::extractFilePath(made.substr(0, made.size() - 1))};
    for (const std::string& file : copied) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(native(made + file), error)) && !error)
            error = platform::flushToDisk(platform::toNative(made + file));
        if (error)
            fail(made + file, error);
        for (std::size_t end = file.rfind('\\'); end != std::string::npos && end > 0; end = file.rfind('\\', end - 1))
            folders.insert(made + file.substr(0, end));
        folders.insert(made);
    }
    for (const std::string& folder : folders)
        if (const std::error_code error = platform::flushToDisk(platform::toNative(folder)))
            fail(folder, error);
}

} // namespace

std::string dataBackupFolder(const std::string& dataFolder, std::time_t when)
{
    std::tm local{};
    log::localTime(when, local);
    return platform::includeTrailingPathDelimiter(dataFolder) + "DATA-backup-" + log::fileStamp(local) + "\\";
}

std::string backUpFiles(const std::string& sourceFolder, const std::vector<std::string>& files,
                        const std::string& backupFolder)
{
    const std::string source = platform::includeTrailingPathDelimiter(sourceFolder);
    const std::string made = makeNewFolder(platform::includeTrailingPathDelimiter(backupFolder));
    std::vector<std::string> copied;
    for (std::string file : files) {
        std::replace(file.begin(), file.end(), '/', '\\');
        std::error_code error;
        copyOne(native(source + file), native(made + file), error);
        if (error)
            fail(source + file, error);
        copied.push_back(std::move(file));
    }
    flushCopies(made, copied);
    return made;
}

} // namespace kestrun::wizard
