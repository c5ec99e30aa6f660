# Tests of the native-rate resampling (library vantrel_resampling); included from this folder's CMakeLists.txt.
tolvane_add_gtest(vantrel_resampling_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AntiAliasFirTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StreamResamplerTest.cpp
    LIBS vantrel_resampling
    LABELS unit audio CORE SANITIZE)
