tolvane_add_gtest(vantrel_alignment_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlignmentJobsTest.cpp
    LIBS vantrel_processor
    LABELS unit audio)
