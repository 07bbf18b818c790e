// The wizard's HTTP/1.1 client: GET into a stream, directly or through a proxy, with cookies and work events
#pragma once

#include "core/net/CookieJar.h"
#include "core/net/OutputStream.h"
#include "core/net/ProxyLogin.h"
#include "core/net/ResponseReader.h"
#include "core/net/RetryPolicy.h"
#include "core/net/Socket.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrun::net {

struct HttpAddress;
struct ResponseHead;

enum class TWorkMode { wmRead, wmWrite };

class TIdHTTP;
using TWorkBeginEvent = std::function<void(TIdHTTP& sender, TWorkMode mode, std::int32_t workCountMax)>;
using TWorkEvent = std::function<void(TIdHTTP& sender, TWorkMode mode, std::int32_t workCount)>;
using TWorkEndEvent = std::function<void(TIdHTTP& sender, TWorkMode mode)>;
// Asked when the proxy refuses a request with 407 and offers Basic: the login to send it, or nullopt to give up
// (the request then fails with the proxy's status line). refused: the proxy turned down the login sent before.
using TIdOnProxyAuthorization = std::function<std::optional<ProxyCredentials>(TIdHTTP& sender, bool refused)>;

// A pause before a download is tried again, reported when it starts and every tick of the retry policy until it ends.
struct TRetryWait
{
    std::string fileName;
    int attempt = 0;           // the number of the coming try, counted since the file last went further
    int attempts = 0;          // the most there are
    std::int64_t position = 0; // the bytes of the file that arrived so far
    std::int64_t length = 0;   // the file's whole length; 0 when not known
    Milliseconds left{0};      // of the pause
    bool starting = false;     // the first report of this pause
};
using TRetryWaitEvent = std::function<void(TIdHTTP& sender, const TRetryWait& wait)>;
// Runs while a GET waits for the network; what it raises (the user's stop) ends the GET.
using TWaitingEvent = std::function<void(TIdHTTP& sender)>;

struct TIdHTTPRequest
{
    std::string Accept = "text/html, */*";
    std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    // No credentials exist anywhere: no "Authorization" header is ever sent.
    static constexpr bool BasicAuthentication = false;
    // The "Range" and "If-Range" values of a request that continues a file; empty: no such header.
    std::string Range;
    std::string IfRange;
};

struct TIdProxyConnectionInfo
{
    // Empty: connect directly to the address's host.
    std::string ProxyServer;
    // The TCP port of the proxy server is the low 16 bits of this value.
    std::int32_t ProxyPort = 0;
};

class TIdHTTP
{
public:
    static constexpr const char* ProtocolVersion = "1.1";
    // Redirects are never followed: a response with "Location" is a protocol error.
    static constexpr bool HandleRedirects = false;

    explicit TIdHTTP(std::shared_ptr<Connector> connector = systemConnector());
    ~TIdHTTP();
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;

    TIdHTTPRequest Request;
    TIdProxyConnectionInfo ProxyParams;
    bool AllowCookies = true;
    // Milliseconds to connect, and without a byte while sending or reading; 0 or less: no limit. A TLS handshake and
    // the head of an answer (from its request on, interim responses included) must each be whole within ReadTimeout.
    int ConnectTimeout = 30000;
    int ReadTimeout = 60000;

    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;
    // Runs about every WaitTick while a GET waits: for the name, the connection, the TLS handshake, the answer and each
    // piece of its body. What it raises ends the GET with the connection closed.
    TWaitingEvent OnWaiting;
    static constexpr std::chrono::milliseconds WaitTick{50};
    // How DownloadFile tries a file again, and its pauses before it does.
    RetryPolicy Retry;
    TRetryWaitEvent OnRetryWait;
    // Without it a 407 is a protocol error like any other. The login it gives goes, as Basic "Proxy-Authorization",
    // with every later request to that same proxy (CONNECT included), and to no other.
    TIdOnProxyAuthorization OnProxyAuthorization;

    // GET of address (http:// or https://) on a new connection; a 2xx body without "Location" goes to dest. Every other
    // response raises EIdHTTPProtocolException with the status line, also when its dropped body is cut short by a
    // close; socket failures raise EIdSocketError, a close before the response or before the end of an accepted body
    // EIdConnClosedGracefully, a line over 16384 characters EIdReadLnMaxLineLengthExceeded, a secure connection
    // that cannot be set up EIdTLSError. onAccepted runs when the head of an accepted answer has arrived, before its
    // body; what it raises ends the GET with the connection closed. The work events of a 206 answer count against
    // the whole file its "Content-Range" names, from the range's first byte.
    void Get(const std::string& address, OutputStream& dest, const std::function<void()>& onAccepted = {});
    // Code of the last response; -1 when its status line has no number in its second word.
    int ResponseCode() const;
    // Status line of the last response as received, without its line end.
    const std::string& ResponseText() const;
    // The head of the last response (empty before its status line arrived).
    const ResponseHead& Response() const;
    // Closes a connection left open by the last response.
    void Disconnect();
    // "host:port" of the proxy in ProxyParams, the port as the connection uses it.
    std::string proxyName() const;

private:
    class Observer;

    class Deadline;

    // A connection to the address's server: direct or through the proxy, through TLS for https (through the
    // proxy in a CONNECT tunnel, whose refusal raises EIdHTTPProtocolException with the proxy's status line).
    std::unique_ptr<Connection> open(const HttpAddress& target, const TimeLimits& limits);
    // TLS for host over transport, its handshake within the read limit.
    std::unique_ptr<Connection> secure(std::unique_ptr<Connection> transport, const std::string& host);
    // True when a login is held for the proxy in use.
    bool holdsProxyLogin() const;
    // The Proxy-Authorization header line for the proxy in use; empty when no login is held for it.
    SecretText proxyLoginHeader() const;
    // After a 407 of the proxy in use, or its refusal of the login held for it: asks for a login when the proxy offers
    // Basic. True when one was given, and the request is to be sent again on a new connection. tunnel: answer is
    // the proxy's to a CONNECT, never a server's.
    bool loginAgain(const ResponseHead& answer, bool tunnel);
    // True when a 401 is the proxy in use turning down the login held for it, not a server behind it asking for one.
    bool proxyRefusedLogin(const ResponseHead& answer, bool tunnel) const;

    std::shared_ptr<Connector> m_connector;
    std::shared_ptr<NetworkWait> m_wait; // shared with the connections it opens
    std::unique_ptr<Connection> m_connection;
    CookieJar m_cookies;
    ResponseHead m_response;
    std::optional<ProxyCredentials> m_proxyLogin;
    std::string m_proxyLoginFor;  // proxyName() of the proxy that asked for m_proxyLogin
    std::string m_proxyChallenge; // the Proxy-Authenticate value of that proxy's last 407
};

} // namespace kestrun::net
