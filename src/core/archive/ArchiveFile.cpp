// The archive engine's file access common to every system: temporary names, the writer seam, replacing a target,
// leftovers of a stopped run
#include "core/archive/ArchiveFile.h"

#include "core/platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>

namespace kestrun::archive {

namespace {

// Exclusive creation fails only on a name taken meanwhile; this many random names all taken means something else.
constexpr int kNameAttempts = 100;
// Room left for ".", ".kestrun-XXXXXX" within the 255 units a name may have on every system here.
constexpr std::size_t kMaxNameBytes = 200;
// What a temporary name holds between the target's name and its random suffix.
constexpr std::string_view kMarker = ".kestrun-";
constexpr std::size_t kSuffixLength = 6;
// The suffix's letters: lower case only, so that names differ on case-insensitive drives too.
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

std::atomic<FileWriter*> g_writer{nullptr};

// kSuffixLength letters and digits of kAlphabet.
std::string randomSuffix()
{
    static std::atomic<uint64_t> counter{0};
    // splitmix64 over the clock and a counter: unpredictable enough for names that are created exclusively anyway
    uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) +
                 0x9E3779B97F4A7C15ull * ++counter;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    std::string suffix(kSuffixLength, '\0');
    for (char& c : suffix) {
        c = kAlphabet[x % kAlphabet.size()];
        x /= kAlphabet.size();
    }
    return suffix;
}

// Where the name part of nativePath starts.
std::size_t nameStart(const std::string& nativePath)
{
    const std::size_t slash = nativePath.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string temporaryNameFor(const std::string& nativePath)
{
    const std::size_t start = nameStart(nativePath);
    std::size_t length = nativePath.size() - start;
    if (length > kMaxNameBytes) {
        length = kMaxNameBytes;
        while (length > 0 && (static_cast<unsigned char>(nativePath[start + length]) & 0xC0) == 0x80)
            --length;
    }
    return nativePath.substr(0, start) + "." + nativePath.substr(start, length) + std::string(kMarker) + randomSuffix();
}

// The name of an engine's temporary file: ".", a name, ".kestrun-" and six lower-case letters or digits.
bool isTemporaryName(std::string_view name)
{
    if (name.size() < 2 + kMarker.size() + kSuffixLength || name.front() != '.')
        return false;
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    return name.substr(name.size() - kSuffixLength - kMarker.size(), kMarker.size()) == kMarker &&
           suffix.find_first_not_of(kAlphabet) == std::string_view::npos;
}

FileWriter& writer()
{
    FileWriter* chosen = g_writer.load(std::memory_order_relaxed);
    return chosen ? *chosen : systemFileWriter();
}

} // namespace

std::string temporaryNameBeside(const std::string& nativePath)
{
    return temporaryNameFor(nativePath);
}

FileWriter& currentFileWriter()
{
    return writer();
}

FileWriter& systemFileWriter()
{
    static FileWriter writer;
    return writer;
}

FileWriter* setFileWriter(FileWriter* writer)
{
    return g_writer.exchange(writer);
}

OutputFile::~OutputFile()
{
    discard();
}

int OutputFile::create(const std::string& nativePath)
{
    discard();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary = temporaryNameFor(nativePath);
        const int error = writer().create(temporary, m_handle);
        if (error == 0) {
            m_target = nativePath;
            m_temporary = std::move(temporary);
            m_replaces = pathExists(nativePath);
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

int OutputFile::adopt(const std::string& nativePath, const std::string& nativeTarget)
{
    discard();
    std::string temporary = temporaryNameFor(nativeTarget);
    if (const int error = writer().replace(nativePath, temporary))
        return error;
    m_target = nativeTarget;
    m_temporary = std::move(temporary);
    m_replaces = pathExists(nativeTarget);
    return 0;
}

int OutputFile::write(const char* data, std::size_t size)
{
    return writer().write(m_handle, data, size);
}

void OutputFile::flushFileSystem()
{
    writer().flushFileSystem(m_handle);
}

int OutputFile::flush()
{
    const int error = writer().flush(m_handle);
    const int closed = close();
    return error != 0 ? error : closed;
}

int OutputFile::closeUnflushed()
{
    return close();
}

int OutputFile::commit()
{
    const int error = writer().replace(m_temporary, m_target);
    if (error == 0)
        m_temporary.clear(); // it has become the target
    discard();
    return error;
}

int OutputFile::commitKeeping(const std::string& kept)
{
    const int error = writer().replaceKeeping(m_temporary, m_target, kept);
    if (error == 0)
        m_temporary.clear();
    discard();
    return error;
}

std::string OutputFile::targetFolder() const
{
    return m_target.substr(0, nameStart(m_target));
}

int flushFolder(const std::string& nativeFolder)
{
    return writer().flushFolder(nativeFolder);
}

bool canCreateFileIn(const std::string& nativeFolder)
{
    OutputFile probe; // removed again when it goes
    return probe.create(nativeFolder + "probe") == 0;
}

void removeStaleTemporaries(const std::string& nativeFolder, const InputFile& archive,
                            const std::function<bool(const std::string& path)>& ownFile)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(platform::nativeFsPath(nativeFolder), error), end; !error && it != end;
         it.increment(error)) {
        const std::u8string name = it->path().filename().u8string();
        if (!isTemporaryName(std::string_view(reinterpret_cast<const char*>(name.data()), name.size())))
            continue;
        const std::string path = nativeFolder + std::string(name.begin(), name.end());
        const fs::file_status status = it->symlink_status(error);
        if (!error && (fs::is_regular_file(status) || fs::is_symlink(status)) && !archive.isAt(path) &&
            !(ownFile && ownFile(path))) {
            std::error_code ignored; // a file that stays takes nothing's place
            fs::remove(it->path(), ignored);
        }
        error.clear();
    }
}

void removeStaleTemporariesBelow(const std::string& nativeFolder)
{
    namespace fs = std::filesystem;
    const InputFile none;
    removeStaleTemporaries(nativeFolder, none);
    std::error_code error;
    for (fs::directory_iterator it(platform::nativeFsPath(nativeFolder), error), end; !error && it != end;
         it.increment(error)) {
        const std::u8string name = it->path().filename().u8string();
        const std::string path = nativeFolder + std::string(name.begin(), name.end());
        if (!isLink(path) && isFolder(path))
            removeStaleTemporariesBelow(path + "/");
    }
}

std::string linkOnTheWay(const std::string& nativeFolder, const std::string& native)
{
    for (std::size_t at = native.find_first_of("/\\", nativeFolder.size()); at != std::string::npos;
         at = native.find_first_of("/\\", at + 1))
        if (isLink(native.substr(0, at)))
            return native.substr(0, at);
    return {};
}

} // namespace kestrun::archive
