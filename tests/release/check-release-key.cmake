# The configure step's check of KESTRUN_RELEASE_KEY: each value configured on its own, as cmake -DKESTRUN_RELEASE_KEY=
# would pass it. Run with cmake -DSOURCE_DIR=<project> -P check-release-key.cmake; fails on the first wrong outcome.
cmake_minimum_required(VERSION 3.25)
set(accepted
    ""
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"
    "D75A980182B10AB7D54BFED3C964073A0EE172F3DAA62325AF021A68F707511A")
set(refused
    "abc"
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511"
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a0"
    "z75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"
    " d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffff0000000080"
    "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")
set(script ${CMAKE_CURRENT_BINARY_DIR}/check-one-release-key.cmake)
foreach (outcome accepted refused)
    foreach (key IN LISTS ${outcome})
        file(WRITE ${script} "cmake_minimum_required(VERSION 3.25)\ninclude(${SOURCE_DIR}/cmake/ReleaseKey.cmake)\n"
            "kestrun_check_release_key(\"${key}\" out)\nmessage(\"KEY=\${out}\")\n")
        execute_process(COMMAND ${CMAKE_COMMAND} -P ${script} RESULT_VARIABLE result OUTPUT_VARIABLE out
            ERROR_VARIABLE err)
        string(TOLOWER "${key}" lower)
        if (outcome STREQUAL "accepted" AND (NOT result EQUAL 0 OR NOT err MATCHES "KEY=${lower}\n"))
            message(FATAL_ERROR "'${key}' was not taken as '${lower}': ${err}")
        elseif (outcome STREQUAL "refused" AND (result EQUAL 0 OR NOT err MATCHES "KESTRUN_RELEASE_KEY"))
            message(FATAL_ERROR "'${key}' was not refused: ${err}")
        endif ()
    endforeach ()
endforeach ()
file(REMOVE ${script})
message(STATUS "KESTRUN_RELEASE_KEY: 3 values taken, 8 refused")
