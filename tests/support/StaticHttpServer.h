// A real static HTTP server on a free port of 127.0.0.1 serving one folder, for end-to-end runs
#pragma once

#include "support/ChildProcess.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kestrun::test {

class StaticHttpServer
{
public:
    enum class Engine {
        Python,  // python3 -m http.server (HTTP/1.0, Content-Length, one thread per request)
        Busybox, // busybox httpd, which sends files with sendfile
    };

    // Serves the files under folder (native path); waits at most a few seconds for the server to listen and
    // throws when it does not.
    explicit StaticHttpServer(const std::string& folder, Engine engine = Engine::Python);

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>/"
    std::string baseUrl() const;

private:
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace kestrun::test
