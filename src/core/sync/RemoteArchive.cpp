// The directory of an archive from the end of the remote file, and its spans into a local file with holes
#include "core/sync/RemoteArchive.h"

#include "core/archive/ArchiveFile.h"
#include "core/common/Exceptions.h"
#include "core/common/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrun::sync {

namespace {

// A directory found to begin further back is fetched from a little further still.
constexpr std::uint64_t kTailSlack = 4096;
constexpr int kMaxTailRounds = 3;
// The bytes gathered before they are written to the local file.
constexpr std::size_t kWriteBuffer = 1024 * 1024;

// The file's last bytes as a byte source of the whole file's length; a read before them fails and is remembered, so
// that the caller knows how much more of the end to fetch. The search for the end record reads the last 64 KiB (room
// for the longest comment) and looks for its signature from the end: there the bytes not fetched read as zeros, which
// hold no signature, and the read is remembered apart, as needed only when no end record is found.
class TailSource : public archive::ByteSource
{
public:
    TailSource(std::uint64_t size, std::uint64_t tailOffset, const std::string& tail)
        : m_size(size), m_tailOffset(tailOffset), m_tail(tail)
    {
    }
    std::uint64_t size() const override
    {
        return m_size;
    }
    int readAt(std::uint64_t offset, void* out, std::size_t size) const override
    {
        if (offset > m_size || size > m_size - offset)
            return EIO;
        auto* bytes = static_cast<char*>(out);
        if (offset < m_tailOffset) {
            if (offset + size != m_size) {
                m_wanted = std::min(m_wanted, offset);
                return EIO;
            }
            m_searched = std::min(m_searched, offset);
            const auto missing = static_cast<std::size_t>(m_tailOffset - offset);
            std::memset(bytes, 0, missing);
            bytes += missing;
            size -= missing;
            offset = m_tailOffset;
        }
        std::memcpy(bytes, m_tail.data() + (offset - m_tailOffset), size);
        return 0;
    }
    // Where the bytes still to fetch begin, for a directory read to its end (UINT64_MAX: none are needed).
    std::uint64_t wanted(bool read) const
    {
        return m_wanted != UINT64_MAX || read ? m_wanted : m_searched;
    }

private:
    std::uint64_t m_size;
    std::uint64_t m_tailOffset;
    const std::string& m_tail;
    mutable std::uint64_t m_wanted = UINT64_MAX;
    mutable std::uint64_t m_searched = UINT64_MAX;
};

[[noreturn]] void cannotWrite(const std::string& path, int error)
{
    throw Exception("Cannot write " + path + ": " + systemErrorText(error));
}

} // namespace

RemoteArchive readRemoteDirectory(net::TIdHTTP& http, const std::string& address, std::uint64_t firstTail)
{
    RemoteArchive remote;
    net::FileTail tail = net::fetchTail(http, address, std::max<std::uint64_t>(firstTail, 22)); // an end record
    remote.requests = tail.requests;
    remote.size = tail.total;
    remote.validator = std::move(tail.validator);
    remote.tail = std::move(tail.bytes);
    for (int round = 1;; ++round) {
        remote.tailOffset = remote.size - remote.tail.size();
        const TailSource source(remote.size, remote.tailOffset, remote.tail);
        remote.directory = archive::readZipDirectory(source);
        const std::uint64_t wanted = source.wanted(remote.directory.error.empty());
        if (wanted == UINT64_MAX || round == kMaxTailRounds)
            return remote; // read, or refused for what it holds rather than for bytes not fetched
        // only what lies before the bytes already here, of the same version of the file
        if (remote.size - wanted > kMaxDirectoryTail) {
            remote.directory = {};
            remote.directory.error = "Central directory larger than an installation may hold: " +
                                     std::to_string(remote.size - wanted) + " bytes of the file's end";
            return remote;
        }
        const std::uint64_t lowest = remote.size > kMaxDirectoryTail ? remote.size - kMaxDirectoryTail : 0;
        const std::uint64_t from = std::max(wanted > kTailSlack ? wanted - kTailSlack : 0, lowest);
        std::string before;
        const net::SpanRequest request{address, {{from, remote.tailOffset - from}}, remote.size, remote.validator, 0, {}};
        const net::SpanFetchReport report = net::fetchSpans(
            http, request, [&](std::uint64_t, const char* data, std::size_t size) { before.append(data, size); });
        remote.requests += report.requests;
        remote.tail.insert(0, before);
    }
}

std::vector<net::ByteSpan> spansOf(const std::vector<SyncEntry>& entries)
{
    std::vector<net::ByteSpan> spans;
    spans.reserve(entries.size());
    for (const SyncEntry& entry : entries)
        spans.push_back({entry.offset, entry.length});
    return spans;
}

void makeLocalFile(const RemoteArchive& remote, const std::string& nativePath)
{
    if (const int error = archive::createSparseFile(nativePath, remote.size))
        cannotWrite(nativePath, error);
    if (const int error = archive::writeSpan(nativePath, remote.tailOffset, remote.tail.data(), remote.tail.size()))
        cannotWrite(nativePath, error);
}

net::SpanFetchReport fetchIntoLocalFile(net::TIdHTTP& http, const std::string& address, const RemoteArchive& remote,
                                        const std::vector<net::ByteSpan>& spans, std::uint64_t gap,
                                        const std::string& nativePath, const SpanProgress& progress)
{
    // bytes that follow each other are gathered and written together
    std::string pending;
    std::uint64_t pendingOffset = 0;
    const auto flush = [&] {
        if (pending.empty())
            return;
        if (const int error = archive::writeSpan(nativePath, pendingOffset, pending.data(), pending.size()))
            cannotWrite(nativePath, error);
        if (progress)
            progress(pendingOffset, pendingOffset + pending.size());
        pending.clear();
    };
    // the tail is written already: only what lies before it is asked for
    std::vector<net::ByteSpan> wanted;
    for (net::ByteSpan span : spans) {
        span.length = std::min(span.end(), remote.tailOffset) - std::min(span.offset, remote.tailOffset);
        if (span.length > 0)
            wanted.push_back(span);
    }
    net::SpanRequest request{address, std::move(wanted), remote.size, remote.validator, gap, {}};
    const net::SpanFetchReport report =
        net::fetchSpans(http, request, [&](std::uint64_t offset, const char* data, std::size_t size) {
            if (!pending.empty() && (offset != pendingOffset + pending.size() || pending.size() >= kWriteBuffer))
                flush();
            if (pending.empty())
                pendingOffset = offset;
            pending.append(data, size);
        });
    flush();
    return report;
}

} // namespace kestrun::sync
