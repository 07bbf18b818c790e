// Entries decrypted side by side into blocks from a pool on a thread of their own, handed to the writer in order
#include "core/archive/ReadAhead.h"

#include <algorithm>
#include <cstdint>

namespace kestrun::archive {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kBlocks = 80;        // at most 5 MiB of decrypted data waits
constexpr std::size_t kReserved = 2;       // blocks only the entry being written may take
constexpr std::size_t kEntriesAhead = 256; // entries taken beyond the one being written, whatever their size

} // namespace

ReadAhead::ReadAhead(const ByteSource& source, const std::vector<ZipEntry>& entries, std::string password)
    : m_source(source), m_entries(entries), m_password(std::move(password))
{
    m_reader = std::thread([this] { work(); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_freed.notify_all();
    m_reader.join();
}

ReadAhead::Slot& ReadAhead::slot(std::size_t index)
{
    return m_slots[index - m_slots.front().index];
}

bool ReadAhead::mayTakeBlock(const Slot& slot) const
{
    if (m_blocksInUse + kReserved < kBlocks)
        return true;
    return slot.index == m_current && m_blocksInUse < kBlocks && slot.ready.empty();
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
    m_freed.notify_one();
}

void ReadAhead::returnHandedOut()
{
    if (m_handedOut) {
        giveBack(std::move(m_handedOut->block));
        m_handedOut.reset();
    }
}

template <typename Ready> void ReadAhead::waitFor(std::unique_lock<std::mutex>& lock, Ready ready)
{
    m_published.wait(lock, [&] { return m_broken || ready(); });
    if (m_broken)
        std::rethrow_exception(m_broken);
}

const std::optional<EntryError>& ReadAhead::open(std::size_t index)
{
    if (m_started)
        while (!next().empty()) {
        }
    std::unique_lock lock(m_lock);
    m_started = true;
    returnHandedOut();
    // the entries before this one are finished: no lane holds them any more
    while (!m_slots.empty() && m_slots.front().index < index) {
        for (Piece& piece : m_slots.front().ready)
            giveBack(std::move(piece.block));
        m_slots.pop_front();
    }
    m_current = index;
    m_freed.notify_one(); // the lanes of the entries before this one are free: it gets one
    waitFor(lock, [&] { return m_nextClaim > index; });
    return slot(index).openFailure;
}

std::span<const unsigned char> ReadAhead::next()
{
    std::unique_lock lock(m_lock);
    returnHandedOut();
    Slot& current = slot(m_current);
    waitFor(lock, [&] { return !current.ready.empty() || current.finished; });
    if (current.ready.empty())
        return {};
    m_handedOut = std::move(current.ready.front());
    current.ready.pop_front();
    return {m_handedOut->block.get(), m_handedOut->size};
}

const std::optional<EntryError>& ReadAhead::failure()
{
    const std::lock_guard lock(m_lock);
    return slot(m_current).data->failure();
}

bool ReadAhead::authentic()
{
    const std::lock_guard lock(m_lock);
    return slot(m_current).data->authentic();
}

void ReadAhead::work()
{
    std::unique_lock lock(m_lock);
    try {
        while (!m_stop) {
            fillLanes(lock);
            if (m_stop)
                break;
            if (!takeBlocks()) {
                m_freed.wait(lock); // for a block, or for the writer to move on
                continue;
            }
            lock.unlock();
            advanceLanes();
            lock.lock();
            publishLanes();
            m_published.notify_all();
        }
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        m_broken = std::current_exception(); // raised on the writer's thread, which waits for this one
        m_published.notify_all();
    }
}

// Gives every free lane the next entry, opened (its header read and checked, its decryption started); an entry
// that fails there or has no data is finished at once.
void ReadAhead::fillLanes(std::unique_lock<std::mutex>& lock)
{
    for (Lane& lane : m_lanes) {
        while (!lane.slot && !m_stop && m_nextClaim < m_entries.size() && m_nextClaim <= m_current + kEntriesAhead) {
            const std::size_t index = m_nextClaim;
            lock.unlock(); // the header may wait for its bytes to arrive
            auto data = std::make_unique<EntryData>(m_source, m_entries[index], m_password);
            lock.lock();
            std::optional<EntryError> failure = data->failure();
            const bool finished = data->exhausted(); // a failure, or no data at all
            m_slots.push_back(Slot{index, std::move(data), std::move(failure), finished, {}});
            ++m_nextClaim;
            m_published.notify_all();
            if (!finished)
                lane.slot = &m_slots.back();
        }
    }
}

bool ReadAhead::takeBlocks()
{
    // the entries nearest the one being written first: the data further ahead waits longest for the writer
    Lane* order[TraditionalCipher::kMaxLanes];
    std::size_t count = 0;
    for (Lane& lane : m_lanes)
        order[count++] = &lane;
    std::sort(order, order + count, [](const Lane* a, const Lane* b) {
        return (a->slot ? a->slot->index : SIZE_MAX) < (b->slot ? b->slot->index : SIZE_MAX);
    });
    bool any = false;
    for (Lane* lane : std::span(order, count)) {
        if (lane->slot && !lane->block && mayTakeBlock(*lane->slot))
            lane->block = takeBlock();
        any = any || lane->block;
    }
    return any;
}

// Reads a block for each lane that has one to fill, then decrypts the traditional lanes together as far as the
// shortest goes.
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

// Hands on the blocks that are ready and frees the lanes whose entries have ended.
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
        if (lane.slot->data->exhausted()) {
            lane.slot->finished = true;
            lane.slot = nullptr;
        }
    }
}

} // namespace kestrun::archive
