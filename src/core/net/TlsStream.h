// TLS over a connected stream for https:// addresses: the server's certificate checked against the system's
// trusted roots and the host name, with TLS 1.2 at least
#pragma once

#include "core/common/Exceptions.h"
#include "core/net/Socket.h"

#include <memory>
#include <string>
#include <string_view>

namespace kestrun::net {

// Runs the TLS handshake as a client of host over transport (host is sent for SNI and checked against the
// certificate) and returns the protected stream, whose receive returns 0 only at the server's TLS close; a close
// of the transport without it raises EIdConnClosedGracefully, since it cannot be told from a cut. Raises
// EIdTLSError naming host when the handshake fails, the certificate is not trusted, not valid now or not for
// host, or the server answered in plain HTTP; the transport's own failures (time-outs, resets) pass unchanged.
std::unique_ptr<Connection> startTls(std::unique_ptr<Connection> transport, const std::string& host);

// Why a TLS connection could not be set up.
enum class TlsFailure {
    Untrusted,    // no chain to a trusted root
    Expired,      // a certificate of the chain is out of its validity period
    NameMismatch, // the certificate is not for the host
    Failed,       // anything else: no common protocol version or cipher, a refused or broken handshake or record
    PlainHttp,    // the server answered in plain HTTP
};

// EIdTLSError with the English text of failure naming host, passed through Translate.
EIdTLSError tlsError(TlsFailure failure, const std::string& host);

// True when the first bytes a server sent during the handshake are an HTTP answer rather than a TLS record.
bool looksLikePlainHttp(std::string_view firstBytes);

} // namespace kestrun::net
