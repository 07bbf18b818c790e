// Entries' data read and decrypted a few entries ahead of the one being written, within a fixed memory budget
#pragma once

#include "core/archive/EntryData.h"
#include "core/archive/TraditionalCipher.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kestrun::archive {

// The traditional cipher runs one byte after the other, so one entry keeps the processor waiting on that chain;
// decrypting several entries interleaved (TraditionalCipher::decryptTogether) fills those waits. So the entries are
// read and decrypted side by side: each lane takes one entry block after block, and the next entry as soon as its own
// ends, while the entry being written takes its blocks in order. Decrypted data waits in blocks from a fixed pool; the
// entry being written may always take one. The reading and decrypting run on a thread of their own, so that they
// keep a second processor busy while the caller's thread inflates and writes; the caller sees them in its own order.
class ReadAhead
{
public:
    ReadAhead(const ByteSource& source, const std::vector<ZipEntry>& entries, std::string password);
    // Stops the reading thread, after the read it may be waiting for.
    ~ReadAhead();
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
    // An entry taken into a lane. Its data belongs to the reading thread until it is finished.
    struct Slot
    {
        std::size_t index;
        std::unique_ptr<EntryData> data;
        std::optional<EntryError> openFailure; // why the entry could not be opened, if it could not
        bool finished = false;
        std::deque<Piece> ready;
    };
    // One of the entries decrypted side by side, and the block it fills for it. Only the reading thread uses it.
    struct Lane
    {
        Slot* slot = nullptr;
        Block block;
        std::size_t size = 0; // bytes read into the block
        bool read = false;    // whether the block has been read (size 0: the entry's data has ended)
        TraditionalCipher::Lane cipher{nullptr, nullptr, 0}; // what is left to decrypt of the block
    };

    // The reading thread's loop, and its steps; those named here take the lock as they say.
    void work();
    void fillLanes(std::unique_lock<std::mutex>& lock); // the lock held, released while an entry's header is read
    bool takeBlocks();                                  // the lock held; false when no lane has a block to fill
    void advanceLanes();                                // without the lock
    void publishLanes();                                // the lock held

    Slot& slot(std::size_t index);
    bool mayTakeBlock(const Slot& slot) const;
    Block takeBlock();
    void giveBack(Block block);
    void returnHandedOut();
    // Waits (the lock held) until ready, rethrowing what stopped the reading thread.
    template <typename Ready> void waitFor(std::unique_lock<std::mutex>& lock, Ready ready);

    const ByteSource& m_source;
    const std::vector<ZipEntry>& m_entries;
    const std::string m_password;
    Lane m_lanes[TraditionalCipher::kMaxLanes];

    std::mutex m_lock;                   // guards everything below but the thread
    std::condition_variable m_published; // a block is ready, an entry finished or taken
    std::condition_variable m_freed;     // a block came back, the caller moved on, or the reading is to stop
    std::deque<Slot> m_slots;            // the entries taken into a lane and not yet dropped, in order
    std::size_t m_current = 0;           // the entry being written
    std::size_t m_nextClaim = 0;         // the first entry no lane has taken
    std::vector<Block> m_free;
    std::size_t m_blocksInUse = 0;
    bool m_started = false;           // whether open() has been called
    bool m_stop = false;              // the reading thread is to end
    std::exception_ptr m_broken;      // what ended the reading thread early
    std::optional<Piece> m_handedOut; // the block behind the span last returned by next()
    std::thread m_reader;             // started last, joined first
};

} // namespace kestrun::archive
