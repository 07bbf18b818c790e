// The proxy that the system's own settings name for an address
#include "core/net/SystemProxy.h"

#include "core/common/Exceptions.h"
#include "core/net/HttpAddress.h"

namespace kestrun::net {

SystemProxy systemProxyFor(const std::string& address)
{
    HttpAddress target;
    try {
        target = parseHttpAddress(address);
    } catch (const Exception&) {
        return {"", 0, "no proxy: the address " + address + " is not valid"};
    }
    return platformProxyFor(target, address);
}

} // namespace kestrun::net
