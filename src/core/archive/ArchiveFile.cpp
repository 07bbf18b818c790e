// The archive engine's file access common to every system: temporary names, the writer seam, replacing a target
#include "core/archive/ArchiveFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>

namespace kestrun::archive {

namespace {

// Exclusive creation fails only on a name taken meanwhile; this many random names all taken means something else.
constexpr int kNameAttempts = 100;
// Room left for ".", ".kestrun-XXXXXX" within the 255 units a name may have on every system here.
constexpr std::size_t kMaxNameBytes = 200;

std::atomic<FileWriter*> g_writer{nullptr};

// Six letters and digits, lower case so that names differ on case-insensitive drives too.
std::string randomSuffix()
{
    static std::atomic<uint64_t> counter{0};
    // splitmix64 over the clock and a counter: unpredictable enough for names that are created exclusively anyway
    uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) +
                 0x9E3779B97F4A7C15ull * ++counter;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(6, '\0');
    for (char& c : suffix) {
        c = kAlphabet[x % 36];
        x /= 36;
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
    return nativePath.substr(0, start) + "." + nativePath.substr(start, length) + ".kestrun-" + randomSuffix();
}

} // namespace

FileWriter& systemFileWriter()
{
    static SystemFileWriter writer;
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
        const int error = createNew(temporary);
        if (error == 0) {
            m_target = nativePath;
            m_temporary = std::move(temporary);
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

int OutputFile::write(const char* data, std::size_t size)
{
    FileWriter* writer = g_writer.load(std::memory_order_relaxed);
    return (writer ? *writer : systemFileWriter()).write(m_handle, data, size);
}

int OutputFile::commit(int64_t modificationTime)
{
    const int error = closeAndReplace(modificationTime);
    if (error == 0)
        m_temporary.clear(); // it has become the target
    discard();
    return error;
}

bool canCreateFileIn(const std::string& nativeFolder)
{
    OutputFile probe; // removed again when it goes
    return probe.create(nativeFolder + "probe") == 0;
}

} // namespace kestrun::archive
