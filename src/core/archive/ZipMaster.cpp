// The archive component: settings, directory, component and engine errors, progress
#include "core/archive/ZipMaster.h"

#include "core/archive/ArchiveFile.h"
#include "core/archive/EntryPath.h"
#include "core/archive/ZipDirectory.h"
#include "core/archive/ZipEngine.h"
#include "core/common/Settings.h"
#include "core/common/SystemError.h"
#include "core/platform/FileSystem.h"
#include "core/platform/FilesInUse.h"
#include "core/platform/NameMatching.h"
#include "core/platform/Paths.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace kestrun::archive {

namespace {

constexpr int kMaxPasswordRequests = 15;

// The result stays within 0 to 100: done is capped at total, and a zero or negative value on
// either side gives 0. With done 150 and total 200 it is 150 * 100 / 200 = 75.
int32_t perCentOf(int64_t done, int64_t total)
{
    if (done <= 0 || total <= 0)
        return 0;
    const int64_t capped = std::min(done, total);
    // capped * 100 would overflow once total passes INT64_MAX / 100, so total is divided first
    // there. At that size the rounding of total / 100 is too small to lift the result above 100.
    return static_cast<int32_t>(total > INT64_MAX / 100 ? capped / (total / 100) : capped * 100 / total);
}

// A path as a Windows drive compares it: "/" and "\" alike, ASCII letters without regard to case.
std::string foldedPath(std::string_view path)
{
    std::string folded(path);
    for (char& c : folded)
        c = c == '\\' ? '/' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return folded;
}

} // namespace

// Passes the engine's reports on to the component.
class ExtractSink : public EngineSink
{
public:
    ExtractSink(TZipMaster& zip, int64_t total) : m_zip(zip), m_total(total)
    {
    }

    void bytesDone(int64_t done) override
    {
        // Stored before the report, so a callback that asks for bytesWritten() sees the new count,
        // and the count stands even when the callback throws to stop the work.
        m_zip.m_bytesWritten = done;
        m_zip.reportProgress(m_total, perCentOf(done, m_total));
    }

    void error(int32_t code, const std::string& text) override
    {
        m_zip.recordEngineError(code, text);
    }

    void passwordRequest() override
    {
        // Recorded as a component error only, so EngineErrCode stays as it was. The engine reports
        // the entry's own failure through error() right afterwards, and that one then replaces
        // this code and text.
        m_zip.recordError(ZipError::NoPassword, "No extract password given");
    }

private:
    TZipMaster& m_zip;
    int64_t m_total;
};

TZipMaster::TZipMaster() : m_password(archivePassword())
{
}

unsigned TZipMaster::ExtrOptions() const
{
    return ExtrDirNames | ExtrOverWrite;
}

bool TZipMaster::Unattended() const
{
    return true;
}

const std::string& TZipMaster::Password() const
{
    return m_password;
}

void TZipMaster::setPassword(std::string password)
{
    m_password = std::move(password);
}

int TZipMaster::PasswordReqCount() const
{
    return m_passwordReqCount;
}

void TZipMaster::setPasswordReqCount(int count)
{
    // Values outside the range are moved to its nearest end without an error: -1 becomes 0 and 20
    // becomes 15.
    m_passwordReqCount = std::clamp(count, 0, kMaxPasswordRequests);
}

const std::string& TZipMaster::DLLDirectory() const
{
    return m_dllDirectory;
}

void TZipMaster::setDLLDirectory(std::string folder)
{
    m_dllDirectory = std::move(folder);
}

const std::string& TZipMaster::ExtrBaseDir() const
{
    return m_extrBaseDir;
}

void TZipMaster::setExtrBaseDir(std::string folder)
{
    m_extrBaseDir = std::move(folder);
}

const std::string& TZipMaster::ZipFileName() const
{
    return m_zipFileName;
}

void TZipMaster::setZipFileName(std::string path)
{
    m_zipFileName = std::move(path);
    // Runs on every call, even for the same path, so it also refreshes the entries. A successful
    // read does not clear an error recorded earlier; Extract does that.
    readDirectory();
}

void TZipMaster::setStaging(StagedFiles* staging)
{
    m_staging = staging;
}

void TZipMaster::setDirectory(std::optional<ZipDirectory> directory)
{
    // Has to come before setZipFileName: m_entries is filled from it there, while Extract hands it
    // to the engine directly, so both work from the same list only in that order.
    m_directory = std::move(directory);
}

void TZipMaster::setFlushNewFiles(bool flush)
{
    m_flushNewFiles = flush;
}

void TZipMaster::setContentProofs(ContentProofs proofs)
{
    m_proofs = std::move(proofs);
}

void TZipMaster::setArriving(const ArrivingBytes* arriving)
{
    m_arriving = arriving;
}

void TZipMaster::setChosenEntries(std::optional<std::unordered_set<std::string>> names)
{
    m_chosen = std::move(names);
}

