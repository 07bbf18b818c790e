// Entries decrypted four side by side into blocks from a pool, handed to the writer in order
#include "core/archive/ReadAhead.h"

namespace kestrun::archive {

namespace {

constexpr std::size_t kBlockSize = 128 * 1024;
constexpr std::size_t kBlocks = 24;       // at most 3 MiB of decrypted data waits
constexpr std::size_t kReserved = 2;      // blocks only the entry being written may take
constexpr std::size_t kEntriesAhead = 64; // entries taken beyond the one being written, whatever their size

} // namespace

ReadAhead::ReadAhead(const ByteSource& source, const std::vector<ZipEntry>& entries, std::string password)
    : m_source(source), m_entries(entries), m_password(std::move(password))
{
}

ReadAhead::Slot& ReadAhead::slot(std::size_t index)
{
    return m_slots[index - m_slots.front().index];
}

bool ReadAhead::mayTakeBlock(const Slot& slot) const
{
    if (slot.index == m_current)
        return m_blocksInUse < kBlocks && slot.ready.empty();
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
}

void ReadAhead::returnHandedOut()
{
    if (m_handedOut) {
        giveBack(std::move(m_handedOut->block));
        m_handedOut.reset();
    }
}

const std::optional<EntryError>& ReadAhead::open(std::size_t index)
{
    if (m_started)
        while (!next().empty()) {
        }
    m_started = true;
    returnHandedOut();
    while (!m_slots.empty() && m_slots.front().index < index) {
        for (Piece& piece : m_slots.front().ready)
            giveBack(std::move(piece.block));
        m_slots.pop_front();
    }
    m_current = index;
    while (m_nextClaim <= index)
        fillLanes(); // the lanes of the entries before this one are free: it gets one
    return slot(index).data->failure();
}

std::span<const unsigned char> ReadAhead::next()
{
    returnHandedOut();
    Slot& current = slot(m_current);
    while (current.ready.empty() && !current.finished)
        step(); // the entry being written always gets a block, so every step moves it on
    if (current.ready.empty())
        return {};
    m_handedOut = std::move(current.ready.front());
    current.ready.pop_front();
    return {m_handedOut->block.get(), m_handedOut->size};
}

const std::optional<EntryError>& ReadAhead::failure()
{
    return slot(m_current).data->failure();
}

bool ReadAhead::authentic()
{
    return slot(m_current).data->authentic();
}

// Gives every free lane the next entry, opened (its header read and checked, its decryption started); an entry
// that fails there or has no data is finished at once.
void ReadAhead::fillLanes()
{
    for (Lane& lane : m_lanes) {
        while (!lane.slot && m_nextClaim < m_entries.size() && m_nextClaim <= m_current + kEntriesAhead) {
            const std::size_t index = m_nextClaim++;
            m_slots.push_back(
                Slot{index, std::make_unique<EntryData>(m_source, m_entries[index], m_password), false, {}});
            Slot& slot = m_slots.back();
            slot.finished = slot.data->exhausted(); // a failure, or no data at all
            if (!slot.finished)
                lane.slot = &slot;
        }
    }
}

// Reads a block for each lane that may take one, then decrypts the traditional lanes together as far as the
// shortest goes.
void ReadAhead::advanceLanes()
{
    TraditionalCipher::Lane* traditional[TraditionalCipher::kMaxLanes];
    std::size_t count = 0;
    for (Lane& lane : m_lanes) {
        if (lane.slot && !lane.block && mayTakeBlock(*lane.slot))
            lane.block = takeBlock();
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

void ReadAhead::step()
{
    fillLanes();
    advanceLanes();
    publishLanes();
}

} // namespace kestrun::archive
