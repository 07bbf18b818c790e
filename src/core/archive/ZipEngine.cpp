// Extraction of the entries with libarchive, data written in pieces by our own code
#include "core/archive/ZipEngine.h"

#include "core/archive/DecryptedZipView.h"
#include "core/archive/EntryPath.h"
#include "core/archive/ZipMaster.h"
#include "core/archive/ZipReader.h"
#include "core/common/SystemError.h"

#include <archive_entry.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrun::archive {

namespace {

// Progress inside a large entry: often enough to keep the window responsive, rarely enough to cost nothing.
constexpr int64_t kReportStep = 4 * 1024 * 1024;

struct FileCloser
{
    void operator()(std::FILE* file) const
    {
        std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

const char* answerPasswordRequest(struct archive*, void* data)
{
    static_cast<EngineSink*>(data)->passwordRequest();
    return nullptr;
}

std::string entryName(struct archive_entry* entry)
{
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name)
        name = archive_entry_pathname(entry);
    return name ? name : "";
}

void setModificationTime(const std::string& path, struct archive_entry* entry)
{
    if (!archive_entry_mtime_is_set(entry))
        return;
    const auto sys = std::chrono::system_clock::from_time_t(archive_entry_mtime(entry));
    std::error_code error;
    fs::last_write_time(path, std::chrono::file_clock::from_sys(sys), error); // a failure loses only the time
}

class Extraction
{
public:
    Extraction(struct archive* reader, const EngineJob& job, EngineSink& sink)
        : m_reader(reader), m_job(job), m_sink(sink)
    {
    }

    void run()
    {
        m_sink.bytesDone(0);
        for (;;) {
            struct archive_entry* entry = nullptr;
            const int status = archive_read_next_header(m_reader, &entry);
            if (status == ARCHIVE_EOF)
                return;
            if (status < ARCHIVE_WARN) // a warning is a name that could not be converted: still usable
                return fail(ZipError::EntryHeader, archiveText());
            const std::string name = entryName(entry);
            const auto relative = safeRelativePath(name);
            if (!relative)
                return fail(ZipError::UnsafeEntry, "Entry outside the extraction folder: " + name);
            const std::string target = m_job.baseDir + *relative;
            const bool ok =
                archive_entry_filetype(entry) == AE_IFDIR ? makeFolder(target, name) : writeFile(entry, target, name);
            if (!ok)
                return;
            m_sink.bytesDone(m_done);
            m_lastReport = m_done;
        }
    }

private:
    std::string archiveText() const
    {
        const char* text = archive_error_string(m_reader);
        return text && *text ? text : "Damaged archive";
    }

    void fail(int32_t code, const std::string& text)
    {
        m_sink.error(code, text);
    }

    bool failWrite(const std::string& name, int systemError)
    {
        fail(ZipError::WriteFile, "Cannot write " + name + ": " + systemErrorText(systemError));
        return false;
    }

    bool makeFolder(const std::string& target, const std::string& name)
    {
        std::error_code error;
        fs::create_directories(target, error);
        if (!fs::is_directory(target, error))
            return failWrite(name, error ? error.value() : EEXIST);
        return true;
    }

    bool writeFile(struct archive_entry* entry, const std::string& target, const std::string& name)
    {
        std::error_code error;
        fs::create_directories(fs::path(target).parent_path(), error); // a failure shows when the file opens
        if (fs::is_symlink(target, error))
            fs::remove(target, error); // overwrite the link itself, never the file it points to
        errno = 0;
        FilePtr file(std::fopen(target.c_str(), "wb"));
        if (!file)
            return failWrite(name, errno ? errno : EACCES);
        if (const char* link = archive_entry_symlink(entry)) {
            const std::size_t length = std::strlen(link);
            if (std::fwrite(link, 1, length, file.get()) != length)
                return failWrite(name, errno);
        }
        if (!copyData(file.get(), name))
            return false;
        if (std::fclose(file.release()) != 0)
            return failWrite(name, errno);
        setModificationTime(target, entry);
        return true;
    }

    bool copyData(std::FILE* file, const std::string& name)
    {
        int64_t written = 0;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(m_reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF)
                return true;
            if (status != ARCHIVE_OK) { // a bad CRC or authentication code arrives as a warning
                fail(ZipError::EntryData, name + ": " + archiveText());
                return false;
            }
            if (offset != written && std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
                return failWrite(name, errno);
            if (size > 0 && std::fwrite(block, 1, size, file) != size)
                return failWrite(name, errno);
            written = offset + static_cast<int64_t>(size);
            m_done += static_cast<int64_t>(size);
            if (m_done - m_lastReport >= kReportStep) {
                m_sink.bytesDone(m_done);
                m_lastReport = m_done;
            }
        }
    }

    struct archive* m_reader;
    const EngineJob& m_job;
    EngineSink& m_sink;
    int64_t m_done = 0;
    int64_t m_lastReport = 0;
};

} // namespace

int runEngine(const EngineJob& job, EngineSink& sink, std::string& failure)
{
    ZipReader reader;
    DecryptedZipView view;
    const bool opened = view.prepare(job.archivePath, job.password)
                            ? reader.openView(view, job.password, answerPasswordRequest, &sink)
                            : reader.open(job.archivePath, job.password, answerPasswordRequest, &sink);
    if (!opened) {
        failure = reader.errorText();
        return -1;
    }
    Extraction(reader.handle(), job, sink).run();
    return 0;
}

} // namespace kestrun::archive
