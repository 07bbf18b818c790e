// A loopback TCP relay in front of a server that passes bytes as a slow link would: a bandwidth shared by all its
// connections and a delay each way
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrun::bench {

class ShapedRelay
{
public:
    using Clock = std::chrono::steady_clock;

    // Listens on a free port of 127.0.0.1 and relays each connection to 127.0.0.1:serverPort, each in a thread of its
    // own; each way the bytes go out no faster than bitsPerSecond (all connections together) and arrive delay after
    // they went out. Exits the benchmark when it cannot listen.
    ShapedRelay(std::uint16_t serverPort, std::uint64_t bitsPerSecond, std::chrono::milliseconds delay);
    ~ShapedRelay();
    ShapedRelay(const ShapedRelay&) = delete;
    ShapedRelay& operator=(const ShapedRelay&) = delete;

    std::uint16_t port() const;

private:
    void run();
    void relay(int client);
    // When bytes read now for the way (0: to the server, 1: to the client) arrive at the other end.
    Clock::time_point arrival(int way, std::size_t bytes);

    std::uint16_t m_serverPort;
    double m_secondsPerByte;
    Clock::duration m_delay;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_linkMutex;
    Clock::time_point m_linkFree[2]; // when each way's link has sent what it was given
    std::vector<std::thread> m_connections;
    std::thread m_thread;
};

} // namespace kestrun::bench
