// What watches a download's file: every byte from the file's start, and the whole file before it takes its place
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrun::net {

// DownloadFile hands it the file's bytes in order, exactly once for each time the file starts from byte 0: the
// bytes as they arrive, and before a resumed transfer goes on, the bytes the partial file already holds (read back
// once). A checksum computed here covers exactly the file that finished() judges.
class DownloadObserver
{
public:
    virtual ~DownloadObserver() = default;
    // The file starts (again) from byte 0: forget every byte seen so far.
    virtual void restart() = 0;
    // The next size bytes of the file, before they are written. Throws an Exception to refuse the file at once (one
    // that grows past its known size): the bytes are not written and the download fails.
    virtual void append(const char* data, std::size_t size) = 0;
    // The file is whole, size bytes, and has not yet taken its place. Throws an Exception to refuse it: the refused
    // file is then removed and the place keeps what it held before.
    virtual void finished(std::uint64_t size) = 0;
};

} // namespace kestrun::net
