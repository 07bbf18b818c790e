// The directory of an archive from the end of the remote file, and its spans into a local file with holes
#include "core/sync/RemoteArchive.h"

#include "core/archive/ArchiveFile.h"
#include "core/common/Exceptions.h"
#include "core/common/SystemError.h"
#include "core/common/Format.h"
#include "core/net/ResponseReader.h"
#include "core/i18n/Translate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrun::sync {

namespace {

// Enough for the directory of an archive of ~2,000 entries at once; a larger one takes one more request.
constexpr std::uint64_t kFirstTail = 256 * 1024;
// A directory found to begin further back is fetched with this much more, so that the ZIP64 records fit too.
constexpr std::uint64_t kTailSlack = 4096;
constexpr int kMaxTailRequests = 3;
// The bytes gathered before they are written to the local file.
constexpr std::size_t kWriteBuffer = 1024 * 1024;

// The file's last bytes as a byte source of the whole file's length; a read before them fails and is remembered, so
// that the caller knows how much more of the end to fetch.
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
        if (offset < m_tailOffset) {
            m_wanted = std::min(m_wanted, offset);
            return EIO;
        }
        std::memcpy(out, m_tail.data() + (offset - m_tailOffset), size);
        return 0;
    }
    std::uint64_t wanted() const
    {
        return m_wanted;
    }

private:
    std::uint64_t m_size;
    std::uint64_t m_tailOffset;
    const std::string& m_tail;
    mutable std::uint64_t m_wanted = UINT64_MAX;
};

[[noreturn]] void cannotWrite(const std::string& path, int error)
{
    throw Exception("Cannot write " + path + ": " + systemErrorText(error));
}

} // namespace

RemoteArchive readRemoteDirectory(net::TIdHTTP& http, const std::string& address)
{
    RemoteArchive remote;
    std::uint64_t count = kFirstTail;
    for (;;) {
        net::FileTail tail = net::fetchTail(http, address, count);
        ++remote.requests;
        if (remote.requests > 1 && (tail.total != remote.size || tail.validator != remote.validator))
            throw net::EIdFileVersionChanged(Translate("HTTP Error:") + formatCodeText(http.Response().code, http.Response().statusLine));
        remote.size = tail.total;
        remote.validator = std::move(tail.validator);
        remote.tail = std::move(tail.bytes);
        remote.tailOffset = remote.size - remote.tail.size();
        const TailSource source(remote.size, remote.tailOffset, remote.tail);
        remote.directory = archive::readZipDirectory(source);
        if (source.wanted() == UINT64_MAX || remote.requests == kMaxTailRequests)
            return remote; // read, or refused for what it holds rather than for bytes not fetched
        count = remote.size - source.wanted() + kTailSlack;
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

net::SpanFetchReport fetchIntoLocalFile(net::TIdHTTP& http, const std::string& address, const RemoteArchive& remote,
                                        const std::vector<net::ByteSpan>& spans, std::uint64_t gap,
                                        const std::string& nativePath, const SpanProgress& progress)
{
    if (const int error = archive::createSparseFile(nativePath, remote.size))
        cannotWrite(nativePath, error);
    if (const int error = archive::writeSpan(nativePath, remote.tailOffset, remote.tail.data(), remote.tail.size()))
        cannotWrite(nativePath, error);
    // bytes that follow each other are gathered and written together
    std::string pending;
    std::uint64_t pendingOffset = 0, delivered = 0;
    const auto flush = [&] {
        if (pending.empty())
            return;
        if (const int error = archive::writeSpan(nativePath, pendingOffset, pending.data(), pending.size()))
            cannotWrite(nativePath, error);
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
            delivered += size;
            if (progress)
                progress(delivered);
        });
    flush();
    return report;
}

} // namespace kestrun::sync
