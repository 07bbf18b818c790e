// The archive component: settings, directory, component and engine errors, progress
#include "core/archive/ZipMaster.h"

#include "core/archive/ZipEngine.h"
#include "core/archive/ZipReader.h"
#include "core/common/Settings.h"
#include "core/platform/Paths.h"

#include <algorithm>
#include <archive_entry.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrun::archive {

namespace {

constexpr int kMaxPasswordRequests = 15;

int32_t perCentOf(int64_t done, int64_t total)
{
    if (done <= 0 || total <= 0)
        return 0;
    return static_cast<int32_t>(done * 100 / total);
}

// A file that nobody else creates: the component's own probe of the base folder.
std::string probeName()
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return ".kestrun-probe-" + std::to_string(stamp) + "-" + std::to_string(counter++);
}

bool canCreateFileIn(const std::string& folder)
{
    std::error_code error;
    std::string probe = folder + probeName();
    while (fs::exists(probe, error))
        probe = folder + probeName();
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (!file)
        return false;
    std::fclose(file);
    std::remove(probe.c_str());
    return true;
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
        m_zip.reportProgress(m_total, perCentOf(done, m_total));
    }

    void error(int32_t code, const std::string& text) override
    {
        m_zip.recordEngineError(code, text);
    }

    void passwordRequest() override
    {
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
    readDirectory();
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

bool TZipMaster::readDirectory()
{
    m_entries.clear();
    const std::string native = platform::toNative(m_zipFileName);
    ZipReader reader;
    if (!native.empty() && ZipReader::isEmptyZip(native)) {
        reportProgress(0, 101);
        return true;
    }
    if (native.empty() || !reader.open(native, {})) {
        recordError(ZipError::OpenArchive, "Cannot open archive " + m_zipFileName + ": " +
                                               (native.empty() ? std::string("No such drive") : reader.errorText()));
        return false;
    }
    bool complete = true;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.handle(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {
            recordError(ZipError::OpenArchive, "Cannot open archive " + m_zipFileName + ": " + reader.errorText());
            complete = false;
            break;
        }
        const char* name = archive_entry_pathname(entry);
        m_entries.push_back({name ? name : "", archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0});
    }
    if (!complete)
        m_entries.clear();
    reportProgress(0, 101);
    return complete;
}

bool TZipMaster::checkBaseDir(std::string& nativeBase)
{
    std::string native = platform::toNative(m_extrBaseDir);
    std::error_code error;
    if (!native.empty())
        native = fs::absolute(native, error).string();
    if (native.empty() || error || !fs::is_directory(native, error)) {
        recordError(ZipError::BaseDirMissing, "Extraction folder does not exist: " + m_extrBaseDir);
        return false;
    }
    if (native.back() != '/')
        native += '/';
    if (!canCreateFileIn(native)) {
        recordError(ZipError::BaseDirNotWritable, "Cannot create a file in the extraction folder: " + m_extrBaseDir);
        return false;
    }
    nativeBase = native;
    return true;
}

int32_t TZipMaster::Extract()
{
    m_errCode = ZipError::None;
    m_errMessage.clear();
    if (m_entries.empty() && !readDirectory())
        return m_errCode;
    if (m_entries.empty()) {
        recordError(ZipError::EmptyArchive, "Archive holds no entries: " + m_zipFileName);
        return m_errCode;
    }
    EngineJob job{platform::toNative(m_zipFileName), {}, m_password};
    if (!checkBaseDir(job.baseDir))
        return m_errCode;

    // the sizes come from the archive's directory: a damaged or hostile one may claim anything
    int64_t total = 0;
    for (const TZipEntry& entry : m_entries)
        if (entry.size > 0)
            total = entry.size > INT64_MAX - total ? INT64_MAX : total + entry.size;
    ExtractSink sink(*this, total);
    std::string failure;
    if (runEngine(job, sink, failure) < 0)
        recordError(ZipError::EngineFailed, "Extraction failed: " + failure);
    reportProgress(0, 101);
    return m_errCode;
}

void TZipMaster::recordError(int32_t code, std::string text)
{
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
    if (OnTotalProgress)
        OnTotalProgress(*this, totalSize, perCent);
    if (OnProcessMessages)
        OnProcessMessages();
}

} // namespace kestrun::archive
