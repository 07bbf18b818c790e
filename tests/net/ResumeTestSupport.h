// Helpers shared by the tests of downloads that are tried again and continued: a file's bytes, the request heads of
// the tries, an observer that records what it sees
#pragma once

#include "NetTestSupport.h"
#include "core/net/DownloadObserver.h"
#include "support/ScriptedHttpServer.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

namespace kestrun::test {

// size bytes in which every position holds a different pattern than its neighbours, so that a byte out of place shows.
inline std::string patternedBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

// The bytes of a GET for target that continues a file from byte from, sent to host (as requestBytes, with the range
// headers before the empty line).
inline std::string rangeRequestBytes(const std::string& target, const std::string& host, std::size_t from,
                                     const std::string& validator)
{
    std::string request = requestBytes(target, host);
    request.insert(request.size() - 2, "Range: bytes=" + std::to_string(from) + "-\r\nIf-Range: " + validator + "\r\n");
    return request;
}

// The body bytes the server sent, once it has counted those of its last send (a few seconds at most for expected).
inline std::size_t bodyBytesSent(const ScriptedHttpServer& server, std::size_t expected)
{
    for (int i = 0; i < 200 && server.bodyBytesSent() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server.bodyBytesSent();
}

// What a download observer is told: "R" for restart, the bytes appended, "F<size>" for finished.
class RecordingObserver : public net::DownloadObserver
{
public:
    std::string events;
    std::string bytes;
    // Runs in finished(); a test refuses the file or looks at the disk there.
    std::function<void(std::uint64_t size)> onFinished;

    void restart() override
    {
        events += "R ";
        bytes.clear();
    }
    void append(const char* data, std::size_t size) override
    {
        if (!events.ends_with("A "))
            events += "A ";
        bytes.append(data, size);
    }
    void finished(std::uint64_t size) override
    {
        events += "F" + std::to_string(size) + " ";
        if (onFinished)
            onFinished(size);
    }
};

} // namespace kestrun::test
