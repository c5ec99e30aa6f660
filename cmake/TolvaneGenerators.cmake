# Programs that make committed resources (pictures, tables) bit for bit the same on every build.
#
#   tolvane_add_generator(<program> SOURCES <files...> [LIBS <libs...>] INTO <folder> REGENERATE <target>
#                         TEST <test name>)
#
# builds <program> (without fused multiply-adds, so every build computes the same values), adds the target
# <target> that runs "<program> --write <folder>" to rewrite the committed files, and the unit test <test name>
# that runs "<program> --check <folder>" to prove the committed files are exactly what the program makes.
function(tolvane_add_generator program)
    cmake_parse_arguments(ARG "" "INTO;REGENERATE;TEST" "SOURCES;LIBS" ${ARGN})
    add_executable(${program} ${ARG_SOURCES})
    target_link_libraries(${program} PRIVATE ${ARG_LIBS})
    target_compile_options(${program} PRIVATE -ffp-contract=off)

    file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${ARG_INTO}")
    add_custom_target(${ARG_REGENERATE}
        COMMAND ${program} --write "${ARG_INTO}"
        COMMENT "Making ${shown} with ${program}"
        VERBATIM)

    if(TOLVANE_BUILD_TESTS)
        add_test(NAME ${ARG_TEST} COMMAND ${program} --check "${ARG_INTO}")
        set_tests_properties(${ARG_TEST} PROPERTIES LABELS "unit")
    endif()
endfunction()
