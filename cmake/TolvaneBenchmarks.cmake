# Google Benchmark programs; speed is measured here, never in tests.
#
#   tolvane_add_benchmark(<target> SOURCES <files...> [LIBS <libs...>] [JUCE])
#
# JUCE: the program runs inside JUCE's message manager (bench/JuceBenchMain.cpp), for code that needs it.

find_package(benchmark REQUIRED)

function(tolvane_add_benchmark target)
    cmake_parse_arguments(ARG "JUCE" "" "SOURCES;LIBS" ${ARGN})
    if(ARG_JUCE)
        add_executable(${target} ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/bench/JuceBenchMain.cpp")
        target_link_libraries(${target} PRIVATE ${ARG_LIBS} juce_shared tolvane_bench_support benchmark::benchmark)
    else()
        add_executable(${target} ${ARG_SOURCES})
        target_link_libraries(${target} PRIVATE ${ARG_LIBS} tolvane_bench_support benchmark::benchmark_main)
    endif()
endfunction()
