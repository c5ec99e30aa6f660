# Tests of model loading and loudness (library vantrel_loading); included from this folder's CMakeLists.txt.
# SANITIZE: threads meet on the process-wide loudness memory.
tolvane_add_gtest(vantrel_loading_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/LoudnessTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ModelLoadingTest.cpp
    LIBS vantrel_loading
    LABELS unit audio
    CORE SANITIZE)
