// The bytes of an archive still arriving: a read waits for every one of its bytes, in whatever order they come
#include "core/archive/ArrivingBytes.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace kestrun::archive;

namespace {

// Reads size bytes at offset on a thread of its own; done() tells whether the read has returned yet.
class Reader
{
public:
    Reader(const ArrivingBytes& bytes, uint64_t offset, uint64_t size)
        : m_thread([&bytes, offset, size, this] {
              m_answer = bytes.waitFor(offset, size);
              m_done = true;
          })
    {
    }
    ~Reader()
    {
        m_thread.join();
    }
    // Whether it has returned after a short while: a read that must wait is still waiting then (it can only miss a
    // fault, never raise a false one).
    bool stillWaiting() const
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return !m_done;
    }
    // Whether it returns at all, waited for generously.
    bool returns() const
    {
        for (int i = 0; i < 1000 && !m_done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_done;
    }
    bool answer() const
    {
        return m_answer;
    }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_answer{false};
    std::thread m_thread;
};

} // namespace

TEST(ArrivingBytes, AReadWaitsForEveryOneOfItsBytesNotOnlyItsFirst)
{
    ArrivingBytes bytes(1000);
    bytes.arrived(0, 50);
    EXPECT_TRUE(bytes.waitFor(0, 50));
    {
        Reader read(bytes, 0, 100);
        EXPECT_TRUE(read.stillWaiting());
        bytes.arrived(50, 100);
        EXPECT_TRUE(read.returns());
        EXPECT_TRUE(read.answer());
    }
    EXPECT_TRUE(bytes.waitFor(1000, 5000)); // the directory, there from the start
}

TEST(ArrivingBytes, PartsOutOfOrderCountOnlyWhereTheyLie)
{
    ArrivingBytes bytes(1000);
    bytes.arrived(600, 700); // a later part first: nothing before it has arrived
    EXPECT_TRUE(bytes.waitFor(600, 100));
    {
        Reader read(bytes, 0, 650);
        EXPECT_TRUE(read.stillWaiting());
        bytes.arrived(0, 300);
        EXPECT_TRUE(read.stillWaiting());
        bytes.arrived(300, 600); // the gap closed: one range 0-700
        EXPECT_TRUE(read.returns());
    }
    Reader beyond(bytes, 650, 100);
    EXPECT_TRUE(beyond.stillWaiting());
    bytes.giveUp();
    EXPECT_TRUE(beyond.returns());
    EXPECT_FALSE(beyond.answer());
}

TEST(ArrivingBytes, AllArrivedAnswersEveryRead)
{
    ArrivingBytes bytes(1000);
    Reader read(bytes, 200, 300);
    bytes.allArrived();
    EXPECT_TRUE(read.returns());
    EXPECT_TRUE(read.answer());
}
