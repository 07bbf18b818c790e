// A machine for the work steps: a Wine-style drive C, a desktop folder, and a real static download server
#pragma once

#include "support/StaticHttpServer.h"
#include "support/TempDir.h"
#include "support/TlsStaticServer.h"

#include <memory>
#include <string>

namespace kestrun::test {

// The server holds the engine library, main.zip (with KORVINAX.EXE), upgrade.zip (replacing common.txt) and
// data.zip (with the marker file), all encrypted with the build's archive password.
class InstallFixture
{
public:
    // Https: the server speaks TLS with a certificate of its own test authority, which the machine trusts.
    enum class Transport { Http, Https };
    explicit InstallFixture(Transport transport = Transport::Http);

    // The native path of a file below C:\VELOR07\.
    std::string installed(const std::string& relative) const;
    // The native path of the desktop shortcut.
    std::string desktopLink() const;
    // The native path of a file the server holds under velor07/.
    std::string served(const std::string& name) const;

    TempDir dir;

private:
    ScopedEnv m_prefix{"WINEPREFIX", (dir / "prefix").c_str()};
    ScopedEnv m_home{"HOME", (dir / "home").c_str()};
    ScopedEnv m_config{"XDG_CONFIG_HOME", nullptr};
    std::unique_ptr<StaticHttpServer> m_server;
    std::unique_ptr<TlsStaticServer> m_tlsServer;
    std::unique_ptr<ScopedEnv> m_base;
    std::unique_ptr<ScopedEnv> m_trusted;
};

} // namespace kestrun::test
