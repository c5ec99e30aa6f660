# Tests of the model file readers (library vantrel_readers), also through the loading entry point; included from
# this folder's CMakeLists.txt. The fixtures are made by the tests themselves (ReaderFixtures.h); the shared
# reference models are used when present.
tolvane_add_gtest(vantrel_readers_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/AidaModelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/NamReaderTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ProteusModelTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ReaderFuzzTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ReaderReferenceTest.cpp
    LIBS vantrel_readers vantrel_loading neural_audio
    LABELS unit audio
    CORE)
