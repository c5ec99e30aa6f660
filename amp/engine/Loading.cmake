# Model loading: the one entry point that turns a file into a model (extension dispatch, JSON sniffing, WAV
# cabinets), the table of readers it hands files to, and the loudness measurement with its process-wide
# memory and fixed reference signal. JUCE-free; included from this folder's CMakeLists.txt.
add_library(vantrel_loading STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Loudness.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoudnessReference.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelLoading.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelReaders.cpp)
target_link_libraries(vantrel_loading
    PUBLIC vantrel_engine_core nlohmann_json::nlohmann_json neural_ir
    PRIVATE neural_audio vantrel_readers Threads::Threads)
