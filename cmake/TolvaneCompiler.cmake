# Compiler settings shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # Paths relative to the source tree so that a fresh clone in another folder hits the cache.
    set(CMAKE_C_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_SLOPPINESS=time_macros
        CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

# AVX2 and FMA: every x86 CPU of the last decade. Never -march=native (GCC 12 halves Eigen's speed with it here).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    add_compile_options(-march=x86-64-v3)
endif()

set(CMAKE_CXX_FLAGS_RELEASE "-O3 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O3 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g -DNDEBUG")

# Warnings for our own code; JUCE's headers come in as SYSTEM includes and stay quiet.
set(TOLVANE_WARNINGS -Wall -Wextra -Wno-unused-parameter)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${TOLVANE_WARNINGS}>")

if(TOLVANE_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(TOLVANE_SANITIZER STREQUAL "address")
    # AddressSanitizer with UndefinedBehaviorSanitizer; the first report of either ends the program. -O1, as the
    # sanitizers' authors advise: at -O2 the instrumented engine kernels take many minutes to compile.
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g -DNDEBUG")
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g -DNDEBUG")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(TOLVANE_SANITIZER)
    message(FATAL_ERROR "Unknown TOLVANE_SANITIZER '${TOLVANE_SANITIZER}'")
endif()

# The fuzzing build: every file carries libFuzzer's coverage hooks and both sanitizers; the fuzz programs add
# the fuzzer's own main (fuzz/CMakeLists.txt).
if(TOLVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TOLVANE_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    if(TOLVANE_SANITIZER)
        message(FATAL_ERROR "TOLVANE_FUZZ brings its own sanitizers: leave TOLVANE_SANITIZER empty")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    # The engines' generic 16-float helpers compile with clang only where AVX-512 is enabled, so the fuzz build
    # targets AVX-512 CPUs (scripts/fuzz checks the machine has it); the run-time switch still picks the paths.
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
        add_compile_options(-march=x86-64-v4)
    endif()
    # GCC's vector permute, which the register kernels use, for clang.
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/fuzz/ClangCompat.h>")
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
