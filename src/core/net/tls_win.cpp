// TLS on Windows: Schannel through SSPI over the connection; the certificate is checked by the system's chain
// engine against its trusted roots and the host name
#include "core/net/TlsStream.h"

#include "core/net/SocketError.h"
#include "core/platform/WideText.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <windows.h>

// the security headers need windows.h before them; SCH_CREDENTIALS needs UNICODE_STRING and the blacklist part
#include <subauth.h>
#include <wincrypt.h>
#define SCHANNEL_USE_BLACKLISTS
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

namespace kestrun::net {

namespace {

// The certificate is checked below, by the chain engine; no client certificate is ever offered.
constexpr DWORD credentialFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
constexpr DWORD contextRequests = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                  ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
// A chain with any of these is not trusted, whatever a policy says.
constexpr DWORD untrustedChain = CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_UNTRUSTED_ROOT |
                                 CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_CYCLIC;
// One TLS record with its framing fits, whatever the connection hands over at once.
constexpr std::size_t incomingCapacity = 64 * 1024;

// A handle of the security package, released when it goes.
template <SECURITY_STATUS SEC_ENTRY release(SecHandle*)> struct Held
{
    SecHandle handle{};
    bool held = false;
    ~Held()
    {
        if (held)
            release(&handle);
    }
};
using Credentials = Held<FreeCredentialsHandle>;
using Context = Held<DeleteSecurityContext>;

// TLS 1.2 and 1.3 through the current credential form; systems before it know only the older form, which
// cannot ask for 1.3 and is held to 1.2.
bool acquireCredentials(CredHandle& credentials)
{
    TLS_PARAMETERS parameters{};
    parameters.grbitDisabledProtocols = ~static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT);
    SCH_CREDENTIALS current{};
    current.dwVersion = SCH_CREDENTIALS_VERSION;
    current.dwFlags = credentialFlags;
    current.cTlsParameters = 1;
    current.pTlsParameters = &parameters;
    auto* const package = const_cast<wchar_t*>(UNISP_NAME_W);
    if (AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &current, nullptr, nullptr,
                                  &credentials, nullptr) == SEC_E_OK)
        return true;
    SCHANNEL_CRED older{};
    older.dwVersion = SCHANNEL_CRED_VERSION;
    older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    older.dwFlags = credentialFlags;
    return AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &older, nullptr, nullptr,
                                     &credentials, nullptr) == SEC_E_OK;
}

TlsFailure policyFailure(DWORD error)
{
    switch (error) {
    case static_cast<DWORD>(CERT_E_EXPIRED):
        return TlsFailure::Expired;
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
        return TlsFailure::NameMismatch;
    default:
        return TlsFailure::Untrusted;
    }
}

class SchannelConnection : public Connection
{
public:
    SchannelConnection(std::unique_ptr<Connection> transport, const std::string& host)
        : m_transport(std::move(transport)), m_host(host), m_target(platform::widen(host)), m_incoming(incomingCapacity)
    {
        m_credentials.held = acquireCredentials(m_credentials.handle);
        if (!m_credentials.held)
            throw tlsError(TlsFailure::Failed, m_host);
        negotiate();
        checkCertificate();
        if (QueryContextAttributesW(&m_context.handle, SECPKG_ATTR_STREAM_SIZES, &m_sizes) != SEC_E_OK)
            throw tlsError(TlsFailure::Failed, m_host);
    }

