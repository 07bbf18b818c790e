// The "Range" and "If-Range" of one request, cleared when it is over
#pragma once

#include "core/net/TIdHTTP.h"

#include <string>
#include <utility>

namespace kestrun::net {

// Sets the client's "Range" and "If-Range" for one request and clears them afterwards, so that no other request
// carries them; an empty value sends no such header.
class RangeHeaders
{
public:
    RangeHeaders(TIdHTTP& http, std::string range, std::string ifRange) : m_http(http)
    {
        m_http.Request.Range = std::move(range);
        m_http.Request.IfRange = std::move(ifRange);
    }
    ~RangeHeaders()
    {
        m_http.Request.Range.clear();
        m_http.Request.IfRange.clear();
    }
    RangeHeaders(const RangeHeaders&) = delete;
    RangeHeaders& operator=(const RangeHeaders&) = delete;

private:
    TIdHTTP& m_http;
};

} // namespace kestrun::net
