// A worker decrypting entries several at a time, the calling thread writing them in order; blocks from a pool
#include "core/archive/ReadAhead.h"

#include "core/archive/TraditionalCipher.h"

namespace kestrun::archive {

namespace {

constexpr std::size_t kBlockSize = 128 * 1024;
constexpr std::size_t kBlocks = 24;      // at most 3 MiB of decrypted data waits
constexpr std::size_t kReserved = 2;     // blocks only the entry being written may take
constexpr std::size_t kWrittenAhead = 2; // blocks of the entry being written that may wait at most
constexpr std::size_t kLanes = 2 * TraditionalCipher::kMaxLanes; // entries in work: enough to keep the lanes full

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

// Whether slot may take one more block when taking blocks are already promised in the same step.
bool ReadAhead::mayTakeBlock(const Slot& slot, std::size_t taking) const
{
    const std::size_t inUse = m_blocksInUse + taking;
    if (slot.index == m_current)
        return inUse < kBlocks && slot.ready.size() < kWrittenAhead;
    return inUse + kReserved < kBlocks;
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

// Takes new entries into free lanes and opens one unopened lane (outside the lock: its header is read and a
// WinZip AES key takes milliseconds). False when no lane is left to work on.
bool ReadAhead::fillLanes(std::unique_lock<std::mutex>& lock)
{
    std::erase_if(m_lanes, [this](std::size_t index) { return slot(index).finished; });
    while (m_lanes.size() < kLanes && m_nextClaim < m_entries.size()) {
        m_slots.push_back(Slot{m_nextClaim, nullptr, false, false, {}});
        m_lanes.push_back(m_nextClaim++);
    }
    for (const std::size_t index : m_lanes) {
        Slot& lane = slot(index);
        if (lane.opened)
            continue;
        lock.unlock();
        auto data = std::make_unique<EntryData>(m_source, m_entries[index], m_password);
        lock.lock();
        lane.data = std::move(data);
        lane.opened = true;
        lane.finished = lane.data->failure().has_value();
        m_changed.notify_all();
        return fillLanes(lock);
    }
    return !m_lanes.empty();
}

// Reads one block for each step's entry and decrypts the traditional ones together.
void ReadAhead::readLanes(std::vector<Step>& steps)
{
    TraditionalCipher::Lane lanes[kLanes];
    std::size_t count = 0;
    for (Step& step : steps) {
        TraditionalCipher* cipher = nullptr;
        step.size = step.slot->data->readEncrypted(step.block.get(), kBlockSize, cipher);
        if (cipher)
            lanes[count++] = {cipher, step.block.get(), step.size};
    }
    TraditionalCipher::decryptTogether(lanes, count);
}

void ReadAhead::work()
{
    try {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::vector<Step> steps;
        while (!m_stop && fillLanes(lock)) {
            steps.clear();
            for (const std::size_t index : m_lanes) {
                Slot& lane = slot(index);
                if (mayTakeBlock(lane, steps.size()))
                    steps.push_back(Step{&lane, nullptr});
            }
            if (steps.empty()) {
                m_changed.wait(lock);
                continue;
            }
            for (Step& step : steps)
                step.block = takeBlock();
            lock.unlock();
            readLanes(steps);
            lock.lock();
            for (Step& step : steps) {
                if (step.size == 0) {
                    giveBack(std::move(step.block));
                    step.slot->finished = true;
                } else {
                    step.slot->ready.push_back(Piece{std::move(step.block), step.size});
                }
            }
            m_changed.notify_all();
        }
    } catch (...) { // handed to the calling thread, which rethrows it
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_workerException = std::current_exception();
        m_changed.notify_all();
    }
}

} // namespace kestrun::archive
