// TLS failures as the wizard reports them, the same on every system
#include "core/net/TlsStream.h"

#include "core/common/Format.h"
#include "core/i18n/Translate.h"

namespace kestrun::net {

namespace {

std::string_view failureText(TlsFailure failure)
{
    switch (failure) {
    case TlsFailure::Untrusted:
        return "The certificate of %s is not from a trusted authority.";
    case TlsFailure::Expired:
        return "The certificate of %s has expired or is not yet valid.";
    case TlsFailure::NameMismatch:
        return "The certificate of %s is issued for another host name.";
    case TlsFailure::PlainHttp:
        return "The server %s answered without TLS (plain HTTP).";
    case TlsFailure::Failed:
        break;
    }
    return "The secure connection (TLS) to %s failed.";
}

} // namespace

EIdTLSError tlsError(TlsFailure failure, const std::string& host)
{
    return EIdTLSError(formatString(Translate(failureText(failure)), host));
}

bool looksLikePlainHttp(std::string_view firstBytes)
{
    // a TLS record starts with its content type (20 to 24), never with a letter
    return firstBytes.starts_with("HTTP/");
}

} // namespace kestrun::net
