// An archive on the download server read without downloading it: its central directory from the file's end, and
// chosen spans of it into a local file of the archive's length whose other bytes stay absent
#pragma once

#include "core/archive/ZipDirectory.h"
#include "core/net/RangeFetch.h"
#include "core/net/TIdHTTP.h"
#include "core/sync/ArchiveEntries.h"
#include "core/sync/InstallRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrun::sync {

struct RemoteArchive
{
    std::uint64_t size = 0;
    std::string validator;         // the file's version as the server named it; empty when it named none
    std::uint64_t tailOffset = 0;  // where tail lies in the file
    std::string tail;              // the file's last bytes: the central directory with its end records
    archive::ZipDirectory directory;
    int requests = 0;              // GETs it took
};

// Reads the central directory of the archive at address with suffix "Range" requests, the last firstTail bytes first
// (for an archive whose entries' spans are known, exactly what follows them), asking for more of the file's end when
// the directory begins before the bytes fetched (a range of the same version of the file), up to kMaxDirectoryTail
// bytes of the end in all: a directory said to begin further back is refused unread. Raises what net::fetchTail
// and net::fetchSpans raise: EIdRangesNotServed when the server sends whole files only, EIdFileVersionChanged when the
// file changed between two requests. A directory that cannot be read is returned with directory.error set.
RemoteArchive readRemoteDirectory(net::TIdHTTP& http, const std::string& address, std::uint64_t firstTail);

// What readRemoteDirectory asks for first when nothing tells where the directory begins: the directory of ~150 entries;
// a larger one takes one more request, for exactly the rest.
inline constexpr std::uint64_t kFirstTail = 16 * 1024;

// The most of a file's end read for its directory: room for as many entries as an installation may record, each a
// central header with a name of a good hundred characters and its extra fields (about 64 MiB).
inline constexpr std::uint64_t kMaxDirectoryTail = std::uint64_t{kMaxRecordedFiles} * 168;

// Called each time bytes of the spans are written to the local file, with where they begin and end: in the order the
// server sent them, which need not be the order of their offsets.
using SpanProgress = std::function<void(std::uint64_t from, std::uint64_t to)>;

// Creates nativePath as a file of remote.size bytes holding remote's tail at its place, its other bytes absent. Raises
// kestrun::Exception ("Cannot write <path>: <reason>") when the file cannot be made.
void makeLocalFile(const RemoteArchive& remote, const std::string& nativePath);

// Fetches the given spans of the archive at address into the file makeLocalFile made (net::fetchSpans: spans gap
// bytes apart or less fetched in one range); bytes the tail holds are not fetched again. Raises what fetchSpans raises,
// and kestrun::Exception ("Cannot write <path>: <reason>") when the file cannot be written.
net::SpanFetchReport fetchIntoLocalFile(net::TIdHTTP& http, const std::string& address, const RemoteArchive& remote,
                                        const std::vector<net::ByteSpan>& spans, std::uint64_t gap,
                                        const std::string& nativePath, const SpanProgress& progress);

// The byte spans of entries.
std::vector<net::ByteSpan> spansOf(const std::vector<SyncEntry>& entries);

} // namespace kestrun::sync
