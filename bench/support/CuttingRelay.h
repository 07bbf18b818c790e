// A loopback TCP relay in front of a server that closes every connection once it has passed on a number of bytes from
// the server: a network that drops long transfers
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace kestrun::bench {

class CuttingRelay
{
public:
    // Listens on a free port of 127.0.0.1 and relays each connection to 127.0.0.1:serverPort, one at a time, closing
    // it after cutBytes from the server. Exits the benchmark when it cannot listen.
    CuttingRelay(std::uint16_t serverPort, std::uint64_t cutBytes);
    ~CuttingRelay();
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    std::uint16_t port() const;
    // The connections closed before their server had finished.
    int cuts() const;

private:
    void run();
    void relay(int client);

    std::uint16_t m_serverPort;
    std::uint64_t m_cutBytes;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_cuts{0};
    std::thread m_thread;
};

} // namespace kestrun::bench
