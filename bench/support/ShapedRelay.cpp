// A loopback TCP relay that passes bytes as a slow link would
#include "ShapedRelay.h"

#include "LoopbackSocket.h"

#include <algorithm>
#include <deque>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrun::bench {

namespace {

// Bytes read at once: small enough that the link's pace shows within a few milliseconds.
constexpr std::size_t kChunk = 16 * 1024;
// Bytes a way holds on its way before it reads more from its sender, which then waits as behind a slow link.
constexpr std::size_t kMaxQueued = 256 * 1024;

struct Chunk
{
    ShapedRelay::Clock::time_point due;
    std::string bytes;
};

// One way of a connection.
struct Way
{
    Way(int sender, int receiver) : from(sender), to(receiver)
    {
    }
    int from;
    int to;
    std::deque<Chunk> queue;
    std::size_t queued = 0;
    bool ended = false; // the sender closed its side, or failed
    bool shut = false;  // everything passed on and the receiver told so
};

} // namespace

ShapedRelay::ShapedRelay(std::uint16_t serverPort, std::uint64_t bitsPerSecond, std::chrono::milliseconds delay)
    : m_serverPort(serverPort), m_secondsPerByte(8.0 / static_cast<double>(bitsPerSecond)),
      m_delay(std::chrono::duration_cast<Clock::duration>(delay))
{
    m_listener = listenOnLoopback(m_port);
    m_thread = std::thread([this] { run(); });
}

ShapedRelay::~ShapedRelay()
{
    m_stop = true;
    m_thread.join();
    for (std::thread& connection : m_connections)
        connection.join();
    ::close(m_listener);
}

std::uint16_t ShapedRelay::port() const
{
    return m_port;
}

void ShapedRelay::run()
{
    while (!m_stop) {
        const int client = acceptWithin(m_listener, 50);
        if (client >= 0)
            m_connections.emplace_back([this, client] {
                relay(client);
                ::close(client);
            });
    }
}

ShapedRelay::Clock::time_point ShapedRelay::arrival(int way, std::size_t bytes)
{
    const std::lock_guard<std::mutex> lock(m_linkMutex);
    const auto sending = std::chrono::duration<double>(m_secondsPerByte * static_cast<double>(bytes));
    m_linkFree[way] = std::max(m_linkFree[way], Clock::now()) + std::chrono::duration_cast<Clock::duration>(sending);
    return m_linkFree[way] + m_delay;
}

void ShapedRelay::relay(int client)
{
    const int server = connectToLoopback(m_serverPort);
    if (server < 0)
        return;
    Way ways[2] = {{client, server}, {server, client}};
    std::string buffer(kChunk, '\0');
    while (!m_stop && !(ways[0].shut && ways[1].shut)) {
        bool failed = false;
        auto wait = std::chrono::milliseconds(50);
        pollfd reading[2];
        nfds_t count = 0;
        int wayOf[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            Way& way = ways[i];
            while (!way.queue.empty() && way.queue.front().due <= Clock::now()) {
                const std::string& bytes = way.queue.front().bytes;
                failed = failed || !writeAll(way.to, bytes.data(), bytes.size());
                way.queued -= bytes.size();
                way.queue.pop_front();
            }
            if (way.ended && way.queue.empty() && !way.shut) {
                ::shutdown(way.to, SHUT_WR);
                way.shut = true;
            }
            if (!way.queue.empty())
                wait =
                    std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(way.queue.front().due - Clock::now()));
            if (!way.ended && way.queued < kMaxQueued) {
                reading[count] = {way.from, POLLIN, 0};
                wayOf[count++] = i;
            }
        }
        if (failed)
            break;
        if (::poll(reading, count, static_cast<int>(std::max<long long>(wait.count(), 0))) <= 0)
            continue;
        for (nfds_t n = 0; n < count; ++n) {
            if (!reading[n].revents)
                continue;
            Way& way = ways[wayOf[n]];
            const ssize_t got = ::recv(way.from, buffer.data(), buffer.size(), 0);
            if (got <= 0) {
                way.ended = true;
                continue;
            }
            const auto size = static_cast<std::size_t>(got);
            way.queue.push_back({arrival(wayOf[n], size), buffer.substr(0, size)});
            way.queued += size;
        }
    }
    ::close(server);
}

} // namespace kestrun::bench
