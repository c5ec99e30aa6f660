# Google Benchmark programs; speed is measured here, never in tests.
#
#   tolvane_add_benchmark(<target> SOURCES <files...> [LIBS <libs...>])

find_package(benchmark REQUIRED)

function(tolvane_add_benchmark target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} tolvane_bench_support benchmark::benchmark_main)
endfunction()