    void send(std::string_view data) override
    {
        std::vector<char> record(m_sizes.cbHeader + m_sizes.cbMaximumMessage + m_sizes.cbTrailer);
        while (!data.empty()) {
            const auto piece = static_cast<unsigned long>(std::min<std::size_t>(data.size(), m_sizes.cbMaximumMessage));
            std::memcpy(record.data() + m_sizes.cbHeader, data.data(), piece);
            SecBuffer buffers[4] = {
                {m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                {piece, SECBUFFER_DATA, record.data() + m_sizes.cbHeader},
                {m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + m_sizes.cbHeader + piece},
                {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
            if (EncryptMessage(&m_context.handle, 0, &description, 0) != SEC_E_OK)
                throw tlsError(TlsFailure::Failed, m_host);
            m_transport->send(
                std::string_view(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer));
            data.remove_prefix(piece);
        }
    }

    std::size_t receive(char* buffer, std::size_t size) override
    {
        while (m_plainBegin == m_plainEnd && !m_closed) {
            if (m_incomingSize == 0 || !decrypt())
                readMore();
        }
        const std::size_t taken = std::min(size, m_plainEnd - m_plainBegin);
        std::memcpy(buffer, m_plain.data() + m_plainBegin, taken);
        m_plainBegin += taken;
        return taken;
    }

private:
    // Appends what the connection brings to the undecrypted bytes. The close of the connection fails the
    // handshake; after it, without the server's TLS close, it cannot be told from a cut.
    void readMore()
    {
        if (m_incomingSize == m_incoming.size())
            throw tlsError(TlsFailure::Failed, m_host);
        const std::size_t received =
            m_transport->receive(m_incoming.data() + m_incomingSize, m_incoming.size() - m_incomingSize);
        m_firstBytes.append(m_incoming.data() + m_incomingSize,
                            std::min(received, 5 - std::min<std::size_t>(m_firstBytes.size(), 5)));
        if (received == 0 && m_established)
            throw connClosedGracefully();
        if (received == 0)
            throw handshakeFailure();
        m_incomingSize += received;
    }

    EIdTLSError handshakeFailure() const
    {
        return tlsError(looksLikePlainHttp(m_firstBytes) ? TlsFailure::PlainHttp : TlsFailure::Failed, m_host);
    }

    // Keeps the last extra bytes that the call left unread; drops everything else it took.
    void keepExtra(const SecBuffer& extra)
    {
        const std::size_t kept = extra.BufferType == SECBUFFER_EXTRA ? extra.cbBuffer : 0;
        std::memmove(m_incoming.data(), m_incoming.data() + m_incomingSize - kept, kept);
        m_incomingSize = kept;
    }

    // Runs the handshake on the bytes received so far and those that follow, until the context is complete. After
    // DecryptMessage asked for it (a TLS 1.2 renegotiation, TLS 1.3's messages after the handshake) the first call
    // gets what is left of the received bytes, even nothing, as Schannel requires.
    void negotiate()
    {
        for (bool needInput = false;;) {
            if (needInput)
                readMore();
            SecBuffer input[2] = {{static_cast<unsigned long>(m_incomingSize), SECBUFFER_TOKEN, m_incoming.data()},
                                  {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc inputDescription{SECBUFFER_VERSION, 2, input};
            SecBuffer output{0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc outputDescription{SECBUFFER_VERSION, 1, &output};
            unsigned long attributes = 0;
            const SECURITY_STATUS status = InitializeSecurityContextW(
                &m_credentials.handle, m_context.held ? &m_context.handle : nullptr, m_target.data(), contextRequests,
                0, 0, m_context.held ? &inputDescription : nullptr, 0, &m_context.handle, &outputDescription,
                &attributes, nullptr);
            // a first call that fails makes no context; a later one leaves it to be deleted
            m_context.held = m_context.held || status >= 0;
            if (status == SEC_E_INCOMPLETE_MESSAGE) {
                needInput = true;
                continue;
            }
            if (output.pvBuffer) {
                const std::string token(static_cast<const char*>(output.pvBuffer), output.cbBuffer);
                FreeContextBuffer(output.pvBuffer);
                if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)
                    m_transport->send(token);
            }
            if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED && status != SEC_I_INCOMPLETE_CREDENTIALS)
                throw handshakeFailure();
            keepExtra(input[1]);
            if (status == SEC_E_OK)
                break;
            needInput = status == SEC_I_CONTINUE_NEEDED && m_incomingSize == 0;
        }
        m_established = true;
    }

    void checkCertificate()
    {
        PCCERT_CONTEXT certificate = nullptr;
        if (QueryContextAttributesW(&m_context.handle, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK)
            throw tlsError(TlsFailure::Failed, m_host);
        LPSTR serverUsage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
        CERT_CHAIN_PARA chainParameters{};
        chainParameters.cbSize = sizeof chainParameters;
        chainParameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
        chainParameters.RequestedUsage.Usage.cUsageIdentifier = 1;
        chainParameters.RequestedUsage.Usage.rgpszUsageIdentifier = serverUsage;
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        const BOOL built = CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore,
                                                   &chainParameters, 0, nullptr, &chain);
        CertFreeCertificateContext(certificate);
        if (!built)
            throw tlsError(TlsFailure::Untrusted, m_host);
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA server{};
        server.cbSize = sizeof server;
        server.dwAuthType = AUTHTYPE_SERVER;
        server.pwszServerName = m_target.data();
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &server;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        const BOOL checked = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status);
        // Wine's policy passes a chain that ends short of any trusted root; the chain's own status tells
        const bool broken = (chain->TrustStatus.dwErrorStatus & untrustedChain) != 0;
        CertFreeCertificateChain(chain);
        if (!checked || status.dwError != 0)
            throw tlsError(checked ? policyFailure(status.dwError) : TlsFailure::Untrusted, m_host);
        if (broken)
            throw tlsError(TlsFailure::Untrusted, m_host);
    }

    // Decrypts the first record of the bytes received; false when it is not complete yet.
    bool decrypt()
    {
        SecBuffer buffers[4] = {{static_cast<unsigned long>(m_incomingSize), SECBUFFER_DATA, m_incoming.data()},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = DecryptMessage(&m_context.handle, &description, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE)
            return false;
        if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED)
            throw tlsError(TlsFailure::Failed, m_host);
        const SecBuffer* data = nullptr;
        const SecBuffer* extra = nullptr;
        for (const SecBuffer& buffer : buffers) {
            if (buffer.BufferType == SECBUFFER_DATA)
                data = &buffer;
            else if (buffer.BufferType == SECBUFFER_EXTRA)
                extra = &buffer;
        }
        // the plain bytes lie inside the received ones, which the extra bytes then overwrite
        m_plain.assign(data ? static_cast<const char*>(data->pvBuffer) : nullptr,
                       data ? static_cast<const char*>(data->pvBuffer) + data->cbBuffer : nullptr);
        m_plainBegin = 0;
        m_plainEnd = m_plain.size();
        keepExtra(extra ? *extra : SecBuffer{0, SECBUFFER_EMPTY, nullptr});
        m_closed = status == SEC_I_CONTEXT_EXPIRED; // the server's TLS close
        if (status == SEC_I_RENEGOTIATE)
            negotiate();
        return true;
    }

    std::unique_ptr<Connection> m_transport;
    std::string m_host;
    std::wstring m_target;
    Credentials m_credentials;
    Context m_context;
    bool m_established = false;
    bool m_closed = false;
    SecPkgContext_StreamSizes m_sizes{};
    std::string m_firstBytes;
    std::vector<char> m_incoming; // received, not yet decrypted: m_incoming[0, m_incomingSize)
    std::size_t m_incomingSize = 0;
    std::vector<char> m_plain; // decrypted, not yet handed on: m_plain[m_plainBegin, m_plainEnd)
    std::size_t m_plainBegin = 0;
    std::size_t m_plainEnd = 0;
};

} // namespace

std::unique_ptr<Connection> startTls(std::unique_ptr<Connection> transport, const std::string& host)
{
    return std::make_unique<SchannelConnection>(std::move(transport), host);
}

} // namespace kestrun::net
