# libgcrypt for the archive's AES and the release checks: the INTERFACE target kestrun_gcrypt
include_guard(GLOBAL)
find_path(KESTRUN_GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
add_library(kestrun_gcrypt INTERFACE)
target_include_directories(kestrun_gcrypt INTERFACE ${KESTRUN_GCRYPT_INCLUDE_DIR})
# the Windows program is one file with no DLL beside it: static libraries there
if (WIN32)
    find_library(KESTRUN_GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
    find_library(KESTRUN_GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
    target_link_libraries(kestrun_gcrypt INTERFACE ${KESTRUN_GCRYPT_LIBRARY} ${KESTRUN_GPG_ERROR_LIBRARY} ws2_32)
else ()
    find_library(KESTRUN_GCRYPT_LIBRARY NAMES gcrypt REQUIRED)
    target_link_libraries(kestrun_gcrypt INTERFACE ${KESTRUN_GCRYPT_LIBRARY})
endif ()
