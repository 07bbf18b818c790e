// libgcrypt's start-up, shared by the release module's hash and signature code
#include "core/release/Gcrypt.h"

#include <gcrypt.h>
#include <mutex>
#include <stdexcept>
#include <string>

namespace kestrun::release {

void initialiseGcrypt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // a second initialisation (the archive module's) finds the library already finished and changes nothing
        if (!gcry_check_version(GCRYPT_VERSION))
            throw std::runtime_error("libgcrypt: version mismatch");
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    });
}

void checkGcrypt(unsigned error, std::string_view what)
{
    if (error)
        throw std::runtime_error("libgcrypt: " + std::string(what) + ": " + gcry_strerror(error));
}

} // namespace kestrun::release
