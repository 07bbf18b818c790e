// Two threads decrypting entries, one of them writing them in order; blocks from a fixed pool
#include "core/archive/ReadAhead.h"

namespace kestrun::archive {

namespace {

constexpr std::size_t kBlockSize = 128 * 1024;
constexpr std::size_t kBlocks = 24;  // at most 3 MiB of decrypted data waits
constexpr std::size_t kReserved = 2; // blocks only the entry being written may take

} // namespace

ReadAhead::ReadAhead(const ByteSource& source, const std::vector<ZipEntry>& entries, std::string password)
    : m_source(source), m_entries(entries), m_password(std::move(password)),
      m_callerBuffer(std::make_unique<unsigned char[]>(kBlockSize))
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

ReadAhead::Slot& ReadAhead::claim(Owner owner)
{
    m_slots.push_back(Slot{m_nextClaim++, owner, nullptr, false, false, {}});
    return m_slots.back();
}

// Checks the entry's header and starts its decryption, outside the lock (a WinZip AES key takes milliseconds).
void ReadAhead::openSlot(Slot& slot, std::unique_lock<std::mutex>& lock)
{
    const ZipEntry& entry = m_entries[slot.index];
    lock.unlock();
    auto data = std::make_unique<EntryData>(m_source, entry, m_password);
    lock.lock();
    slot.data = std::move(data);
    slot.opened = true;
    slot.finished = slot.data->failure().has_value();
    m_changed.notify_all();
}

// Reads and decrypts one block of the slot's entry, outside the lock.
bool ReadAhead::produce(Slot& slot, std::unique_lock<std::mutex>& lock)
{
    Block block = takeBlock();
    lock.unlock();
    const std::size_t size = slot.data->read(block.get(), kBlockSize);
    lock.lock();
    if (size == 0) {
        giveBack(std::move(block));
        slot.finished = true;
    } else {
        slot.ready.push_back(Piece{std::move(block), size});
    }
    m_changed.notify_all();
    return true;
}

bool ReadAhead::mayTakeBlock(const Slot& slot) const
{
    return slot.index == m_current ? m_blocksInUse < kBlocks : m_blocksInUse + kReserved < kBlocks;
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

void ReadAhead::returnCurrent()
{
    if (m_handedOut) {
        giveBack(std::move(m_handedOut->block));
        m_handedOut.reset();
    }
}

// One step of work on a later entry for the calling thread, which would otherwise wait; false when there is none.
bool ReadAhead::helpAhead(std::unique_lock<std::mutex>& lock)
{
    if (m_callerAhead && (*m_callerAhead <= m_current || slot(*m_callerAhead).finished))
        m_callerAhead.reset();
    if (!m_callerAhead) {
        if (m_nextClaim >= m_entries.size() || m_blocksInUse + kReserved >= kBlocks)
            return false;
        Slot& ahead = claim(Owner::Caller);
        m_callerAhead = ahead.index;
        openSlot(ahead, lock);
        return true;
    }
    Slot& ahead = slot(*m_callerAhead);
    return mayTakeBlock(ahead) && produce(ahead, lock);
}

void ReadAhead::waitFor(std::unique_lock<std::mutex>& lock, const Slot& slot, bool (*ready)(const Slot&))
{
    while (!ready(slot)) {
        if (m_workerException)
            std::rethrow_exception(m_workerException);
        if (!helpAhead(lock))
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
    returnCurrent();
    while (!m_slots.empty() && m_slots.front().index < index) {
        for (Piece& piece : m_slots.front().ready)
            giveBack(std::move(piece.block));
        m_slots.pop_front();
    }
    m_current = index;
    m_changed.notify_all(); // the worker may now take the reserved blocks for this entry
    if (m_nextClaim == index)
        openSlot(claim(Owner::Caller), lock);
    Slot& current = slot(index);
    waitFor(lock, current, [](const Slot& s) { return s.opened; });
    return current.data->failure();
}

std::span<const unsigned char> ReadAhead::next()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    returnCurrent();
    Slot& current = slot(m_current);
    waitFor(lock, current, [](const Slot& s) { return !s.ready.empty() || s.finished || s.owner == Owner::Caller; });
    if (!current.ready.empty()) {
        m_handedOut = std::move(current.ready.front());
        current.ready.pop_front();
        return {m_handedOut->block.get(), m_handedOut->size};
    }
    if (current.finished)
        return {};
    lock.unlock(); // the calling thread owns the entry: it decrypts the piece it needs itself
    const std::size_t size = current.data->read(m_callerBuffer.get(), kBlockSize);
    lock.lock();
    current.finished = size == 0;
    return {m_callerBuffer.get(), size};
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

void ReadAhead::work()
{
    try {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (!m_workerEntry) {
                if (m_nextClaim >= m_entries.size())
                    return;
                m_workerEntry = claim(Owner::Worker).index;
            }
            Slot& mine = slot(*m_workerEntry);
            if (!mine.opened)
                openSlot(mine, lock);
            else if (mine.finished)
                m_workerEntry.reset();
            else if (mayTakeBlock(mine))
                produce(mine, lock);
            else
                m_changed.wait(lock);
        }
    } catch (...) { // handed to the calling thread, which rethrows it
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_workerException = std::current_exception();
        m_changed.notify_all();
    }
}

} // namespace kestrun::archive
