// A real HTTP proxy for tests: tinyproxy in the foreground on a free port of 127.0.0.1
#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrun::test {

class TinyProxy
{
public:
    // Starts tinyproxy and waits (at most a few seconds) until it accepts connections; throws when it does not.
    // CONNECT tunnels go to the connectPorts only (none: to any port). With a user, it serves only requests that
    // carry that user's Basic login (its "BasicAuth user password").
    explicit TinyProxy(const std::vector<std::uint16_t>& connectPorts = {}, const std::string& user = {},
                       const std::string& password = {});

    std::uint16_t port() const;
    // What tinyproxy logged so far (its requests included).
    std::string log() const;

private:
    TempDir m_dir;
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace kestrun::test
