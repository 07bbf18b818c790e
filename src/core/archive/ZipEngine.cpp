// Extraction of the entries: names checked and matched, folders made, data decoded into files, progress reported
#include "core/archive/ZipEngine.h"

#include "core/archive/ArchiveFile.h"
#include "core/archive/ArrivingBytes.h"
#include "core/archive/EntryDecoder.h"
#include "core/archive/EntryPath.h"
#include "core/archive/FileBatch.h"
#include "core/archive/ReadAhead.h"
#include "core/archive/StagedFiles.h"
#include "core/archive/ZipBytes.h"
#include "core/archive/ZipDirectory.h"
#include "core/archive/ZipMaster.h"
#include "core/archive/ZipNames.h"
#include "core/common/SystemError.h"
#include "core/platform/NameMatching.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <unordered_set>

namespace kestrun::archive {

namespace {

// Progress inside a large entry: often enough to keep the window responsive, rarely enough to cost nothing.
constexpr int64_t kReportStep = 4 * 1024 * 1024;

// A DOS date and time, which are local time, in seconds since 1970.
int64_t dosTimeToUnix(uint16_t date, uint16_t time)
{
    std::tm parts{};
    parts.tm_year = (date >> 9 & 0x7F) + 80;
    parts.tm_mon = (date >> 5 & 0x0F) - 1;
    parts.tm_mday = date & 0x1F;
    parts.tm_hour = time >> 11 & 0x1F;
    parts.tm_min = time >> 5 & 0x3F;
    parts.tm_sec = (time & 0x1F) * 2;
    parts.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&parts));
}

// The archive's bytes as they arrive: a read waits until its bytes are in the file.
class ArrivingSource : public ByteSource
{
public:
    ArrivingSource(const InputFile& file, const ArrivingBytes& arriving) : m_file(file), m_arriving(arriving)
    {
    }
    uint64_t size() const override
    {
        return m_file.size();
    }
    int readAt(uint64_t offset, void* out, std::size_t size) const override
    {
        return m_arriving.waitFor(offset, size) ? m_file.readAt(offset, out, size) : EIO;
    }

private:
    const InputFile& m_file;
    const ArrivingBytes& m_arriving;
};

class Extraction : private ContentSink
{
public:
    Extraction(const InputFile& archive, const ByteSource& data, const std::vector<ZipEntry>& entries,
               const EngineJob& job, EngineSink& sink)
        : m_archive(archive), m_entries(entries), m_job(job), m_sink(sink), m_data(data, entries, job.password),
          m_names(job.baseDir), m_batch(job.staging, job.flushNewFiles)
    {
    }

    void run()
    {
        try {
            m_sink.bytesDone(0);
            for (std::size_t i = 0; i < m_entries.size(); ++i) {
                if (!extractEntry(i))
                    return;
                m_sink.bytesDone(m_done);
                m_lastReport = m_done;
            }
        } catch (...) {
            placeFinishedFiles(); // stopped by the user: the entries finished before the stop stay
            throw;
        }
        placeFinishedFiles();
    }

private:
    // The entries before a failure keep their new content: the files waiting in the batch are put in place first,
    // and a failure among them is the one reported.
    bool fail(int32_t code, const std::string& text)
    {
        if (placeFinishedFiles())
            m_sink.error(code, text);
        return false;
    }

    bool placeFinishedFiles()
    {
        std::string failed;
        return placed(m_batch.commit(failed), failed);
    }

    // A full batch is put in place while the next entries are written; a failure of the batch before is reported now.
    bool handOnFinishedFiles()
    {
        std::string failed;
        return placed(m_batch.handOn(failed), failed);
    }

    bool placed(int error, const std::string& failed)
    {
        if (error != 0)
            m_sink.error(ZipError::WriteFile, "Cannot write " + failed + ": " + systemErrorText(error));
        return error == 0;
    }

    bool failWrite(const std::string& name, int systemError)
    {
        return fail(ZipError::WriteFile, "Cannot write " + name + ": " + systemErrorText(systemError));
    }

    bool extractEntry(std::size_t index)
    {
        const ZipEntry& entry = m_entries[index];
        const auto relative = safeRelativePath(entry.name);
        if (!relative)
            return fail(ZipError::UnsafeEntry, "Entry outside the extraction folder: " + printableName(entry.name));
        if (!isWindowsSafePath(*relative))
            return fail(ZipError::UnsafeEntry, "Entry name not allowed on Windows: " + printableName(entry.name));
        if (const auto& failure = m_data.open(index)) {
            if (failure->passwordRequest)
                m_sink.passwordRequest();
            return fail(failure->code, failure->text);
        }
        const std::string resolved = m_names.resolve(*relative);
        if (entry.folder)
            return makeFolders(resolved, entry.name, true);
        // renamed over the archive, the entry would take the archive's place, and the archive would be deleted
        if (m_archive.isAt(m_job.baseDir + resolved))
            return fail(ZipError::UnsafeEntry, "Entry would replace the archive itself: " + entry.name);
        return makeFolders(resolved, entry.name, false) && writeFile(entry, resolved);
    }

