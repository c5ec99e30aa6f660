tolvane_add_gtest(vantrel_presets_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PresetStoreTest.cpp
    LIBS vantrel_presets
    LABELS unit)
