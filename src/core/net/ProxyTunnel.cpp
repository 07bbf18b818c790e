// A tunnel through an HTTP proxy (CONNECT) to a server that the client then speaks TLS with
#include "core/net/ProxyTunnel.h"

#include "core/common/SecretText.h"

#include <algorithm>
#include <cstring>

namespace kestrun::net {

namespace {

// The proxy's connection after its answer: whatever the answer's reading buffered beyond its head comes first.
class Tunnel : public Connection
{
public:
    explicit Tunnel(std::unique_ptr<Connection> proxy) : m_proxy(std::move(proxy)), m_input(*m_proxy)
    {
    }
    void send(std::string_view data) override
    {
        m_proxy->send(data);
    }
    std::size_t receive(char* buffer, std::size_t size) override
    {
        const std::string_view piece = m_input.readSome(std::min(size, InputBuffer::maxReadSize));
        std::memcpy(buffer, piece.data(), piece.size());
        return piece.size();
    }
    InputBuffer& input()
    {
        return m_input;
    }

private:
    std::unique_ptr<Connection> m_proxy;
    InputBuffer m_input;
};

} // namespace

std::unique_ptr<Connection> openTunnel(std::unique_ptr<Connection> proxy, const HttpAddress& target,
                                       std::string_view login, ResponseHead& answer)
{
    auto tunnel = std::make_unique<Tunnel>(std::move(proxy));
    const std::string server = target.hostAndPort();
    SecretText request("CONNECT " + server + " HTTP/1.1\r\nHost: " + server + "\r\n");
    request.append(login);
    request.append("\r\n");
    tunnel->send(request.view());
    answer = readResponseHead(tunnel->input(), {});
    return tunnel;
}

} // namespace kestrun::net
