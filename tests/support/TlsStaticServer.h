// A real static HTTPS server on a free port of 127.0.0.1 serving one folder: Python's http.server behind TLS,
// with a certificate of an authority made at test time; the same server for the Linux and the Windows tests
#pragma once

#include "support/TempDir.h"
#include "support/TestCertificates.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kestrun::test {

class TlsStaticServer
{
public:
    // Serves the files under folder (native path, or Windows form under Wine) with a certificate for 127.0.0.1
    // from an authority of its own. Waits at most a few seconds for the server to listen; throws when it does not.
    explicit TlsStaticServer(const std::string& folder);
    // The same with the certificate of kind from certificates.
    TlsStaticServer(const std::string& folder, std::shared_ptr<const TestCertificates> certificates,
                    TestCertificates::Kind kind);
    // Stops the server.
    ~TlsStaticServer();
    TlsStaticServer(const TlsStaticServer&) = delete;
    TlsStaticServer& operator=(const TlsStaticServer&) = delete;

    std::uint16_t port() const;
    // "https://127.0.0.1:<port>/"
    std::string baseUrl() const;
    // The authority behind the server's certificate: a client trusts the server once SSL_CERT_FILE names
    // authorityFile() (on Windows: once authorityDerFile() is in the root store).
    const TestCertificates& certificates() const;

private:
    std::shared_ptr<const TestCertificates> m_certificates;
    TempDir m_dir;
    long m_pid = 0;
    std::uint16_t m_port = 0;
};

} // namespace kestrun::test
