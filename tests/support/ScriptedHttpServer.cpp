// A loopback HTTP server that plays scripted raw responses and records the raw requests it received
#include "support/ScriptedHttpServer.h"

#include "support/SocketCalls.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace kestrun::test {

namespace {

// Serves scripted HTTP answers on a loopback port from one background thread. The constructor
// listens and starts the thread; run accepts one connection at a time, records it, opens its
// channel and hands it to serve, which reads the request head, sends the reply and ends the
// connection as the script says. The requests, the close flags and the body byte count are shared
// with the test's thread and guarded by m_mutex. Every wait goes through short polls, so the
// destructor can stop the thread soon.
constexpr int pollStepMs = 20;

// Plain bytes on the socket.
class PlainChannel : public ServerChannel
{
public:
    explicit PlainChannel(int fd) : m_fd(fd)
    {
    }
    long receive(char* buffer, std::size_t size) override
    {
        return ::recv(m_fd, buffer, static_cast<int>(size), 0);
    }
    long send(const char* data, std::size_t size) override
    {
        // MSG_NOSIGNAL makes a send to a client that has gone return an error; on POSIX the
        // SIGPIPE would otherwise end the test process.
        return ::send(m_fd, data, static_cast<int>(size), MSG_NOSIGNAL);
    }
    bool pending() const override
    {
        // Nothing is buffered here, so polling the socket sees all there is to read.
        return false;
    }
    void finish() override
    {
    }

private:
    // Not owned: run closes the socket after serve has returned.
    int m_fd;
};

int listenOnLoopback(std::uint16_t& port)
{
    const int fd = openSocket(AF_INET);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    // The port stays 0, which lets the system choose a free one; getsockname then reads back which
    // it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closeSocket(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

std::uint16_t unusedLoopbackPort()
{
    std::uint16_t port = 0;
    // The port is released again before returning, so another process can take it before the
    // caller binds it.
    closeSocket(listenOnLoopback(port));
    return port;
}

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedReply> replies, std::shared_ptr<ChannelFactory> channels)
    : m_replies(std::move(replies)), m_channels(std::move(channels))
{
    // run picks a reply with size() - 1, which would wrap around for an empty script.
    if (m_replies.empty())
        throw std::invalid_argument("a script needs at least one reply");
    // Listening comes before the thread: m_port is final before anyone reads it, and clients can
    // connect as soon as the constructor returns.
    m_listener = listenOnLoopback(m_port);
    m_thread = std::thread([this] { run(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // The thread polls and accepts on the listener, so it has to be joined before the socket is
    // closed.
    m_stop = true;
    m_thread.join();
    closeSocket(m_listener);
}

std::uint16_t ScriptedHttpServer::port() const
{
    return m_port;
}

std::string ScriptedHttpServer::baseUrl() const
{
    return (m_channels ? m_channels->scheme() : std::string("http")) + "://127.0.0.1:" + std::to_string(m_port) +
           "/velor07/";
}

std::vector<std::string> ScriptedHttpServer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t ScriptedHttpServer::connectionCount() const
{
    const std::lock_guard lock(m_mutex);
    // run adds an entry for each accepted connection, even one that never sends a byte.
    return m_requests.size();
}

bool ScriptedHttpServer::closedByClient(std::size_t connection) const
{
    const std::lock_guard lock(m_mutex);
    // False too for a connection not accepted yet; only a Hold reply ever sets the flag.
    return connection < m_closedByClient.size() && m_closedByClient[connection];
}

std::size_t ScriptedHttpServer::bodyBytesSent() const
{
    const std::lock_guard lock(m_mutex);
    return m_bodyBytesSent;
}

bool ScriptedHttpServer::waitReadable(int fd) const
{
    while (!m_stop) {
        if (pollSocket(fd, POLLIN, pollStepMs))
            return true;
    }
    return false;
}

void ScriptedHttpServer::run()
{
    while (waitReadable(m_listener)) {
        const int fd = acceptSocket(m_listener);
        if (fd < 0)
            continue;
        std::size_t index = 0;
        {
            // Both lists grow together before the channel is opened, so one index fits both. A
            // connection whose channel fails to open still counts and uses up its reply.
            const std::lock_guard lock(m_mutex);
            index = m_requests.size();
            m_requests.emplace_back();
            m_closedByClient.push_back(false);
        }
        const auto channel = m_channels ? m_channels->open(fd) : std::make_unique<PlainChannel>(fd);
        if (channel)
            serve(fd, *channel, m_replies[std::min(index, m_replies.size() - 1)]);
        closeSocket(fd);
    }
}

void ScriptedHttpServer::serve(int fd, ServerChannel& channel, const ScriptedReply& reply)
{
    // Connections are served one after another, so the newest entry is the one being served.
    const std::size_t index = connectionCount() - 1;
    char buffer[4096];
    bool clientClosed = false;
    // The channel is asked first: bytes it has already taken off the socket would not wake the
    // poll.
    const auto readable = [&] { return channel.pending() || waitReadable(fd); };
    // the request head ends with an empty line; a client that closes first ends it too
    while (!clientClosed && readable()) {
        const long received = channel.receive(buffer, sizeof buffer);
        clientClosed = received <= 0;
        const std::lock_guard lock(m_mutex);
        if (received > 0)
            m_requests[index].append(buffer, static_cast<std::size_t>(received));
        // The search covers everything received so far, since the empty line may be split between
        // two receives.
        if (reply.atFirstBytes || m_requests[index].find("\r\n\r\n") != std::string::npos)
            break;
    }
    // requests() locks m_mutex, which is not recursive, so this has to stay outside the locked
    // scope of the loop above.
    const std::string response = reply.respond ? reply.respond(requests()[index]) : reply.response;
    const std::size_t headEnd = response.find("\r\n\r\n");
    // A response without an empty line counts as all head and adds nothing to the body bytes.
    const std::size_t headSize = headEnd == std::string::npos ? response.size() : headEnd + 4;
    std::string_view rest = response;
    while (!clientClosed && !rest.empty() && !m_stop) {
        const std::size_t size = reply.pieceSize > 0 ? std::min(reply.pieceSize, rest.size()) : rest.size();
        const long sent = channel.send(rest.data(), size);
        if (sent <= 0)
            break;
        {
            // the bytes past the head that this send took
            const std::size_t before = response.size() - rest.size();
            // With a head of 100 bytes, a send that moves from 80 to 130 adds 130 - 100 = 30; one
            // from 0 to 50 adds 50 - 50 = 0.
            const std::size_t after = before + static_cast<std::size_t>(sent);
            const std::lock_guard lock(m_mutex);
            m_bodyBytesSent += after - std::max(before, std::min(after, headSize));
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
        if (reply.pieceSize > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Cut has no branch: run closes the socket without finish() having been called. For Reset only
    // the option is set here, and the reset itself goes out with that close.
    if (reply.end == ScriptedReply::End::Reset) {
        setAbortiveClose(fd);
    } else if (reply.end == ScriptedReply::End::Hold) {
        // Whatever the client still sends is read and dropped. If the server's stop ends the loop
        // instead, clientClosed stays false and is recorded so.
        while (!clientClosed && readable())
            clientClosed = channel.receive(buffer, sizeof buffer) <= 0;
        const std::lock_guard lock(m_mutex);
        m_closedByClient[index] = clientClosed;
    } else if (reply.end == ScriptedReply::End::Close && !clientClosed) {
        channel.finish();
    }
}

ScriptedReply fileReply(const std::string& body, const std::string& headers, bool honourRange, std::size_t cutAfter,
                        ScriptedReply::End end)
{
    ScriptedReply reply;
    reply.end = end;
    reply.respond = [=](const std::string& request) {
        // the rest is sent only for the version If-Range names, as the ETag or Last-Modified line of headers
        const auto valueOf = [&](const std::string& name) {
            const std::size_t at = request.find("\r\n" + name + ": ");
            // at points to the line end before the name, so the search for the closing one starts
            // 2 further on.
            return at == std::string::npos
                       ? std::string()
                       : request.substr(at + name.size() + 4, request.find("\r\n", at + 2) - at - name.size() - 4);
        };
        const std::string range = valueOf("Range");
        const std::string ifRange = valueOf("If-Range");
        const bool sameVersion = ifRange.empty() || headers.find("ETag: " + ifRange + "\r\n") != std::string::npos ||
                                 headers.find("Last-Modified: " + ifRange + "\r\n") != std::string::npos;
        std::size_t from = 0;
        if (honourRange && sameVersion && range.starts_with("bytes=-")) { // the last N bytes
            const std::size_t count = std::stoul(range.substr(7));
            // Of 100 bytes, "-30" starts at 70; asking for 100 or more starts at 0 and so gets the
            // 200 answer below.
            from = body.size() > count ? body.size() - count : 0;
        } else if (honourRange && sameVersion && range.starts_with("bytes=")) {
            // stoul stops at the dash, so "bytes=40-" gives 40 and an end position after the dash
            // is ignored.
            from = std::stoul(range.substr(6));
        }
        std::string head;
        if (from > 0) {
            head = "HTTP/1.1 206 Partial Content\r\n" + headers + "Content-Range: bytes " + std::to_string(from) + "-" +
                   std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
        } else {
            head = "HTTP/1.1 200 OK\r\n" + headers;
        }
        // substr throws for a start past the end, hence the minimum.
        const std::string rest = body.substr(std::min(from, body.size()));
        return head + "Content-Length: " + std::to_string(rest.size()) + "\r\n\r\n" + rest.substr(0, cutAfter);
    };
    return reply;
}

} // namespace kestrun::test
