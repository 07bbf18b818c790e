# The release key built into the wizard (KESTRUN_RELEASE_KEY), and a test key pair for the tests and benchmarks
include_guard(GLOBAL)

# Fails the configure step unless value is empty or 64 hex digits spelling a usable Ed25519 public key; sets out_var
# to the key in lower case.
function(kestrun_check_release_key value out_var)
    string(TOLOWER "${value}" key)
    if (key STREQUAL "")
        set(${out_var} "" PARENT_SCOPE)
        return()
    endif ()
    string(LENGTH "${key}" length)
    if (NOT length EQUAL 64 OR NOT key MATCHES "^[0-9a-f]+$")
        message(FATAL_ERROR "KESTRUN_RELEASE_KEY must be empty or 64 hex digits (an Ed25519 public key from "
                            "kestrun-release keygen), not '${value}'")
    endif ()
    # y, little-endian below the sign bit: top 31 bits clear, or not below the prime 2^255 - 19 (see Ed25519.h)
    string(SUBSTRING "${key}" 56 6 top)
    string(SUBSTRING "${key}" 62 2 last)
    string(SUBSTRING "${key}" 0 2 first)
    string(SUBSTRING "${key}" 2 60 middle)
    if ((top STREQUAL "000000" AND last MATCHES "^[08]0$") OR
        (middle MATCHES "^f+$" AND last MATCHES "^[7f]f$" AND first STRGREATER_EQUAL "ed"))
        message(FATAL_ERROR "KESTRUN_RELEASE_KEY '${value}' is no usable Ed25519 public key")
    endif ()
    set(${out_var} "${key}" PARENT_SCOPE)
endfunction()

# Makes (once per build folder, with openssl) the test key pair and the OBJECT library kestrun_release_test_key:
# a program that links it has the test key built in instead of KESTRUN_RELEASE_KEY. Sets KESTRUN_TEST_RELEASE_KEY
# (the public key) and KESTRUN_TEST_RELEASE_SECRET (the secret key file) in the caller's scope.
function(kestrun_test_release_key)
    set(dir ${CMAKE_BINARY_DIR}/test-release-key)
    if (NOT EXISTS ${dir}/public.hex)
        find_program(KESTRUN_OPENSSL openssl REQUIRED)
        file(MAKE_DIRECTORY ${dir})
        execute_process(COMMAND ${KESTRUN_OPENSSL} genpkey -algorithm ED25519 -out ${dir}/key.pem
            COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND ${KESTRUN_OPENSSL} pkey -in ${dir}/key.pem -noout -text
            OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
        file(REMOVE ${dir}/key.pem)
        if (NOT text MATCHES "priv:([0-9a-f: \n]+)pub:([0-9a-f: \n]+)")
            message(FATAL_ERROR "openssl did not print an Ed25519 key pair: ${text}")
        endif ()
        set(secret "${CMAKE_MATCH_1}")
        set(public "${CMAKE_MATCH_2}")
        string(REGEX REPLACE "[: \n]" "" secret "${secret}")
        string(REGEX REPLACE "[: \n]" "" public "${public}")
        string(LENGTH "${secret}${public}" length)
        if (NOT length EQUAL 128)
            message(FATAL_ERROR "openssl did not print an Ed25519 key pair: ${text}")
        endif ()
        file(WRITE ${dir}/secret.key "kestrun-release secret key 1\n${secret}\n")
        file(CHMOD ${dir}/secret.key PERMISSIONS OWNER_READ OWNER_WRITE)
        file(WRITE ${dir}/public.hex "${public}")
    endif ()
    file(READ ${dir}/public.hex public)
    kestrun_check_release_key("${public}" public)
    if (NOT TARGET kestrun_release_test_key)
        set(KESTRUN_RELEASE_KEY "${public}")
        configure_file(${PROJECT_SOURCE_DIR}/src/core/common/BuildSettings.h.in
            ${dir}/generated/core/common/BuildSettings.h @ONLY)
        add_library(kestrun_release_test_key OBJECT ${PROJECT_SOURCE_DIR}/src/core/common/ReleaseKey.cpp)
        target_include_directories(kestrun_release_test_key PRIVATE ${dir}/generated ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(kestrun_release_test_key PRIVATE kestrun_common_cfg)
    endif ()
    set(KESTRUN_TEST_RELEASE_KEY "${public}" PARENT_SCOPE)
    set(KESTRUN_TEST_RELEASE_SECRET "${dir}/secret.key" PARENT_SCOPE)
endfunction()
