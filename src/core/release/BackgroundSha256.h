// SHA-256 of a stream hashed on a thread of its own, so that hashing a download overlaps with receiving it
#pragma once

#include "core/release/Sha256.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrun::release {

class BackgroundSha256
{
public:
    BackgroundSha256();
    // Stops the thread; bytes not yet hashed are dropped.
    ~BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    // Copies size bytes for the thread to hash. Waits while kMaxQueued blocks are waiting already, so that at most
    // about (kMaxQueued + 2) * kBlockSize bytes are held.
    void append(const char* data, std::size_t size);
    // The digest of every byte appended since the start or the last reset, once the thread has hashed them all.
    Sha256Digest digest();
    // Forgets every byte appended, hashed or not.
    void reset();

    static constexpr std::size_t kBlockSize = 256 * 1024;
    static constexpr std::size_t kMaxQueued = 8;

private:
    // Hands the block being filled to the thread.
    void pass();
    // Waits until the thread has hashed every block passed to it.
    void waitUntilIdle(std::unique_lock<std::mutex>& lock);
    void run();

    Sha256 m_hash; // used by the thread only, or by the caller while the thread is idle
    std::vector<char> m_block;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<char>> m_queue;
    std::vector<std::vector<char>> m_spare;
    bool m_hashing = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kestrun::release
