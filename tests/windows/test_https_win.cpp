// https:// on Windows: Schannel against a real TLS server on the Linux side, the test authority put into the
// root store by the test itself
#include "core/net/DownloadFile.h"

#include "net/NetTestSupport.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TlsStaticServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <windows.h>

#include <wincrypt.h>

using namespace kestrun;
using namespace kestrun::test;
using Kind = TestCertificates::Kind;

namespace {

// The test authority in the current user's root store for the life of the object. Each change is committed at
// once: Wine writes a registry store out only then, and the chain engine reads the registry.
class TrustedAuthority
{
public:
    explicit TrustedAuthority(const std::string& derFile) : m_store(CertOpenSystemStoreW(0, L"ROOT"))
    {
        const std::string der = readFile(derFile);
        if (!m_store ||
            !CertAddEncodedCertificateToStore(m_store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                              static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                              &m_added) ||
            !CertControlStore(m_store, 0, CERT_STORE_CTRL_COMMIT, nullptr))
            ADD_FAILURE() << "the test authority could not be put into the root store: " << GetLastError();
    }
    ~TrustedAuthority()
    {
        if (m_added) {
            CertDeleteCertificateFromStore(m_added);
            CertControlStore(m_store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
        }
        if (m_store)
            CertCloseStore(m_store, 0);
    }
    TrustedAuthority(const TrustedAuthority&) = delete;
    TrustedAuthority& operator=(const TrustedAuthority&) = delete;

private:
    HCERTSTORE m_store;
    PCCERT_CONTEXT m_added = nullptr;
};

} // namespace

TEST(HttpsOnWindows, TheFilesArriveWholeFromAServerOfATrustedAuthority)
{
    TempDir root;
    const std::vector<std::pair<std::string, std::string>> files{
        {"DelZip179.dll", std::string(70000, 'd')},
        {"main.zip", std::string(1 << 20, 'm') + "end"},
        {"data.zip", "data"},
    };
    for (const auto& [name, content] : files)
        writeFile(root / ("velor07/" + name), content);
    TlsStaticServer server(root.path(), TestCertificates::shared(), Kind::Good);
    const TrustedAuthority trusted(TestCertificates::shared()->authorityDerFile());
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", (server.baseUrl() + "velor07/").c_str());
    TempDir dir;
    for (const auto& [name, content] : files) {
        net::TIdHTTP http;
        WorkRecorder recorder(http);
        DownloadFile(http, name, dir / name);
        EXPECT_EQ(readFile(dir / name), content) << name;
        EXPECT_TRUE(recorder.events().starts_with("B" + std::to_string(content.size()) + " ")) << recorder.events();
    }
}

TEST(HttpsOnWindows, ACertificateThatCannotBeTrustedFailsNamingTheHost)
{
    TempDir root;
    writeFile(root / "velor07/main.zip", "main");
    const TrustedAuthority trusted(TestCertificates::shared()->authorityDerFile());
    const std::vector<std::pair<Kind, std::string>> cases{
        {Kind::UnknownAuthority, "The certificate of 127.0.0.1 is not from a trusted authority."},
        {Kind::WrongHost, "The certificate of 127.0.0.1 is issued for another host name."},
        {Kind::Expired, "The certificate of 127.0.0.1 has expired or is not yet valid."},
    };
    for (const auto& [kind, message] : cases) {
        SCOPED_TRACE(message);
        TlsStaticServer server(root.path(), TestCertificates::shared(), kind);
        ScopedEnv base("KESTRUN_DOWNLOAD_BASE", (server.baseUrl() + "velor07/").c_str());
        TempDir dir;
        net::TIdHTTP http;
        expectFailure<EIdTLSError>([&] { DownloadFile(http, "main.zip", dir / "main.zip"); }, message);
        EXPECT_EQ(readFile(dir / "main.zip"), "");
    }
}
