# Tests of the knob functions (library vantrel_knobs) and the neural amp model runner (library vantrel_runner);
# included from this folder's CMakeLists.txt.
tolvane_add_gtest(vantrel_knobs_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KnobsTest.cpp
    LIBS vantrel_knobs
    LABELS unit
    CORE)

tolvane_add_gtest(vantrel_runner_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/VantrelNamTest.cpp
    LIBS vantrel_runner neural_audio
    LABELS unit audio
    CORE)
