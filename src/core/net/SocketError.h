// Socket failures as the wizard reports them: Windows socket error numbers with their short English texts
#pragma once

#include "core/common/Exceptions.h"

#include <string_view>

namespace kestrun::net {

// The English description of a Windows socket error number; empty for a number without one.
std::string_view socketErrorText(int number);

// EIdSocketError with the message "Socket Error # %d\r\n%s", both texts passed through Translate.
EIdSocketError socketError(int number);

// EIdConnClosedGracefully with "Connection Closed Gracefully.".
EIdConnClosedGracefully connClosedGracefully();

} // namespace kestrun::net
