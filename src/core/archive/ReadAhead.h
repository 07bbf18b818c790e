// Entries' data read and decrypted ahead of the writer on a second thread, within a fixed memory budget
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

// A worker thread reads and decrypts the entries in order, four side by side: each lane takes one entry block after
// block, and the next entry as soon as its own ends. The traditional cipher runs one byte after the other; decrypting
// several entries interleaved (TraditionalCipher::decryptTogether) keeps the processor busy where one entry would
// keep it waiting. The calling thread meanwhile takes each entry's decrypted data in order, inflates and writes it.
// Decrypted data waits in blocks from a fixed pool; the entry being written may always take a block, so neither
// thread can wait for the other forever. Only the calling thread ever sees the entries' data, errors or exceptions;
// the destructor stops and joins the worker.
class ReadAhead
{
public:
    ReadAhead(const ByteSource& source, const std::vector<ZipEntry>& entries, std::string password);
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
    struct Slot
    {
        std::size_t index;
        std::unique_ptr<EntryData> data; // set once opened; used by the worker alone until finished
        bool opened = false;
        bool finished = false;
        std::deque<Piece> ready;
    };
    // One of the entries the worker decrypts side by side, and the block it fills for it.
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
    void waitFor(std::unique_lock<std::mutex>& lock, bool (*ready)(const ReadAhead&));
    void work();
    bool prepareLanes(std::unique_lock<std::mutex>& lock);
    void advanceLanes();
    void publishLanes();

    const ByteSource& m_source;
    const std::vector<ZipEntry>& m_entries;
    const std::string m_password;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Slot> m_slots; // the entries the worker has taken and the writer not yet dropped, in order
    Lane m_lanes[TraditionalCipher::kMaxLanes]; // used by the worker alone
    std::size_t m_current = 0;                  // the entry being written
    std::size_t m_nextClaim = 0;                // the first entry the worker has not taken
    std::vector<Block> m_free;
    std::size_t m_blocksInUse = 0;
    bool m_stop = false;
    std::exception_ptr m_workerException;

    bool m_started = false;           // whether open() has been called (read by the calling thread only)
    std::optional<Piece> m_handedOut; // the block behind the span last returned by next()
    std::thread m_worker;
};

} // namespace kestrun::archive
