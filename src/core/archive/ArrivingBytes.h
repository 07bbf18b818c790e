// An archive file still being written by its download: how far its bytes have arrived, for the unpacking that follows
// the download on another thread
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestrun::archive {

// The download moves the mark on as its bytes reach the file, in the order of their offsets; the unpacking waits for
// the bytes it reads. The bytes from presentFrom on (the archive's directory) are there from the start.
class ArrivingBytes
{
public:
    explicit ArrivingBytes(uint64_t presentFrom) : m_presentFrom(presentFrom)
    {
    }

    // Every byte the unpacking needs below end is in the file now.
    void arrived(uint64_t end);
    // No more bytes will come (the download failed or was stopped): every wait ends, unanswered.
    void giveUp();
    // Returns once the size bytes at offset are in the file: true, or false when the download gave up first.
    bool waitFor(uint64_t offset, uint64_t size) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_moved;
    uint64_t m_presentFrom;
    uint64_t m_end = 0;
    bool m_givenUp = false;
};

} // namespace kestrun::archive
