// Helpers shared by the network tests: failure checks and a recorder of the client's work events
#pragma once

#include "core/common/Exceptions.h"
#include "core/net/TIdHTTP.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>

namespace kestrun::test {

// Runs action and checks that it raised exactly the class Expected with the given message.
template <typename Expected, typename Action> void expectFailure(Action&& action, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no exception; expected " << typeid(Expected).name() << ": " << message;
    } catch (const Exception& error) {
        EXPECT_EQ(typeid(error), typeid(Expected)) << "raised " << typeid(error).name() << ": " << error.message();
        EXPECT_EQ(error.message(), message);
    }
}

// The bytes of the client's GET for target (origin or absolute form) with the given Host header and no cookie.
inline std::string requestBytes(const std::string& target, const std::string& host)
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
           "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
}

// Records the work events of a client as "B<max>", "W<count>" and "E", checking sender and mode.
class WorkRecorder
{
public:
    explicit WorkRecorder(net::TIdHTTP& http)
    {
        http.OnWorkBegin = [this, &http](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t max) {
            check(http, sender, mode);
            m_events += "B" + std::to_string(max) + " ";
        };
        http.OnWork = [this, &http](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t count) {
            check(http, sender, mode);
            m_events += "W" + std::to_string(count) + " ";
        };
        http.OnWorkEnd = [this, &http](net::TIdHTTP& sender, net::TWorkMode mode) {
            check(http, sender, mode);
            m_events += "E ";
        };
    }
    const std::string& events() const
    {
        return m_events;
    }

private:
    static void check(net::TIdHTTP& http, net::TIdHTTP& sender, net::TWorkMode mode)
    {
        EXPECT_EQ(&sender, &http);
        EXPECT_EQ(mode, net::TWorkMode::wmRead);
    }
    std::string m_events;
};

} // namespace kestrun::test
