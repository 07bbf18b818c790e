// The proxy login dialog of the Win32 window: user name and masked password for a proxy that asks for them
#pragma once

#include "wizard/FormView.h"

#include <optional>
#include <windows.h>

namespace kestrun::win32 {

// The ids of the dialog's fields, for tests that fill them with window messages.
constexpr int kProxyUserId = 301;
constexpr int kProxyPasswordId = 302;
constexpr int kProxyRefusedId = 303;

// A small modal dialog owned by owner, in the wizard's style (white, Tahoma, 96-dpi design scaled for the owner's
// monitor): what the proxy asks (and, after a refusal, in red that the last login was not right), the user name
// (filled with the last one given), the password masked, OK (Enter) and Annuleer (Escape, the close box). nullopt
// when the user cancelled. Texts are looked up in Dutch; the password's text is wiped from the dialog.
std::optional<wizard::ProxyCredentials> AskProxyLogin(HWND owner, const wizard::ProxyLoginQuestion& question);

} // namespace kestrun::win32
