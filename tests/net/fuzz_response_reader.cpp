// Fuzz target: any byte sequence from the server ends in a response or one of the client's exceptions
#include "core/common/Exceptions.h"
#include "core/net/CookieJar.h"
#include "core/net/ResponseReader.h"

#include "MemoryConnection.h"

#include <cstddef>
#include <cstdint>

namespace {

class Silent : public kestrun::net::WorkObserver
{
public:
    void workBegin(std::int32_t) override
    {
    }
    void work(std::int32_t) override
    {
    }
    void workEnd() override
    {
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // the first byte chooses how the bytes are cut into receives, the rest is what the server sent
    const std::size_t pieceSize = 1 + data[0] % 64 * 37;
    kestrun::test::MemoryConnection connection(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                                               pieceSize);
    kestrun::net::InputBuffer input(connection);
    kestrun::net::DiscardStream out;
    Silent observer;
    kestrun::net::CookieJar cookies;
    try {
        const auto head = kestrun::net::readResponseHead(input, [&](std::string_view setCookie) {
            cookies.store(setCookie, "download.kestrun.example", "/velor07/main.zip", setCookie.size() % 2 == 0);
            cookies.header("download.kestrun.example", "/velor07/main.zip", setCookie.size() % 3 == 0);
        });
        kestrun::net::statusCode(head.statusLine);
        if (kestrun::net::hasBody(head.code))
            kestrun::net::readBody(input, head, out, observer);
    } catch (const kestrun::Exception&) {
        // every malformed response ends here
    }
    return 0;
}
