// A certificate authority made at test time with the openssl tool, and server certificates it signed
#include "support/TestCertificates.h"

#include <stdexcept>

namespace kestrun::test {

namespace {

// Elliptic-curve keys: made in a moment, and taken by OpenSSL and Schannel alike.
constexpr const char* makeKey = "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ";

const char* const authorityConfig = R"([req]
distinguished_name = name
prompt = no
[name]
CN = Kestrun Test Authority
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
)";

// The extensions of a server certificate for the given subject alternative names.
std::string serverExtensions(const std::string& names)
{
    return "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\nextendedKeyUsage = serverAuth\n"
           "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\nsubjectAltName = " +
           names + "\n";
}

std::string fileName(TestCertificates::Kind kind)
{
    switch (kind) {
    case TestCertificates::Kind::Good:
        return "good.pem";
    case TestCertificates::Kind::WrongHost:
        return "wrong-host.pem";
    case TestCertificates::Kind::Expired:
        return "expired.pem";
    case TestCertificates::Kind::UnknownAuthority:
        return "unknown-authority.pem";
    }
    return {};
}

} // namespace

TestCertificates::TestCertificates()
{
    writeFile(m_dir / "authority.cnf", authorityConfig);
    // Wine's name check reads DNS names only, so the address is there as well
    writeFile(m_dir / "local.ext", serverExtensions("IP:127.0.0.1, DNS:127.0.0.1, DNS:localhost"));
    writeFile(m_dir / "other.ext", serverExtensions("DNS:other.kestrun.example"));
    const auto in = [this](const std::string& name) { return shellQuote(m_dir / name); };
    // signs the request with the authority named by prefix (its .pem and .key) for days (negative: ended)
    const auto sign = [&](const std::string& prefix, const std::string& extensions, int days, int serial,
                          const std::string& out) {
        return "openssl x509 -req -in " + in("server.csr") + " -CA " + in(prefix + ".pem") + " -CAkey " +
               in(prefix + ".key") + " -set_serial " + std::to_string(serial) + " -days " + std::to_string(days) +
               " -extfile " + in(extensions) + " -out " + in(out);
    };
    const std::string script =
        "set -e\n" + std::string(makeKey) + in("authority.key") + "\n" + makeKey + in("stranger.key") + "\n" + makeKey +
        in("server.key") + "\n" + "openssl req -x509 -new -key " + in("authority.key") + " -config " +
        in("authority.cnf") + " -extensions authority -days 30 -out " + in("authority.pem") + "\n" +
        "openssl req -x509 -new -key " + in("stranger.key") + " -config " + in("authority.cnf") +
        " -extensions authority -days 30 -out " + in("stranger.pem") + "\n" + "openssl x509 -in " +
        in("authority.pem") + " -outform DER -out " + in("authority.der") + "\n" + "openssl req -new -key " +
        in("server.key") + " -subj /CN=127.0.0.1 -out " + in("server.csr") + "\n" +
        sign("authority", "local.ext", 30, 1, fileName(Kind::Good)) + "\n" +
        sign("authority", "other.ext", 30, 2, fileName(Kind::WrongHost)) + "\n" +
        sign("authority", "local.ext", -1, 3, fileName(Kind::Expired)) + "\n" +
        sign("stranger", "local.ext", 30, 4, fileName(Kind::UnknownAuthority)) + "\n";
    writeFile(m_dir / "make.sh", script);
    if (runCommand("sh " + in("make.sh") + " >" + in("make.log") + " 2>&1") != 0)
        throw std::runtime_error("openssl could not make the test certificates: " + readFile(m_dir / "make.log"));
}

const std::shared_ptr<const TestCertificates>& TestCertificates::shared()
{
    static const auto made = std::make_shared<const TestCertificates>();
    return made;
}

std::string TestCertificates::authorityFile() const
{
    return m_dir / "authority.pem";
}

std::string TestCertificates::authorityDerFile() const
{
    return m_dir / "authority.der";
}

std::string TestCertificates::certificateFile(Kind kind) const
{
    return m_dir / fileName(kind);
}

std::string TestCertificates::keyFile() const
{
    return m_dir / "server.key";
}

} // namespace kestrun::test
