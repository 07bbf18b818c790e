// Entries' data read and decrypted a few entries ahead of the one being written, within a fixed memory budget
#pragma once

#include "core/archive/EntryData.h"
#include "core/archive/TraditionalCipher.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrun::archive {

// The traditional cipher runs one byte after the other, so one entry keeps the processor waiting on that chain;
// decrypting several entries interleaved (TraditionalCipher::decryptTogether) fills those waits. So the entries are
// read and decrypted four side by side: each lane takes one entry block after block, and the next entry as soon as
// its own ends, while the entry being written takes its blocks in order. Decrypted data waits in blocks from a fixed
// pool; the entry being written may always take one. Everything runs on the calling thread.
class ReadAhead
{
public:
    ReadAhead(const ByteSource& source, const std::vector<ZipEntry>& entries, std::string password);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Moves on to entry index (0, 1, 2, ... in turn) and returns why its data cannot be read, if it cannot.
    // What the previous entry had left unread is read and dropped first.
    const std::optional<EntryError>& open(std::size_t index);

    // The next piece of the entry's decrypted data, valid until the next call; empty at the end of it.
    std::span<const unsigned char> next();

    // After next() came back empty: why reading failed, if it did.
    const std::optional<EntryError>& failure();
    // After next() came back empty: false when the entry's WinZip AES authentication code did not match.
    bool authentic();

private:
    using Block = std::unique_ptr<unsigned char[]>;
    struct Piece
    {
        Block block;
        std::size_t size;
    };
    struct Slot
    {
        std::size_t index;
        std::unique_ptr<EntryData> data;
        bool finished = false;
        std::deque<Piece> ready;
    };
    // One of the entries decrypted side by side, and the block it fills for it.
    struct Lane
    {
        Slot* slot = nullptr;
        Block block;
        std::size_t size = 0; // bytes read into the block
        bool read = false;    // whether the block has been read (size 0: the entry's data has ended)
        TraditionalCipher::Lane cipher{nullptr, nullptr, 0}; // what is left to decrypt of the block
    };

    Slot& slot(std::size_t index);
    bool mayTakeBlock(const Slot& slot) const;
    Block takeBlock();
    void giveBack(Block block);
    void returnHandedOut();
    void step();
    void fillLanes();
    void advanceLanes();
    void publishLanes();

    const ByteSource& m_source;
    const std::vector<ZipEntry>& m_entries;
    const std::string m_password;

    std::deque<Slot> m_slots; // the entries taken into a lane and not yet dropped, in order
    Lane m_lanes[TraditionalCipher::kMaxLanes];
    std::size_t m_current = 0;   // the entry being written
    std::size_t m_nextClaim = 0; // the first entry no lane has taken
    std::vector<Block> m_free;
    std::size_t m_blocksInUse = 0;
    bool m_started = false;           // whether open() has been called
    std::optional<Piece> m_handedOut; // the block behind the span last returned by next()
};

} // namespace kestrun::archive
