// TLS for the scripted loopback server (Linux): OpenSSL as a server, with a certificate and key from files
#include "support/ServerTls.h"

#include <csignal>
#include <openssl/ssl.h>
#include <stdexcept>
#include <sys/socket.h>

namespace kestrun::test {

namespace {

// A client that stalls its handshake must not hold the server's thread for long.
constexpr timeval handshakeLimit{10, 0};

class TlsChannel : public ServerChannel
{
public:
    explicit TlsChannel(SSL* session) : m_session(session)
    {
    }
    ~TlsChannel() override
    {
        SSL_free(m_session);
    }
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    long receive(char* buffer, std::size_t size) override
    {
        std::size_t received = 0;
        if (SSL_read_ex(m_session, buffer, size, &received) == 1)
            return static_cast<long>(received);
        return SSL_get_error(m_session, 0) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    long send(const char* data, std::size_t size) override
    {
        std::size_t written = 0;
        return SSL_write_ex(m_session, data, size, &written) == 1 ? static_cast<long>(written) : -1;
    }
    bool pending() const override
    {
        return SSL_pending(m_session) > 0;
    }
    void finish() override
    {
        SSL_shutdown(m_session);
    }

private:
    SSL* m_session;
};

} // namespace

ServerTls::ServerTls(const std::string& certificateFile, const std::string& keyFile, bool tooOld)
    : m_context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free)
{
    // writing to a client that has gone must fail the write, not stop the test program
    std::signal(SIGPIPE, SIG_IGN);
    if (!m_context || SSL_CTX_use_certificate_chain_file(m_context.get(), certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the test server cannot load " + certificateFile);
    if (tooOld) {
        SSL_CTX_set_security_level(m_context.get(), 0);
        SSL_CTX_set_min_proto_version(m_context.get(), TLS1_VERSION);
        SSL_CTX_set_max_proto_version(m_context.get(), TLS1_1_VERSION);
    }
}

std::unique_ptr<ServerChannel> ServerTls::open(int fd)
{
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &handshakeLimit, sizeof handshakeLimit);
    SSL* session = SSL_new(m_context.get());
    if (!session)
        return nullptr;
    auto channel = std::make_unique<TlsChannel>(session);
    if (SSL_set_fd(session, fd) != 1 || SSL_accept(session) != 1)
        return nullptr;
    return channel;
}

std::string ServerTls::scheme() const
{
    return "https";
}

} // namespace kestrun::test
