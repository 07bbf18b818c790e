// SHA-256 of a stream hashed on a thread of its own, so that hashing a download overlaps with receiving it
#include "core/release/BackgroundSha256.h"

#include <algorithm>
#include <utility>

namespace kestrun::release {

BackgroundSha256::BackgroundSha256() : m_thread([this] { run(); })
{
    m_block.reserve(kBlockSize);
}

BackgroundSha256::~BackgroundSha256()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundSha256::append(const char* data, std::size_t size)
{
    while (size > 0) {
        const std::size_t room = std::min(size, kBlockSize - m_block.size());
        m_block.insert(m_block.end(), data, data + room);
        data += room;
        size -= room;
        if (m_block.size() == kBlockSize)
            pass();
    }
}

Sha256Digest BackgroundSha256::digest()
{
    if (!m_block.empty())
        pass();
    std::unique_lock lock(m_mutex);
    waitUntilIdle(lock);
    return m_hash.digest();
}

void BackgroundSha256::reset()
{
    m_block.clear();
    std::unique_lock lock(m_mutex);
    while (!m_queue.empty()) {
        m_spare.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    waitUntilIdle(lock);
    m_hash.reset();
}

void BackgroundSha256::pass()
{
    std::vector<char> next;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < kMaxQueued; });
        m_queue.push_back(std::move(m_block));
        if (!m_spare.empty()) {
            next = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    m_changed.notify_all();
    next.clear();
    next.reserve(kBlockSize);
    m_block = std::move(next);
}

void BackgroundSha256::waitUntilIdle(std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_hashing; });
}

void BackgroundSha256::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        std::vector<char> block = std::move(m_queue.front());
        m_queue.pop_front();
        m_hashing = true;
        lock.unlock();
        m_changed.notify_all(); // room in the queue
        m_hash.append(block.data(), block.size());
        lock.lock();
        m_hashing = false;
        m_spare.push_back(std::move(block));
        m_changed.notify_all();
    }
}

} // namespace kestrun::release
