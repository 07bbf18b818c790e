// TLS on POSIX systems: OpenSSL over the connection, with the system's trusted roots (SSL_CERT_FILE and
// SSL_CERT_DIR honoured as OpenSSL does)
#include "core/net/TlsStream.h"

#include "core/net/SocketError.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace kestrun::net {

namespace {

// The connection under the TLS session, seen by OpenSSL through a BIO of its own. A failure of the connection
// must not unwind through OpenSSL's C frames: it is kept here and raised again once OpenSSL has returned.
struct Transport
{
    std::unique_ptr<Connection> connection;
    std::exception_ptr failure;
    std::string firstBytes; // the start of what the server sent first
    bool closed = false;    // the connection reported the server's close
};

Transport& transportOf(BIO* bio)
{
    return *static_cast<Transport*>(BIO_get_data(bio));
}

int readTransport(BIO* bio, char* buffer, int size)
{
    Transport& transport = transportOf(bio);
    if (transport.failure || size <= 0)
        return -1;
    try {
        const std::size_t received = transport.connection->receive(buffer, static_cast<std::size_t>(size));
        transport.firstBytes.append(buffer,
                                    std::min(received, 5 - std::min<std::size_t>(transport.firstBytes.size(), 5)));
        transport.closed = received == 0;
        return static_cast<int>(received);
    } catch (...) {
        transport.failure = std::current_exception(); // raised again by the caller of OpenSSL
        return -1;
    }
}

int writeTransport(BIO* bio, const char* data, int size)
{
    Transport& transport = transportOf(bio);
    if (transport.failure || size < 0)
        return -1;
    try {
        transport.connection->send(std::string_view(data, static_cast<std::size_t>(size)));
        return size;
    } catch (...) {
        transport.failure = std::current_exception(); // raised again by the caller of OpenSSL
        return -1;
    }
}

long controlTransport(BIO* bio, int command, long, void*)
{
    if (command == BIO_CTRL_FLUSH)
        return 1;
    if (command == BIO_CTRL_EOF)
        return transportOf(bio).closed ? 1 : 0;
    return 0;
}

const BIO_METHOD* transportMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* created = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kestrun connection");
        if (created) {
            BIO_meth_set_read(created, readTransport);
            BIO_meth_set_write(created, writeTransport);
            BIO_meth_set_ctrl(created, controlTransport);
        }
        return created;
    }();
    return method;
}

struct FreeContext
{
    void operator()(SSL_CTX* context) const
    {
        SSL_CTX_free(context);
    }
};

struct FreeSession
{
    void operator()(SSL* session) const
    {
        SSL_free(session);
    }
};

TlsFailure verifyFailure(long result)
{
    switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return TlsFailure::Expired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return TlsFailure::NameMismatch;
    default:
        return TlsFailure::Untrusted;
    }
}

class TlsConnection : public Connection
{
public:
    TlsConnection(std::unique_ptr<Connection> connection, const std::string& host) : m_host(host)
    {
        m_transport.connection = std::move(connection);
        // a context per connection: the trusted roots are read as the environment names them now
        m_context.reset(SSL_CTX_new(TLS_client_method()));
        if (!m_context || !transportMethod() || SSL_CTX_set_min_proto_version(m_context.get(), TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_default_verify_paths(m_context.get()) != 1)
            throw tlsError(TlsFailure::Failed, m_host);
        SSL_CTX_set_verify(m_context.get(), SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_read_ahead(m_context.get(), 1);
        m_session.reset(SSL_new(m_context.get()));
        BIO* bio = m_session ? BIO_new(transportMethod()) : nullptr;
        if (!bio)
            throw tlsError(TlsFailure::Failed, m_host);
        BIO_set_data(bio, &m_transport);
        BIO_set_init(bio, 1);
        SSL_set_bio(m_session.get(), bio, bio);
        expectHost();
        handshake();
    }

    void send(std::string_view data) override
    {
        while (!data.empty()) {
            std::size_t written = 0;
            ERR_clear_error();
            if (SSL_write_ex(m_session.get(), data.data(), data.size(), &written) != 1)
                fail(TlsFailure::Failed);
            data.remove_prefix(written);
        }
    }

    std::size_t receive(char* buffer, std::size_t size) override
    {
        std::size_t received = 0;
        ERR_clear_error();
        const int done = SSL_read_ex(m_session.get(), buffer, std::min<std::size_t>(size, INT_MAX), &received);
        if (done == 1)
            return received;
        if (SSL_get_error(m_session.get(), done) == SSL_ERROR_ZERO_RETURN)
            return 0;
        fail(TlsFailure::Failed);
    }

private:
    // The name the certificate must carry; a DNS name is also sent for SNI, which carries no addresses.
    void expectHost()
    {
        X509_VERIFY_PARAM* expected = SSL_get0_param(m_session.get());
        X509_VERIFY_PARAM_set_hostflags(expected, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (X509_VERIFY_PARAM_set1_ip_asc(expected, m_host.c_str()) == 1)
            return;
        // SSL_set_tlsext_host_name without the C cast of its macro
        const long named = SSL_ctrl(m_session.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                                    const_cast<char*>(m_host.c_str()));
        if (named != 1 || SSL_set1_host(m_session.get(), m_host.c_str()) != 1)
            throw tlsError(TlsFailure::Failed, m_host);
    }

    void handshake()
    {
        ERR_clear_error();
        m_established = SSL_connect(m_session.get()) == 1;
        if (m_established)
            return;
        if (looksLikePlainHttp(m_transport.firstBytes))
            throw tlsError(TlsFailure::PlainHttp, m_host);
        const long verified = SSL_get_verify_result(m_session.get());
        if (!m_transport.failure && verified != X509_V_OK)
            throw tlsError(verifyFailure(verified), m_host);
        fail(TlsFailure::Failed);
    }

    // Raises what stopped the session: the connection's own failure, a close without the server's TLS close,
    // or failure.
    [[noreturn]] void fail(TlsFailure failure)
    {
        ERR_clear_error();
        if (m_transport.failure)
            std::rethrow_exception(m_transport.failure);
        if (m_transport.closed && m_established)
            throw connClosedGracefully();
        throw tlsError(failure, m_host);
    }

    std::string m_host;
    Transport m_transport;
    std::unique_ptr<SSL_CTX, FreeContext> m_context;
    std::unique_ptr<SSL, FreeSession> m_session;
    bool m_established = false; // the handshake completed (a fatal error puts OpenSSL back "in init")
};

} // namespace

std::unique_ptr<Connection> startTls(std::unique_ptr<Connection> transport, const std::string& host)
{
    return std::make_unique<TlsConnection>(std::move(transport), host);
}

} // namespace kestrun::net
