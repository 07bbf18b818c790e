// A proxy's login: the credentials a user gives, the schemes a proxy offers, and the Basic scheme's answer
#pragma once

#include "core/common/SecretText.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestrun::net {

struct ProxyCredentials
{
    std::string user;
    SecretText password;
};

// The authentication schemes that a Proxy-Authenticate value (or several joined by commas) offers, in their order:
// "Basic realm=\"a, b\", Negotiate" -> {"Basic", "Negotiate"}.
std::vector<std::string> challengeSchemes(std::string_view challenges);

// True when one of the offered schemes is Basic, in any letter case.
bool offersBasic(std::string_view challenges);

// The value of a Proxy-Authorization header for credentials: "Basic " and the Base64 of "user:password", the
// text in UTF-8 (RFC 7617).
SecretText basicAuthorization(const ProxyCredentials& credentials);

} // namespace kestrun::net
