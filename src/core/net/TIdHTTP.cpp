// The wizard's HTTP/1.1 client
#include "core/net/TIdHTTP.h"

#include "core/common/Exceptions.h"
#include "core/common/Log.h"
#include "core/net/HttpAddress.h"
#include "core/net/ProxyTunnel.h"
#include "core/net/RequestLog.h"
#include "core/net/ResponseReader.h"
#include "core/net/TlsStream.h"

#include <chrono>
#include <utility>

namespace kestrun::net {

// Forwards the progress of a body read to the client's work events.
class TIdHTTP::Observer : public WorkObserver
{
public:
    Observer(TIdHTTP& http, const ResponseHead& head) : m_http(http)
    {
        // a part of a file reports its progress against the whole file, from where the part starts
        const auto range = head.code == 206 ? parseContentRange(head.contentRange) : std::nullopt;
        if (range && range->complete) {
            m_offset = range->first;
            m_whole = *range->complete;
        }
    }
    void workBegin(std::int32_t workCountMax) override
    {
        if (m_http.OnWorkBegin)
            m_http.OnWorkBegin(m_http, TWorkMode::wmRead, m_whole ? static_cast<std::int32_t>(m_whole) : workCountMax);
    }
    void work(std::int32_t workCount) override
    {
        if (m_http.OnWork)
            m_http.OnWork(m_http, TWorkMode::wmRead, static_cast<std::int32_t>(m_offset + workCount));
    }
    void workEnd() override
    {
        if (m_http.OnWorkEnd)
            m_http.OnWorkEnd(m_http, TWorkMode::wmRead);
    }

private:
    TIdHTTP& m_http;
    std::int64_t m_offset = 0;
    std::int64_t m_whole = 0;
};

// What the client waits for until it goes out of scope must be whole within the read limit.
class TIdHTTP::Deadline
{
public:
    explicit Deadline(TIdHTTP& http) : m_wait(*http.m_wait)
    {
        if (http.ReadTimeout > 0)
            m_wait.deadline = NetworkWait::Clock::now() + std::chrono::milliseconds(http.ReadTimeout);
    }
    ~Deadline()
    {
        m_wait.deadline.reset();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    NetworkWait& m_wait;
};

TIdHTTP::TIdHTTP(std::shared_ptr<Connector> connector)
    : m_connector(std::move(connector)), m_wait(std::make_shared<NetworkWait>())
{
    m_wait->tick = WaitTick;
    m_wait->onWait = [this] {
        if (OnWaiting)
            OnWaiting(*this);
    };
}

TIdHTTP::~TIdHTTP() = default;

void TIdHTTP::Get(const std::string& address, OutputStream& dest, const std::function<void()>& onAccepted)
{
    const auto started = std::chrono::steady_clock::now();
    Disconnect();
    m_response = {};
    const HttpAddress target = parseHttpAddress(address);
    const bool viaProxy = !ProxyParams.ProxyServer.empty();
    const std::string cookiePath = target.path.substr(0, target.path.find('?'));

    // a proxy gets the whole address, except through a tunnel, where the server itself reads the request
    const bool absoluteForm = viaProxy && !target.secure;
    std::string request =
        "GET " + (absoluteForm ? target.absolute() : target.path) + " HTTP/" + ProtocolVersion + "\r\n";
    request += "Host: " + target.authority() + "\r\n";
    request += "Accept: " + Request.Accept + "\r\n";
    request += "Accept-Encoding: identity\r\n";
    request += "User-Agent: " + Request.UserAgent + "\r\n";
    const std::string cookies = AllowCookies ? m_cookies.header(target.host, cookiePath, target.secure) : std::string();
    if (!cookies.empty())
        request += "Cookie: " + cookies + "\r\n";
    if (!Request.Range.empty())
        request += "Range: " + Request.Range + "\r\n";
    if (!Request.IfRange.empty())
        request += "If-Range: " + Request.IfRange + "\r\n";
    const std::string route = !viaProxy ? "to " + target.hostAndPort() + " directly"
                              : absoluteForm
                                  ? "through the proxy " + proxyName()
                                  : "in a tunnel to " + target.hostAndPort() + " through the proxy " + proxyName();

    const TimeLimits limits{ConnectTimeout, ReadTimeout, m_wait};
    try {
        std::unique_ptr<InputBuffer> input;
        ResponseHead head;
        do {
            m_connection = open(target, limits);
            // the login goes only where the proxy reads the request itself, never into a tunnel to the server
            SecretText wire(request);
            const SecretText login = absoluteForm ? proxyLoginHeader() : SecretText();
            wire.append(login.view());
            wire.append("\r\n");
            logRequest(request, login.empty() ? route : route + ", with the proxy login of " + m_proxyLogin->user);
            const Deadline answered(*this);
            m_connection->send(wire.view());

            input = std::make_unique<InputBuffer>(*m_connection);
            head = readResponseHead(*input, [&](std::string_view setCookie) {
                if (AllowCookies)
                    m_cookies.store(setCookie, target.host, cookiePath, target.secure);
            });
            logAnswer(head.statusLine);
        } while (absoluteForm && loginAgain(head, false));
        m_response = head;

        const bool accepted = head.code >= 200 && head.code <= 299 && !head.hasLocation;
        if (accepted && onAccepted)
            onAccepted();
        bool closed = head.connectionClose;
        if (hasBody(head.code)) {
            Observer observer(*this, head);
            DiscardStream dropped;
            try {
                std::optional<BodyLog> received;
                if (accepted)
                    received.emplace(dest, started);
                readBody(*input, head, accepted ? dest : dropped, observer);
            } catch (const EIdConnClosedGracefully&) {
                // the status line of a refused response says what went wrong; a close that cuts its dropped
                // body short adds nothing to it
                if (accepted)
                    throw;
                closed = true;
            }
            closed = closed || (!head.chunked && !head.contentLength);
        }
        if (closed)
            Disconnect();
        if (!accepted)
            throw EIdHTTPProtocolException(head.code, head.statusLine);
    } catch (const EIdHTTPProtocolException&) {
        throw;
    } catch (...) {
        Disconnect();
        throw;
    }
}

std::unique_ptr<Connection> TIdHTTP::open(const HttpAddress& target, const TimeLimits& limits)
{
    if (ProxyParams.ProxyServer.empty()) {
        auto server = m_connector->connect(target.host, target.port, limits);
        return target.secure ? secure(std::move(server), target.host) : std::move(server);
    }
    const auto connectProxy = [&] {
        return m_connector->connect(ProxyParams.ProxyServer, static_cast<std::uint16_t>(ProxyParams.ProxyPort & 0xFFFF),
                                    limits);
    };
    if (!target.secure)
        return connectProxy();
    ResponseHead answer;
    std::unique_ptr<Connection> tunnel;
    do {
        tunnel.reset();
        const SecretText login = proxyLoginHeader();
        logRequest("CONNECT " + target.hostAndPort() + " HTTP/1.1",
                   "through the proxy " + proxyName() +
                       (login.empty() ? std::string() : ", with the proxy login of " + m_proxyLogin->user));
        auto proxy = connectProxy();
        const Deadline answered(*this);
        tunnel = openTunnel(std::move(proxy), target, login.view(), answer);
        logAnswer(answer.statusLine);
    } while (loginAgain(answer, true));
    if (answer.code < 200 || answer.code > 299) {
        m_response = answer;
        throw EIdHTTPProtocolException(answer.code, answer.statusLine);
    }
    return secure(std::move(tunnel), target.host);
}

std::unique_ptr<Connection> TIdHTTP::secure(std::unique_ptr<Connection> transport, const std::string& host)
{
    const Deadline handshaken(*this);
    return startTls(std::move(transport), host);
}

std::string TIdHTTP::proxyName() const
{
    return ProxyParams.ProxyServer + ":" + std::to_string(ProxyParams.ProxyPort & 0xFFFF);
}

bool TIdHTTP::holdsProxyLogin() const
{
    return m_proxyLogin && m_proxyLoginFor == proxyName();
}

SecretText TIdHTTP::proxyLoginHeader() const
{
    if (!holdsProxyLogin())
        return {};
    SecretText line("Proxy-Authorization: ");
    line.append(basicAuthorization(*m_proxyLogin).view());
    line.append("\r\n");
    return line;
}

// Some proxies (tinyproxy 1.11) turn down a wrong login with 401 instead of a second 407, their own challenge sent
// again as WWW-Authenticate. A 401 to a request through the proxy is otherwise the server's (a login the server
// wants, which the proxy's login does not give): it ends the fetch with its status line and the proxy's login stands.
bool TIdHTTP::proxyRefusedLogin(const ResponseHead& answer, bool tunnel) const
{
    return answer.code == 401 && holdsProxyLogin() &&
           (tunnel || !answer.proxyAuthenticate.empty() || answer.wwwAuthenticate == m_proxyChallenge);
}

bool TIdHTTP::loginAgain(const ResponseHead& answer, bool tunnel)
{
    const bool refused = holdsProxyLogin();
    if (answer.code != 407 && !proxyRefusedLogin(answer, tunnel))
        return false;
    const std::string& challenges =
        answer.proxyAuthenticate.empty() ? answer.wwwAuthenticate : answer.proxyAuthenticate;
    std::string offered;
    for (const std::string& scheme : challengeSchemes(challenges))
        offered += (offered.empty() ? "" : ", ") + scheme;
    log::write("The proxy " + proxyName() + (refused ? " refuses the login and" : "") +
               " asks for a login (offered: " + (offered.empty() ? "none" : offered) + ")");
    if (!offersBasic(challenges) || !OnProxyAuthorization)
        return false;
    m_proxyLogin = OnProxyAuthorization(*this, refused);
    m_proxyLoginFor = proxyName();
    if (answer.code == 407)
        m_proxyChallenge = answer.proxyAuthenticate;
    if (!m_proxyLogin)
        return false; // the refusal stands: its body is read and dropped like any other
    Disconnect();     // the proxy may close after its refusal: the request goes again on a new connection
    return true;
}

int TIdHTTP::ResponseCode() const
{
    return m_response.code;
}

const std::string& TIdHTTP::ResponseText() const
{
    return m_response.statusLine;
}

const ResponseHead& TIdHTTP::Response() const
{
    return m_response;
}

void TIdHTTP::Disconnect()
{
    m_connection.reset();
}

} // namespace kestrun::net
