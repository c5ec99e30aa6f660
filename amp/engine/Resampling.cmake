# Native-rate resampling for the neural models: the stream resampler, its anti-alias filter and the
# process-wide latency cache. JUCE-free; included from this folder's CMakeLists.txt.
add_library(vantrel_resampling STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AntiAliasFir.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StreamResampler.cpp)
target_link_libraries(vantrel_resampling PUBLIC neural_resample PRIVATE Threads::Threads)
