// An archive file still being written by its download: which of its bytes have arrived, for the unpacking that follows
// the download on another thread
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace kestrun::archive {

// The download tells each range of bytes as it reaches the file, in whatever order a server sends them; the unpacking
// waits until every byte it reads is there. The bytes from presentFrom on (the archive's directory) are there from the
// start. Ranges that meet are kept as one: the bookkeeping grows with the gaps between them, never with the pieces.
class ArrivingBytes
{
public:
    explicit ArrivingBytes(uint64_t presentFrom) : m_presentFrom(presentFrom)
    {
    }

    // The bytes from offset up to end are in the file now.
    void arrived(uint64_t offset, uint64_t end);
    // No more bytes will come (the download failed or was stopped): every wait ends, unanswered.
    void giveUp();
    // Every byte from offset on is there: the download is whole, and what it did not fetch is not needed.
    void allArrived();
    // Returns once the size bytes at offset are in the file: true, or false when the download gave up first.
    bool waitFor(uint64_t offset, uint64_t size) const;
    // How far into the bytes before presentFrom the reads have come: the unpacking's progress through the archive.
    uint64_t readUpTo() const;
    uint64_t presentFrom() const
    {
        return m_presentFrom;
    }

private:
    // True when every byte from offset up to end has arrived (m_lock held).
    bool present(uint64_t offset, uint64_t end) const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_moved;
    uint64_t m_presentFrom;
    std::map<uint64_t, uint64_t> m_ranges; // offset -> end, none meeting another
    bool m_givenUp = false;
    mutable uint64_t m_readUpTo = 0;
};

} // namespace kestrun::archive
