// Entries' data read and decrypted ahead of the writer on a second thread, within a fixed memory budget
#pragma once

#include "core/archive/EntryData.h"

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

// The traditional cipher runs one byte after the other and costs more than inflating, so the entries are
// decrypted by two threads: a worker that takes the next entries in order, and the calling thread, which writes
// the entries in order and, whenever the entry it needs is still being decrypted by the worker, decrypts a later
// one itself instead of waiting. Decrypted data waits in blocks from a fixed pool; the entry being written may
// always take a block, so neither thread can wait for the other forever. Only the calling thread ever sees the
// entries' data, errors or exceptions; the destructor stops and joins the worker.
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

    // After the end: why reading failed, if it did.
    const std::optional<EntryError>& failure();
    // After the end: false when the entry's WinZip AES authentication code did not match.
    bool authentic();

private:
    enum class Owner { Worker, Caller };
    using Block = std::unique_ptr<unsigned char[]>;
    struct Piece
    {
        Block block;
        std::size_t size;
    };
    struct Slot
    {
        std::size_t index;
        Owner owner;
        std::unique_ptr<EntryData> data; // set once opened; used only by the owner until finished
        bool opened = false;
        bool finished = false;
        std::deque<Piece> ready;
    };

    Slot& slot(std::size_t index);
    Slot& claim(Owner owner);
    void openSlot(Slot& slot, std::unique_lock<std::mutex>& lock);
    bool produce(Slot& slot, std::unique_lock<std::mutex>& lock);
    bool mayTakeBlock(const Slot& slot) const;
    Block takeBlock();
    void giveBack(Block block);
    bool helpAhead(std::unique_lock<std::mutex>& lock);
    void waitFor(std::unique_lock<std::mutex>& lock, const Slot& slot, bool (*ready)(const Slot&));
    void returnCurrent();
    void work();

    const ByteSource& m_source;
    const std::vector<ZipEntry>& m_entries;
    const std::string m_password;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Slot> m_slots;    // the entries claimed and not yet dropped, in order
    std::size_t m_current = 0;   // the entry being written
    bool m_started = false;      // whether open() has been called (read by the calling thread only)
    std::size_t m_nextClaim = 0; // the first entry nobody has claimed
    std::optional<std::size_t> m_workerEntry;
    std::optional<std::size_t> m_callerAhead; // a later entry the calling thread decrypts while it waits
    std::vector<Block> m_free;
    std::size_t m_blocksInUse = 0;
    bool m_stop = false;
    std::exception_ptr m_workerException;

    Block m_callerBuffer;             // for the current entry when the calling thread decrypts it itself
    std::optional<Piece> m_handedOut; // the block behind the span last returned by next()
    std::thread m_worker;
};

} // namespace kestrun::archive
