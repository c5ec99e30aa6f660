# Model file readers: neural amp model files and knob captures (into the runner), AIDA-X and Proteus models
# with their own native-rate players. JUCE-free; included from this folder's CMakeLists.txt.
add_library(vantrel_readers STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AidaModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NamReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NativeRateModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProteusModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReaderSupport.cpp)
target_link_libraries(vantrel_readers
    PUBLIC vantrel_runner vantrel_knobs vantrel_resampling neural_nam neural_keras vantrel_engine_core
           nlohmann_json::nlohmann_json neural_audio)
