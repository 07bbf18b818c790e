// A loopback HTTP server that plays scripted raw responses and records the raw requests it received
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrun::test {

// What the server does on one connection, after the request head (up to the empty line) has arrived.
struct ScriptedReply
{
    enum class End {
        Close, // close the connection cleanly
        Reset, // abort it with a reset
        Hold,  // keep it open, sending nothing more, until the client closes it or the server stops
    };
    std::string response; // sent as is
    End end = End::Close;
    std::size_t pieceSize = 0; // > 0: the response goes out in pieces of this size, with a short pause between
};

class ScriptedHttpServer
{
public:
    // Connection i is answered by replies[i], connections past the end by the last reply.
    explicit ScriptedHttpServer(std::vector<ScriptedReply> replies);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>/velor07/"
    std::string baseUrl() const;
    // The raw bytes received on each connection so far, in connection order.
    std::vector<std::string> requests() const;
    std::size_t connectionCount() const;
    // True when the client closed connection i before the server did (for Hold replies).
    bool closedByClient(std::size_t connection) const;

private:
    void run();
    void serve(int fd, const ScriptedReply& reply);
    bool waitReadable(int fd) const;

    std::vector<ScriptedReply> m_replies;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<bool> m_closedByClient;
    std::thread m_thread;
};

// A port on 127.0.0.1 that nothing listens on at the moment of the call.
std::uint16_t unusedLoopbackPort();

} // namespace kestrun::test
