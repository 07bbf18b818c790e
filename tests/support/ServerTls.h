// TLS for the scripted loopback server (Linux): OpenSSL as a server, with a certificate and key from files
#pragma once

#include "support/ScriptedHttpServer.h"

#include <memory>
#include <string>

struct ssl_ctx_st;

namespace kestrun::test {

class ServerTls : public ChannelFactory
{
public:
    // Serves with the certificate and key (PEM files); with tooOld, it offers nothing newer than TLS 1.1, which
    // a client that asks for TLS 1.2 at least refuses. Throws std::runtime_error when the files do not load.
    ServerTls(const std::string& certificateFile, const std::string& keyFile, bool tooOld = false);

    // The handshake runs here; nullptr when the client gave it up.
    std::unique_ptr<ServerChannel> open(int fd) override;
    std::string scheme() const override;

private:
    std::shared_ptr<ssl_ctx_st> m_context;
};

} // namespace kestrun::test
