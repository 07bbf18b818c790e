// A worker decrypting entries several at a time, the calling thread writing them in order; blocks from a pool
#include "core/archive/ReadAhead.h"

#include <algorithm>
#include <iterator>

namespace kestrun::archive {

namespace {

constexpr std::size_t kBlockSize = 128 * 1024;
constexpr std::size_t kBlocks = 24;       // at most 3 MiB of decrypted data waits
constexpr std::size_t kReserved = 2;      // blocks only the entry being written may take
constexpr std::size_t kWrittenAhead = 2;  // blocks of the entry being written that may wait at most
constexpr std::size_t kEntriesAhead = 64; // entries taken beyond the one being written, whatever their size

} // namespace

ReadAhead::ReadAhead(const ByteSource& source, const std::vector<ZipEntry>& entries, std::string password)
    : m_source(source), m_entries(entries), m_password(std::move(password))
{
    if (!entries.empty())
        m_worker = std::thread(&ReadAhead::work, this);
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

ReadAhead::Slot& ReadAhead::slot(std::size_t index)
{
    return m_slots[index - m_slots.front().index];
}

bool ReadAhead::mayTakeBlock(const Slot& slot) const
{
    if (slot.index == m_current)
        return m_blocksInUse < kBlocks && slot.ready.size() < kWrittenAhead;
    return m_blocksInUse + kReserved < kBlocks;
}

ReadAhead::Block ReadAhead::takeBlock()
{
    ++m_blocksInUse;
    if (m_free.empty())
        return std::make_unique<unsigned char[]>(kBlockSize);
    Block block = std::move(m_free.back());
    m_free.pop_back();
    return block;
}

void ReadAhead::giveBack(Block block)
{
    m_free.push_back(std::move(block));
    --m_blocksInUse;
    m_changed.notify_all();
}

void ReadAhead::returnHandedOut()
{
    if (m_handedOut) {
        giveBack(std::move(m_handedOut->block));
        m_handedOut.reset();
    }
}

void ReadAhead::waitFor(std::unique_lock<std::mutex>& lock, bool (*ready)(const ReadAhead&))
{
    while (!ready(*this)) {
        if (m_workerException)
            std::rethrow_exception(m_workerException);
        m_changed.wait(lock);
    }
}

const std::optional<EntryError>& ReadAhead::open(std::size_t index)
{
    if (m_started)
        while (!next().empty()) {
        }
    m_started = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    returnHandedOut();
    while (!m_slots.empty() && m_slots.front().index < index) {
        for (Piece& piece : m_slots.front().ready)
            giveBack(std::move(piece.block));
        m_slots.pop_front();
    }
    m_current = index;
    m_changed.notify_all(); // the worker may now take the reserved blocks for this entry
    waitFor(lock, [](const ReadAhead& self) {
        return self.m_nextClaim > self.m_current && self.m_slots.front().opened; // the front is the current entry
    });
    return slot(index).data->failure();
}

std::span<const unsigned char> ReadAhead::next()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    returnHandedOut();
    waitFor(lock, [](const ReadAhead& self) {
        const Slot& current = self.m_slots.front();
        return !current.ready.empty() || current.finished;
    });
    Slot& current = slot(m_current);
    if (current.ready.empty())
        return {};
    m_handedOut = std::move(current.ready.front());
    current.ready.pop_front();
    m_changed.notify_all(); // the entry being written may take another block
    return {m_handedOut->block.get(), m_handedOut->size};
}

const std::optional<EntryError>& ReadAhead::failure()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return slot(m_current).data->failure();
}

bool ReadAhead::authentic()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return slot(m_current).data->authentic();
}

// Gives every free lane the next entry, opens the unopened ones (outside the lock: a header is read, and a WinZip
// AES key takes milliseconds), and gives a block to every lane without one that may take it. False when every entry
// has been read to its end.
bool ReadAhead::prepareLanes(std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        Lane* unopened = nullptr;
        for (Lane& lane : m_lanes) {
            if (!lane.slot && m_nextClaim < m_entries.size() && m_nextClaim < m_current + kEntriesAhead) {
                m_slots.push_back(Slot{m_nextClaim++, nullptr, false, false, {}});
                lane.slot = &m_slots.back();
            }
            if (lane.slot && !lane.slot->opened && !unopened)
                unopened = &lane;
        }
        if (!unopened)
            break;
        Slot& slot = *unopened->slot;
        lock.unlock();
        auto data = std::make_unique<EntryData>(m_source, m_entries[slot.index], m_password);
        lock.lock();
        if (m_stop)
            return false;
        slot.data = std::move(data);
        slot.opened = true;
        slot.finished = slot.data->exhausted(); // a failure, or no data at all
        if (slot.finished)
            unopened->slot = nullptr;
        m_changed.notify_all();
    }
    bool working = m_nextClaim < m_entries.size();
    for (Lane& lane : m_lanes) {
        if (lane.slot && !lane.block && mayTakeBlock(*lane.slot))
            lane.block = takeBlock();
        working |= lane.slot != nullptr;
    }
    return working;
}

// Outside the lock: reads a block for each lane that has an empty one, then decrypts the traditional lanes together
// as far as the shortest goes.
void ReadAhead::advanceLanes()
{
    TraditionalCipher::Lane* traditional[TraditionalCipher::kMaxLanes];
    std::size_t count = 0;
    for (Lane& lane : m_lanes) {
        if (!lane.block)
            continue;
        if (!lane.read) {
            TraditionalCipher* cipher = nullptr;
            lane.size = lane.slot->data->readEncrypted(lane.block.get(), kBlockSize, cipher);
            lane.read = true;
            lane.cipher = {cipher, lane.block.get(), cipher ? lane.size : 0};
        }
        if (lane.cipher.size > 0)
            traditional[count++] = &lane.cipher;
    }
    TraditionalCipher::decryptTogether(traditional, count);
}

// Hands on the blocks that are ready and ends the lanes whose entries have ended.
void ReadAhead::publishLanes()
{
    for (Lane& lane : m_lanes) {
        if (!lane.block || !lane.read || lane.cipher.size > 0)
            continue;
        if (lane.size > 0)
            lane.slot->ready.push_back(Piece{std::move(lane.block), lane.size});
        else
            giveBack(std::move(lane.block));
        lane.block = nullptr;
        lane.read = false;
        if (lane.slot->data->exhausted()) { // the lane takes the next entry at once
            lane.slot->finished = true;
            lane.slot = nullptr;
        }
    }
    m_changed.notify_all();
}

void ReadAhead::work()
{
    try {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop && prepareLanes(lock)) {
            if (std::none_of(std::begin(m_lanes), std::end(m_lanes), [](const Lane& lane) { return !!lane.block; })) {
                m_changed.wait(lock);
                continue;
            }
            lock.unlock();
            advanceLanes();
            lock.lock();
            publishLanes();
        }
    } catch (...) { // handed to the calling thread, which rethrows it
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_workerException = std::current_exception();
        m_changed.notify_all();
    }
}

} // namespace kestrun::archive
