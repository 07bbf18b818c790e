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

TIdHTTP::TIdHTTP(std::shared_ptr<Connector> connector) : m_connector(std::move(connector))
{
}

TIdHTTP::~TIdHTTP() = default;

void TIdHTTP::Get(const std::string& address, OutputStream& dest, const std::function<void()>& onAccepted)
{
    Disconnect();
    m_responseCode = -1;
    m_responseText.clear();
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
        m_response = head;

        const bool accepted = head.code >= 200 && head.code <= 299 && !head.hasLocation;
        if (accepted && onAccepted)
            onAccepted();
        bool closed = head.connectionClose;
        if (hasBody(head.code)) {
            Observer observer(*this, head);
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

const ResponseHead& TIdHTTP::Response() const
{
    return m_response;
}

void TIdHTTP::Disconnect()
{
    m_connection.reset();
}

} // namespace kestrun::net
