# The user presets file: a store the processor owns and the face edits. Its own library, so the store builds
# and is tested without the processor.
add_library(vantrel_presets STATIC
    ${CMAKE_CURRENT_LIST_DIR}/PresetStore.cpp)
target_link_libraries(vantrel_presets PUBLIC vantrel_library tolvane_framework juce_shared)
