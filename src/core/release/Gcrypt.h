// libgcrypt's start-up, shared by the release module's hash and signature code
#pragma once

#include <string_view>

namespace kestrun::release {

// Initialises libgcrypt once per process (no secure memory: nothing here needs it locked in memory). Throws
// std::runtime_error "libgcrypt: version mismatch" when the library is older than the one built against.
void initialiseGcrypt();

// Throws std::runtime_error "libgcrypt: <what>: <libgcrypt's text>" when error is set.
void checkGcrypt(unsigned error, std::string_view what);

} // namespace kestrun::release