    // Makes the folders of resolved (and resolved itself when it names a folder), each at most once per run. A folder
    // on the way that is a link (a junction on Windows) is not passed: what lies through it may be outside the
    // extraction folder, and nothing is written there.
    bool makeFolders(const std::string& resolved, const std::string& name, bool includingLast)
    {
        for (std::size_t slash = resolved.find('/');; slash = resolved.find('/', slash + 1)) {
            if (slash == std::string::npos && !includingLast)
                return true;
            std::string folder = resolved.substr(0, slash);
            if (!m_folders.count(folder)) {
                if (isLink(m_job.baseDir + folder))
                    return fail(ZipError::UnsafeEntry, "Entry would be written through a link: " + name + " (" +
                                                           folder + " links elsewhere)");
                bool created = false;
                if (const int error = makeFolder(m_job.baseDir + folder, &created))
                    return failWrite(name, error);
                if (created)
                    m_swept.insert(folder + "/"); // a folder made now holds nothing a stopped run left
                m_folders.insert(std::move(folder));
            }
            if (slash == std::string::npos)
                return true;
        }
    }

    bool writeFile(const ZipEntry& entry, const std::string& resolved)
    {
        // what a run stopped halfway left in the folder goes before the first file of this run is written there
        const std::string folder = resolved.substr(0, resolved.rfind('/') + 1);
        if (m_swept.insert(folder).second)
            removeStaleTemporaries(m_job.baseDir + folder, m_archive, [this](const std::string& path) {
                return m_job.staging && m_job.staging->holds(path); // waiting for the update's final phase
            });
        const int64_t before = m_done;
        auto file = std::make_unique<OutputFile>(); // beside the target, which it replaces at the commit only
        if (const int error = file->create(m_job.baseDir + resolved))
            return failWrite(entry.name, error);
        m_file = file.get();
        m_name = &entry.name;
        m_proof = m_job.proofs ? m_job.proofs(entry.name) : nullptr;
        EntryDecoder decoder(entry, m_inflater);
        std::string problem;
        while (problem.empty()) {
            const auto piece = m_data.next();
            if (piece.empty())
                break;
            const auto status = decoder.decode(piece.data(), piece.size(), *this);
            if (status == EntryDecoder::Status::SinkStopped)
                return false;
            if (status == EntryDecoder::Status::Failed)
                problem = decoder.error();
        }
        if (!problem.empty()) {
            if (entry.method != kMethodAes)
                return fail(ZipError::EntryData, entry.name + ": " + problem);
            while (!m_data.next().empty()) {
            } // tampered data shows as a failed authentication rather than as damage
        }
        if (const auto& failure = m_data.failure())
            return fail(failure->code, failure->text);
        if (!m_data.authentic())
            return fail(ZipError::EntryData, entry.name + ": ZIP bad Authentication code");
        if (problem.empty() && !decoder.finish())
            problem = decoder.error();
        if (problem.empty() && m_proof && !m_proof->matches())
            problem = "content differs from the release";
        if (!problem.empty())
            return fail(ZipError::EntryData, entry.name + ": " + problem);
        const int64_t time = entry.hasUnixTime ? entry.unixTime : dosTimeToUnix(entry.dosDate, entry.dosTime);
        if (const int error = file->finish(time, m_batch.flushes(*file)))
            return failWrite(entry.name, error);
        return !m_batch.add(std::move(file), entry.name, static_cast<uint64_t>(m_done - before)) ||
               handOnFinishedFiles();
    }

    bool write(const char* data, std::size_t size) override
    {
        if (const int error = m_file->write(data, size)) {
            failWrite(*m_name, error);
            return false;
        }
        if (m_proof)
            m_proof->update(data, size);
        m_done += static_cast<int64_t>(size);
        if (m_done - m_lastReport >= kReportStep) {
            m_sink.bytesDone(m_done);
            m_lastReport = m_done;
        }
        return true;
    }

    const InputFile& m_archive;
    const std::vector<ZipEntry>& m_entries;
    const EngineJob& m_job;
    EngineSink& m_sink;
    ReadAhead m_data;
    platform::NameResolver m_names;
    Inflater m_inflater;
    std::unordered_set<std::string> m_folders; // resolved folders known to exist
    std::unordered_set<std::string> m_swept;   // resolved folders (with their "/") cleared of stale temporaries
    FileBatch m_batch;                         // finished entries waiting for their places
    OutputFile* m_file = nullptr;              // the entry being written
    std::unique_ptr<ContentProof> m_proof;     // and what proves its content, if anything does
    const std::string* m_name = nullptr;
    int64_t m_done = 0;
    int64_t m_lastReport = 0;
};

// The entries of the directory that job chose, in its order; false when a chosen name is not among them. A name
// stored twice is written from its last entry only: the one that would win over the first anyway, and the one whose
// bytes were fetched when only the chosen entries' spans are in the file.
bool chosenEntries(const EngineJob& job, std::vector<ZipEntry>& entries)
{
    if (!job.chosen)
        return true;
    std::unordered_set<std::string> found;
    std::vector<ZipEntry> chosen;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (job.chosen->count(entry->name) && found.insert(entry->name).second)
            chosen.push_back(std::move(*entry));
    std::reverse(chosen.begin(), chosen.end());
    entries = std::move(chosen);
    return found.size() == job.chosen->size();
}

} // namespace

int runEngine(const EngineJob& job, EngineSink& sink, std::string& failure)
{
    InputFile archive;
    if (const int error = archive.open(job.archivePath)) {
        failure = systemErrorText(error);
        return -1;
    }
    ZipDirectory directory = job.directory ? *job.directory : readZipDirectory(archive);
    if (!directory.error.empty()) {
        failure = directory.error;
        return -1;
    }
    if (!chosenEntries(job, directory.entries)) {
        failure = "Damaged central directory";
        return -1;
    }
    if (job.arriving) {
        const ArrivingSource arriving(archive, *job.arriving);
        Extraction(archive, arriving, directory.entries, job, sink).run();
    } else {
        Extraction(archive, archive, directory.entries, job, sink).run();
    }
    return 0;
}

} // namespace kestrun::archive
