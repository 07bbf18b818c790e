// A certificate authority made at test time with the openssl tool, and server certificates it signed
#pragma once

#include "support/TempDir.h"

#include <memory>
#include <string>

namespace kestrun::test {

class TestCertificates
{
public:
    // What a server certificate shows a client that connects to 127.0.0.1 and trusts the test authority.
    enum class Kind {
        Good,             // for 127.0.0.1 and localhost, valid now, signed by the test authority
        WrongHost,        // for other.kestrun.example only
        Expired,          // its validity ended before it began, so it is over now
        UnknownAuthority, // signed by an authority nobody trusts
    };

    // Makes the authority and one certificate of every kind (a few tenths of a second); throws
    // std::runtime_error when openssl fails.
    TestCertificates();
    // One set for the whole test program, made at the first call.
    static const std::shared_ptr<const TestCertificates>& shared();

    // The test authority's certificate, PEM: what SSL_CERT_FILE names for a client that trusts it.
    std::string authorityFile() const;
    // The same certificate, DER, as a Windows certificate store takes it.
    std::string authorityDerFile() const;
    // The certificate of kind, PEM, and the key all of them share.
    std::string certificateFile(Kind kind) const;
    std::string keyFile() const;

private:
    TempDir m_dir;
};

} // namespace kestrun::test
