# Knob captures: the knobs' keys, their saved text and their place on the face. Plain functions without the
# neural engines, for the readers, the processor and the face alike. Included from this folder's CMakeLists.txt.
add_library(vantrel_knobs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Knobs.cpp)

# The neural amp model runner: a NAM-format network (or impulse response) as an amp model, at its own rate
# through the stream resampler, with knob channels, offset removal and quality steps. JUCE-free.
add_library(vantrel_runner STATIC
    ${CMAKE_CURRENT_LIST_DIR}/VantrelNam.cpp)
target_link_libraries(vantrel_runner PUBLIC vantrel_engine_core vantrel_resampling neural_nam)
