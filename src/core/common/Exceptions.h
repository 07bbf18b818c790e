// The wizard's error classes: Exception, the general error class carrying a message, and its descendants
#pragma once

#include <exception>
#include <string>

namespace kestrun {

// The general error class. Every failure the wizard reports to the user is one of these; the work steps
// catch this class only and show message() unchanged.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message);
    const std::string& message() const noexcept;
    const char* what() const noexcept override;

private:
    std::string m_message;
};

// The user stopped the running work (Cancel confirmed, or the window closed during a step). It ends the work like
// a failure, but it is never shown: "Operation aborted".
class EAbort : public Exception
{
public:
    EAbort();
};

// A local file could not be created: "Cannot create file %s".
class EFCreateError : public Exception
{
public:
    using Exception::Exception;
};

// Base of the HTTP client's errors.
class EIdException : public Exception
{
public:
    using Exception::Exception;
};

// The server answered with a status the client does not accept; the message is the status line as received.
class EIdHTTPProtocolException : public EIdException
{
public:
    EIdHTTPProtocolException(int errorCode, std::string statusLine);
    int errorCode() const noexcept;

private:
    int m_errorCode;
};

// A socket call failed: "Socket Error # %d\r\n%s" with the Windows socket error number.
class EIdSocketError : public EIdException
{
public:
    EIdSocketError(int lastError, std::string message);
    int lastError() const noexcept;

private:
    int m_lastError;
};

// The peer closed the connection before it sent anything: "Connection Closed Gracefully.".
class EIdConnClosedGracefully : public EIdException
{
public:
    using EIdException::EIdException;
};

// A status or header line longer than the client's limit: "Max line length exceeded.".
class EIdReadLnMaxLineLengthExceeded : public EIdException
{
public:
    using EIdException::EIdException;
};

// A secure (TLS) connection could not be set up: the handshake failed, the server's certificate is not trusted,
// not valid now or not for the host, or the server did not speak TLS. The message names the host.
class EIdTLSError : public EIdException
{
public:
    using EIdException::EIdException;
};

// Reading a registry value failed: "Invalid data type for '%s'" or "Failed to get data for '%s'".
class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

// The shell's link object could not be created or lacks an interface.
class EOleError : public Exception
{
public:
    using Exception::Exception;
};

} // namespace kestrun
