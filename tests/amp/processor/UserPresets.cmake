tolvane_add_gtest(vantrel_presets_processor_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/UserPresetsTest.cpp
    LIBS vantrel_processor
    LABELS unit)
