// The wizard's error classes
#include "core/common/Exceptions.h"

#include <utility>

namespace kestrun {

Exception::Exception(std::string message) : m_message(std::move(message))
{
}

const std::string& Exception::message() const noexcept
{
    return m_message;
}

const char* Exception::what() const noexcept
{
    return m_message.c_str();
}

EAbort::EAbort() : Exception("Operation aborted")
{
}

EIdHTTPProtocolException::EIdHTTPProtocolException(int errorCode, std::string statusLine)
    : EIdException(std::move(statusLine)), m_errorCode(errorCode)
{
}

int EIdHTTPProtocolException::errorCode() const noexcept
{
    return m_errorCode;
}

EIdSocketError::EIdSocketError(int lastError, std::string message)
    : EIdException(std::move(message)), m_lastError(lastError)
{
}

int EIdSocketError::lastError() const noexcept
{
    return m_lastError;
}

} // namespace kestrun
