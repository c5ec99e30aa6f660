# GoogleTest suites, registered with CTest.
#
#   tolvane_add_gtest(<target> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>] [CORE] [SANITIZE])
#
# CORE marks a suite that needs no JUCE: it links the plain test main. Other suites run inside a JUCE
# GUI initialiser and are skipped in a core-only build. The sanitizer builds make their suites through the
# target `sanitized_suites`: the AddressSanitizer build makes every CORE suite; the ThreadSanitizer build
# only those marked SANITIZE (with CORE: threads meeting on shared state).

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
    if(TOLVANE_SANITIZER STREQUAL "thread" AND NOT ARG_SANITIZE)
        return()
    endif()
    if(TOLVANE_SANITIZER AND NOT ARG_CORE)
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
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${target}_TESTS
        TEST_PREFIX "${target}."
        NO_PRETTY_VALUES
        PROPERTIES TIMEOUT 600)
    # gtest_discover_tests keeps only the first of several labels, so the labels are set by a file that
    # CTest reads after the discovered tests.
    set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${label_file}"
        "foreach(test_name IN LISTS ${target}_TESTS)\n"
        "  set_tests_properties(\"\${test_name}\" PROPERTIES LABELS \"${labels}\")\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
endfunction()
