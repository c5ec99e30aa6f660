# GoogleTest suites, registered with CTest.
#
#   tolvane_add_gtest(<target> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>] [CORE] [SANITIZE])
#
# CORE marks a suite that needs no JUCE: it links the plain test main. Other suites run inside a JUCE
# GUI initialiser and are skipped in a core-only build. SANITIZE (with CORE) marks a suite that also
# runs in the sanitizer build (threads meeting on shared state): the sanitizer build makes only those,
# through the target `sanitized_suites`.

find_package(GTest REQUIRED)
include(GoogleTest)

if(TOLVANE_SANITIZER)
    add_custom_target(sanitized_suites)
endif()


function(tolvane_add_gtest target)
    cmake_parse_arguments(ARG "CORE;SANITIZE" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(TOLVANE_CORE_ONLY AND NOT ARG_CORE)
        return()
    endif()
    if(TOLVANE_SANITIZER AND NOT ARG_SANITIZE)
        return()
    endif()
    add_executable(${target} ${ARG_SOURCES})
    if(TOLVANE_SANITIZER)
        add_dependencies(sanitized_suites ${target})
    endif()
    if(ARG_CORE)
        target_link_libraries(${target} PRIVATE tolvane_test_main_core tolvane_test_support_core)
    else()
        target_link_libraries(${target} PRIVATE tolvane_test_main tolvane_test_support_core juce_shared)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest)
    set(labels ${ARG_LABELS})
    if(TOLVANE_SANITIZER)
        list(APPEND labels ${TOLVANE_SANITIZER})
    endif()
    # A list inside PROPERTIES must keep its semicolons, or only the first label survives.
    string(REPLACE ";" "\\;" labels "${labels}")
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${labels}" TIMEOUT 600)
endfunction()
