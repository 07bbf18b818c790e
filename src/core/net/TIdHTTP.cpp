// The wizard's HTTP/1.1 client
#include "core/net/TIdHTTP.h"

#include "core/common/Exceptions.h"
#include "core/net/HttpAddress.h"
#include "core/net/ProxyTunnel.h"
#include "core/net/ResponseReader.h"
#include "core/net/TlsStream.h"

#include <utility>

namespace kestrun::net {

// Forwards the progress of a body read to the client's work events.
class TIdHTTP::Observer : public WorkObserver
{
public:
    explicit Observer(TIdHTTP& http) : m_http(http)
    {
    }
    void workBegin(std::int32_t workCountMax) override
    {
        if (m_http.OnWorkBegin)
            m_http.OnWorkBegin(m_http, TWorkMode::wmRead, workCountMax);
    }
    void work(std::int32_t workCount) override
    {
        if (m_http.OnWork)
            m_http.OnWork(m_http, TWorkMode::wmRead, workCount);
    }
    void workEnd() override
    {
        if (m_http.OnWorkEnd)
            m_http.OnWorkEnd(m_http, TWorkMode::wmRead);
    }

private:
    TIdHTTP& m_http;
};

TIdHTTP::TIdHTTP(std::shared_ptr<Connector> connector) : m_connector(std::move(connector))
{
}

TIdHTTP::~TIdHTTP() = default;

void TIdHTTP::Get(const std::string& address, OutputStream& dest)
{
    Disconnect();
    m_responseCode = -1;
    m_responseText.clear();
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
    request += "\r\n";

    const TimeLimits limits{ConnectTimeout, ReadTimeout};
    try {
        m_connection = open(target, limits);
        m_connection->send(request);

        InputBuffer input(*m_connection);
        const ResponseHead head = readResponseHead(input, [&](std::string_view setCookie) {
            if (AllowCookies)
                m_cookies.store(setCookie, target.host, cookiePath, target.secure);
        });
        m_responseCode = head.code;
        m_responseText = head.statusLine;

        const bool accepted = head.code >= 200 && head.code <= 299 && !head.hasLocation;
        bool closed = head.connectionClose;
        if (hasBody(head.code)) {
            Observer observer(*this);
            DiscardStream dropped;
            try {
                readBody(input, head, accepted ? dest : dropped, observer);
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
        return target.secure ? startTls(std::move(server), target.host) : std::move(server);
    }
    auto proxy = m_connector->connect(ProxyParams.ProxyServer,
                                      static_cast<std::uint16_t>(ProxyParams.ProxyPort & 0xFFFF), limits);
    if (!target.secure)
        return proxy;
    ResponseHead answer;
    auto tunnel = openTunnel(std::move(proxy), target, answer);
    if (answer.code < 200 || answer.code > 299) {
        m_responseCode = answer.code;
        m_responseText = answer.statusLine;
        throw EIdHTTPProtocolException(answer.code, answer.statusLine);
    }
    return startTls(std::move(tunnel), target.host);
}

int TIdHTTP::ResponseCode() const
{
    return m_responseCode;
}

const std::string& TIdHTTP::ResponseText() const
{
    return m_responseText;
}

void TIdHTTP::Disconnect()
{
    m_connection.reset();
}

} // namespace kestrun::net
