// A loopback HTTP server that plays scripted raw responses and records the raw requests it received
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrun::test {

// How the server speaks on one accepted socket: plain bytes, or a protocol over them (TLS: ServerTls).
class ServerChannel
{
public:
    virtual ~ServerChannel() = default;
    // As recv and send: the byte count, 0 when the peer closed, negative on failure.
    virtual long receive(char* buffer, std::size_t size) = 0;
    virtual long send(const char* data, std::size_t size) = 0;
    // True when received bytes wait in the channel itself, where polling the socket cannot see them.
    virtual bool pending() const = 0;
    // Ends the protocol cleanly before the socket is closed (TLS: the close_notify alert).
    virtual void finish() = 0;
};

// Opens the channel of every accepted socket for a server.
class ChannelFactory
{
public:
    virtual ~ChannelFactory() = default;
    // The channel on fd; nullptr when it cannot be opened (a TLS handshake the client gave up).
    virtual std::unique_ptr<ServerChannel> open(int fd) = 0;
    // "http" or "https".
    virtual std::string scheme() const = 0;
};

// What the server does on one connection, after the request head (up to the empty line) has arrived.
struct ScriptedReply
{
    enum class End {
        Close, // close the connection cleanly
        Reset, // abort it with a reset
        Hold,  // keep it open, sending nothing more, until the client closes it or the server stops
        Cut,   // close the socket without ending the channel's protocol (TLS: no close_notify); plain: as Close
    };
    std::string response; // sent as is
    End end = End::Close;
    std::size_t pieceSize = 0; // > 0: the response goes out in pieces of this size, with a short pause between
    bool atFirstBytes = false; // answer as soon as the first bytes arrive, as a server does to what is no request
    // When set, the response is made from the request head received, in place of response.
    std::function<std::string(const std::string& request)> respond = nullptr;
};

// A file the server holds, answered as a static server does: a 200 with the whole body, or (honourRange) a 206 with
// its rest for a request with "Range: bytes=N-" (its last N bytes for "bytes=-N") whose "If-Range" (if any) names the
// version in headers (lines ending with CR LF, "ETag: ..." or "Last-Modified: ..."), which go into both answers. The response is cut after cutAfter
// bytes of its body, then the connection ends as end.
ScriptedReply fileReply(const std::string& body, const std::string& headers, bool honourRange,
                        std::size_t cutAfter = std::string::npos, ScriptedReply::End end = ScriptedReply::End::Close);

class ScriptedHttpServer
{
public:
    // Connection i is answered by replies[i], connections past the end by the last reply; channels (none: plain
    // bytes) opens each connection's channel.
    explicit ScriptedHttpServer(std::vector<ScriptedReply> replies, std::shared_ptr<ChannelFactory> channels = {});
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>/velor07/", or with the channels' scheme.
    std::string baseUrl() const;
    // The raw bytes received on each connection so far, in connection order.
    std::vector<std::string> requests() const;
    std::size_t connectionCount() const;
    // True when the client closed connection i before the server did (for Hold replies).
    bool closedByClient(std::size_t connection) const;
    // The bytes of the response bodies sent on every connection so far (those past the end of each head).
    std::size_t bodyBytesSent() const;

private:
    void run();
    void serve(int fd, ServerChannel& channel, const ScriptedReply& reply);
    bool waitReadable(int fd) const;

    std::vector<ScriptedReply> m_replies;
    std::shared_ptr<ChannelFactory> m_channels;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<bool> m_closedByClient;
    std::size_t m_bodyBytesSent = 0;
    std::thread m_thread;
};

// A port on 127.0.0.1 that nothing listens on at the moment of the call.
std::uint16_t unusedLoopbackPort();

} // namespace kestrun::test
