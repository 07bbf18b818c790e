# Settings every target of the project shares: language level, warnings, sanitizers
add_library(kestrun_common_cfg INTERFACE)
target_compile_features(kestrun_common_cfg INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

target_compile_options(kestrun_common_cfg INTERFACE
    -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -pedantic
    $<$<BOOL:${KESTRUN_WERROR}>:-Werror>)

if (WIN32)
    target_compile_definitions(kestrun_common_cfg INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
    # the Windows program ships as one file within a size budget: every function and datum in a section of its own,
    # so that its link (--gc-sections) keeps only what is reached
    target_compile_options(kestrun_common_cfg INTERFACE
        "$<$<CONFIG:Release,MinSizeRel>:-ffunction-sections;-fdata-sections>")
endif ()

if (KESTRUN_SANITIZE)
    set(_kestrun_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(kestrun_common_cfg INTERFACE ${_kestrun_san})
    target_link_options(kestrun_common_cfg INTERFACE -fsanitize=address,undefined)
endif ()

if (KESTRUN_FUZZ)
    # the libraries under test carry libFuzzer's coverage too, so that it can steer by their branches
    target_compile_options(kestrun_common_cfg INTERFACE -fsanitize=fuzzer-no-link)
endif ()

# Adds a core library made of the given sources, with the project's settings and src/ on its include path.
function(kestrun_add_core_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC kestrun_common_cfg)
endfunction()
