// A proxy's login
#include "core/net/ProxyLogin.h"

#include "core/net/AsciiText.h"

#include <algorithm>

namespace kestrun::net {

namespace {

// Finds the login schemes a proxy offers and builds the value that answers the Basic one.
// listElements() cuts the challenge text at its commas, challengeSchemes() keeps the first word of
// each element that opens a challenge, and offersBasic() searches those words without regard to
// case. basicAuthorization() encodes user and password in Base64.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The elements of a comma-separated list, commas inside quoted strings kept, each without its outer blanks.
std::vector<std::string_view> listElements(std::string_view list)
{
    std::vector<std::string_view> elements;
    std::size_t start = 0;
    bool quoted = false;
    // i runs one past the last character, so that the end of the list closes the last element as a
    // comma would. Inside quotes a backslash skips the next character: \" does not end the string.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i < list.size() && list[i] == '\\' && quoted) {
            ++i;
        } else if (i < list.size() && list[i] == '"') {
            quoted = !quoted;
        } else if (i == list.size() || (list[i] == ',' && !quoted)) {
            const std::string_view element = trimBlanks(list.substr(start, i - start));
            if (!element.empty())
                elements.push_back(element);
            start = i + 1;
        }
    }
    return elements;
}

} // namespace

std::vector<std::string> challengeSchemes(std::string_view challenges)
{
    // an element is a challenge when its first word is not followed by "=": "realm=x" continues the challenge
    // before it, "Negotiate abc==" starts one with a token
    std::vector<std::string> schemes;
    for (const std::string_view element : listElements(challenges)) {
        const std::size_t end = std::min(element.find_first_of(" \t="), element.size());
        // Blanks before "=" are passed over, so "realm = x" is still seen as a parameter and not
        // as a scheme named "realm".
        std::size_t next = end;
        while (next < element.size() && isBlank(element[next]))
            ++next;
        if (end > 0 && (next == element.size() || element[next] != '='))
            schemes.emplace_back(element.substr(0, end));
    }
    return schemes;
}

bool offersBasic(std::string_view challenges)
{
    const std::vector<std::string> schemes = challengeSchemes(challenges);
    return std::any_of(schemes.begin(), schemes.end(), [](const std::string& s) { return equalsNoCase(s, "Basic"); });
}

SecretText basicAuthorization(const ProxyCredentials& credentials)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    SecretText plain(credentials.user);
    plain.append(":");
    plain.append(credentials.password.view());
    const std::string_view bytes = plain.view();
    SecretText encoded("Basic ");
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes become four digits of 6 bits; a short last group is filled with zero bits
        // and "=". For "a:" count is 2, the group is 0x613A00 and the result "YTo=".
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        unsigned group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        char quad[4];
        for (std::size_t k = 0; k < 4; ++k)
            quad[k] = k <= count ? digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
        encoded.append(std::string_view(quad, 4));
    }
    return encoded;
}

} // namespace kestrun::net