bool TZipMaster::isChosen(const std::string& name) const
{
    // An unset choice takes every entry, while a set that is empty takes none.
    return !m_chosen || m_chosen->count(name);
}

bool TZipMaster::directoryHoldsChosen() const
{
    if (!m_chosen)
        return true;
    // Distinct names are counted, not entries, because a name may be stored twice. With "a" and
    // "b" chosen and "a", "a", "c" stored, found holds one name against two, so the missing "b" is
    // noticed.
    std::unordered_set<std::string> found;
    for (const TZipEntry& entry : m_entries)
        if (m_chosen->count(entry.name))
            found.insert(entry.name);
    return found.size() == m_chosen->size();
}

const std::vector<TZipEntry>& TZipMaster::entries() const
{
    return m_entries;
}

int32_t TZipMaster::ErrCode() const
{
    return m_errCode;
}

const std::string& TZipMaster::ErrMessage() const
{
    return m_errMessage;
}

int32_t TZipMaster::EngineErrCode() const
{
    return m_engineErrCode;
}

int64_t TZipMaster::bytesWritten() const
{
    return m_bytesWritten;
}

bool TZipMaster::readDirectory()
{
    // Cleared first, so a failed read leaves no entries of the previous archive behind, and
    // Extract takes the empty list as its cue to read again.
    m_entries.clear();
    const std::string native = platform::toNative(m_zipFileName);
    InputFile archive;
    const int openError = native.empty() ? 0 : archive.open(native);
    std::string failure = native.empty() ? "No such drive" : openError ? systemErrorText(openError) : "";
    ZipDirectory directory;
    // Even with a directory supplied by setDirectory the archive file must have opened, since an
    // open failure ends up in failure before this point.
    if (failure.empty())
        failure = (directory = m_directory ? *m_directory : readZipDirectory(archive)).error;
    if (!failure.empty()) {
        recordError(ZipError::OpenArchive, "Cannot open archive " + m_zipFileName + ": " + failure);
        return false;
    }
    // Sizes are unsigned 64-bit in the directory but signed here; a larger one is cut to INT64_MAX
    // instead of turning negative.
    for (const ZipEntry& entry : directory.entries)
        m_entries.push_back(
            {entry.name, static_cast<int64_t>(std::min<uint64_t>(entry.size, INT64_MAX)), entry.folder});
    reportProgress(0, 101);
    return true;
}

// ExtrBaseDir as an absolute native path ending with a delimiter; empty when it names no drive.
std::string TZipMaster::nativeBaseDir() const
{
    // An empty path stays empty through every step, which callers test for. Otherwise the closing
    // delimiter lets them append an entry's relative path by plain concatenation.
    std::string native = platform::toNative(m_extrBaseDir);
    if (!native.empty())
        native = absolutePath(native);
    if (!native.empty() && !platform::isPathDelimiter(native.back()))
        native += '/';
    return native;
}

// nativeBase is written only when both checks pass; on failure the error is recorded and the
// caller's string is left alone.
bool TZipMaster::checkBaseDir(std::string& nativeBase)
{
    const std::string native = nativeBaseDir();
    if (native.empty() || !isFolder(native)) {
        recordError(ZipError::BaseDirMissing, "Extraction folder does not exist: " + m_extrBaseDir);
        return false;
    }
    if (!canCreateFileIn(native)) {
        recordError(ZipError::BaseDirNotWritable, "Cannot create a file in the extraction folder: " + m_extrBaseDir);
        return false;
    }
    nativeBase = native;
    return true;
}

std::vector<std::string> TZipMaster::ReplacedFiles() const
{
    return replacedBelow(nativeBaseDir());
}

void TZipMaster::WaitWhileFilesInUse()
{
    const std::string nativeBase = nativeBaseDir();
    if (!nativeBase.empty())
        waitWhileFilesInUse(nativeBase);
}

std::vector<std::string> TZipMaster::replacedBelow(const std::string& nativeBase) const
{
    std::vector<std::string> replaced;
    if (nativeBase.empty())
        return replaced;
    const std::string native = platform::toNative(m_zipFileName);
    const std::string archive = foldedPath(native.empty() ? native : absolutePath(native));
    std::unordered_set<std::string> seen; // an entry stored twice replaces its file once
    platform::NameResolver names(nativeBase);
    for (const TZipEntry& entry : m_entries) {
        const auto relative = safeRelativePath(entry.name);
        if (!relative || !isWindowsSafePath(*relative) || !isChosen(entry.name))
            continue;
        std::string resolved = names.resolve(*relative); // every entry, as the engine resolves them in this order
        if (entry.folder)
            continue;
        std::error_code error;
        // symlink_status looks at the link itself, so a link at the target counts as a file to be
        // replaced, even when it points to a folder or to nothing. The error_code form keeps an
        // unreadable path from throwing.
        const auto status = std::filesystem::symlink_status(platform::nativeFsPath(nativeBase + resolved), error);
        if (!std::filesystem::exists(status) || std::filesystem::is_directory(status))
            continue;
        // Folding makes "Data/A.txt" and "data/a.txt" one key, so the file is listed once; the
        // path returned keeps its resolved spelling.
        const std::string key = foldedPath(nativeBase + resolved);
        if (key != archive && seen.insert(key).second) // the engine refuses to write over its archive
            replaced.push_back(std::move(resolved));
    }
    return replaced;
}

void TZipMaster::waitWhileFilesInUse(const std::string& nativeBase)
{
    // where no program can hold a file, the files to be replaced are not even listed
    if (!OnFilesInUse || !platform::filesCanBeInUse())
        return;
    std::vector<std::string> targets;
    for (const std::string& relative : replacedBelow(nativeBase))
        targets.push_back(nativeBase + relative);
    const std::string shownBase = platform::includeTrailingPathDelimiter(m_extrBaseDir);
    // There is no limit on the rounds: the loop ends when no target is held any more or when
    // OnFilesInUse throws.
    for (int check = 1;; ++check) {
        platform::FilesInUse found = platform::filesInUse(targets);
        if (found.files.empty())
            return;
        TFilesInUse held;
        for (const std::string& file : found.files) {
            // Cutting by length relies on each reported path starting with nativeBase, as the
            // targets do. With the base "/srv/game/" shown as "C:\Game\", "/srv/game/data/a.pak"
            // becomes "C:\Game\data\a.pak".
            std::string shown = shownBase + file.substr(nativeBase.size());
            std::replace(shown.begin() + static_cast<std::ptrdiff_t>(shownBase.size()), shown.end(), '/', '\\');
            held.files.push_back(std::move(shown));
        }
        held.programs = std::move(found.programs);
        held.check = check;
        OnFilesInUse(*this, held);
    }
}

int32_t TZipMaster::Extract()
{
    m_errCode = ZipError::None;
    m_errMessage.clear();
    m_bytesWritten = 0;
    if (m_entries.empty() && !readDirectory())
        return m_errCode;
    if (m_entries.empty()) {
        recordError(ZipError::EmptyArchive, "Archive holds no entries: " + m_zipFileName);
        return m_errCode;
    }
    if (!directoryHoldsChosen()) {
        recordError(ZipError::OpenArchive, "Cannot open archive " + m_zipFileName + ": Damaged central directory");
        return m_errCode;
    }
    // The members are initialized by position, so this list must follow the order of EngineJob.
    // baseDir starts empty and is filled by checkBaseDir below. The job points into m_directory,
    // which must not change while the engine runs.
    EngineJob job{platform::toNative(m_zipFileName),
                  {},
                  m_password,
                  m_chosen,
                  m_staging,
                  m_proofs,
                  m_arriving,
                  m_directory ? &*m_directory : nullptr,
                  m_flushNewFiles};
    if (!checkBaseDir(job.baseDir))
        return m_errCode;
    waitWhileFilesInUse(job.baseDir);

    // the sizes come from the archive's directory: a damaged or hostile one may claim anything
    int64_t total = 0;
    // The sum stops at INT64_MAX instead of overflowing: at INT64_MAX - 5, an entry of 10 bytes
    // sets it to INT64_MAX. Entries that are not chosen are left out, as their bytes are never
    // reported as done.
    for (const TZipEntry& entry : m_entries)
        if (entry.size > 0 && isChosen(entry.name))
            total = entry.size > INT64_MAX - total ? INT64_MAX : total + entry.size;
    ExtractSink sink(*this, total);
    std::string failure;
    // A negative result means the engine could not start on the entries. Failures of single
    // entries return 0 and have already been recorded through the sink.
    if (runEngine(job, sink, failure) < 0)
        recordError(ZipError::EngineFailed, "Extraction failed: " + failure);
    // Sent after a failed run as well, with the error already recorded for the callback to read;
    // an exception from the engine skips it.
    reportProgress(0, 101);
    return m_errCode;
}

void TZipMaster::recordError(int32_t code, std::string text)
{
    // The latest error wins: code and text are replaced together, so they describe the same
    // failure.
    m_errCode = code;
    m_errMessage = std::move(text);
}

void TZipMaster::recordEngineError(int32_t code, std::string text)
{
    recordError(code, std::move(text));
    m_engineErrCode = code;
}

void TZipMaster::reportProgress(int64_t totalSize, int32_t perCent)
{
    // Both callbacks are optional, and whatever they throw passes through the caller, which is how
    // a user's stop reaches the running engine.
    if (OnTotalProgress)
        OnTotalProgress(*this, totalSize, perCent);
    if (OnProcessMessages)
        OnProcessMessages();
}

} // namespace kestrun::archive
