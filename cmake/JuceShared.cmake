# JUCE's modules compiled once, into one static library that every program, test and library links.
#
# JUCE module targets are INTERFACE libraries that carry their .cpp files, so linking them into each
# program would compile the whole framework once per program. juce_shared links them PRIVATE (their
# sources compile only here) and re-exports what users need: the include folders (as SYSTEM, which also
# keeps JUCE's warnings out of ours), the compile definitions and the system libraries.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOLVANE_AUDIO_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

set(TOLVANE_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_cryptography
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_basics
    juce_audio_devices
    juce_audio_formats
    juce_audio_processors
    juce_audio_utils
    juce_dsp
)

# Settings that must agree in every file that includes JUCE.
set(TOLVANE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_LOG_ASSERTIONS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # Debian's JUCE leaves its bundled codec sources out; the system libraries are linked below.
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    # Players on Linux run JACK (or PipeWire's JACK server) as well as plain ALSA. JUCE needs only the
    # headers to build this; it opens libjack at run time, so a machine without JACK still starts.
    JUCE_ALSA=1
    JUCE_JACK=1
)

add_library(juce_shared STATIC)
target_sources(juce_shared PRIVATE "${CMAKE_CURRENT_LIST_DIR}/JackClientName.cpp")
set_target_properties(juce_shared PROPERTIES POSITION_INDEPENDENT_CODE ON)

foreach(module ${TOLVANE_JUCE_MODULES})
    target_link_libraries(juce_shared PRIVATE juce::${module})
    get_target_property(module_includes juce::${module} INTERFACE_INCLUDE_DIRECTORIES)
    if(module_includes)
        target_include_directories(juce_shared SYSTEM PUBLIC ${module_includes})
    endif()
    get_target_property(module_definitions juce::${module} INTERFACE_COMPILE_DEFINITIONS)
    if(module_definitions)
        # Plug-in format switches belong to each program's own wrapper, not to the shared library.
        list(FILTER module_definitions EXCLUDE REGEX "^JucePlugin_")
        target_compile_definitions(juce_shared PUBLIC ${module_definitions})
    endif()
endforeach()

target_compile_definitions(juce_shared PUBLIC
    ${TOLVANE_JUCE_DEFINITIONS}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

target_link_libraries(juce_shared
    PUBLIC
        PkgConfig::TOLVANE_AUDIO_CODECS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        Threads::Threads
        ${CMAKE_DL_LIBS})

# Our own code keeps its warnings; JUCE's sources compile quietly.
target_compile_options(juce_shared PRIVATE -w)

# JUCE's JACK code names its client JucePlugin_Name, which does not exist in a library shared by every program (it
# would fall back to "JUCEJack"): it asks the running program instead (cmake/include/JackClientName.h).
target_compile_definitions(juce_shared PRIVATE "JUCE_JACK_CLIENT_NAME=::tolvane::jackClientName()")
target_compile_options(juce_shared PRIVATE -include "${CMAKE_CURRENT_LIST_DIR}/include/JackClientName.h")
# Every port of a program's JACK client counts as an active channel, connected or not: JUCE's device changes its
# channel set under a running callback when a connection changes (cmake/include/JackPortsActive.h).
target_compile_options(juce_shared PRIVATE "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/include/JackPortsActive.h")
target_include_directories(juce_shared SYSTEM PUBLIC "${CMAKE_CURRENT_LIST_DIR}/include")

# A program that uses JUCE's stand-alone wrapper: only the wrapper's own sources compile per program.
#   tolvane_add_standalone(<target> PRODUCT_NAME <name> SOURCES <files...> LIBS <libs...>)
function(tolvane_add_standalone target)
    cmake_parse_arguments(ARG "" "PRODUCT_NAME;COMPANY_NAME;PLUGIN_CODE;VERSION" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_COMPANY_NAME)
        set(ARG_COMPANY_NAME "Tolvane")
    endif()
    if(NOT ARG_PLUGIN_CODE)
        string(SUBSTRING "${ARG_PRODUCT_NAME}" 0 4 ARG_PLUGIN_CODE)
    endif()
    if(NOT ARG_VERSION)
        set(ARG_VERSION "${PROJECT_VERSION}")
    endif()
    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "${ARG_COMPANY_NAME}"
        PLUGIN_MANUFACTURER_CODE Tolv
        PLUGIN_CODE "${ARG_PLUGIN_CODE}"
        VERSION "${ARG_VERSION}"
        FORMATS Standalone
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        COPY_PLUGIN_AFTER_BUILD FALSE)
    # Every program runs our application object around JUCE's window (apps/common/StandaloneApp.cpp).
    target_sources(${target} PRIVATE ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/apps/common/StandaloneApp.cpp")
    target_compile_definitions(${target} PUBLIC
        JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    target_link_libraries(${target} PRIVATE juce_shared tolvane_framework ${ARG_LIBS})
endfunction()

# The smoke test of a stand-alone program: alive after 2 s under the test display, exit 0 on SIGINT; exit 1 with a
# message where there is no display.
function(tolvane_add_smoke_test target)
    if(TOLVANE_BUILD_TESTS)
        add_test(NAME smoke.${target}
            COMMAND "${PROJECT_SOURCE_DIR}/tests/smoke/standalone-smoke.sh" $<TARGET_FILE:${target}_Standalone>)
        set_tests_properties(smoke.${target} PROPERTIES LABELS "ui;smoke" TIMEOUT 60)
    endif()
endfunction()

# The snapshot hook of a stand-alone program with a drawn face: started with TOLVANE_SNAPSHOT_DIR, it writes
# "<name>.png" of the given size (twice the face) by itself and ends with exit 0.
#   tolvane_add_snapshot_test(<target> NAME <name> WIDTH <w> HEIGHT <h> [ENVIRONMENT <VAR=value>...])
# ENVIRONMENT sets more variables for the program (a face's other start-up hooks).
function(tolvane_add_snapshot_test target)
    cmake_parse_arguments(ARG "" "NAME;WIDTH;HEIGHT" "ENVIRONMENT" ${ARGN})
    if(TOLVANE_BUILD_TESTS)
        add_test(NAME snapshot.${target}
            COMMAND "${PROJECT_SOURCE_DIR}/tests/smoke/standalone-snapshot.sh" $<TARGET_FILE:${target}_Standalone>
                    ${ARG_NAME} ${ARG_WIDTH} ${ARG_HEIGHT})
        set_tests_properties(snapshot.${target} PROPERTIES LABELS "ui;smoke" TIMEOUT 60)
        if(ARG_ENVIRONMENT)
            set_tests_properties(snapshot.${target} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
        endif()
    endif()
endfunction()

# The crafted-files smoke test of a stand-alone program: started in a home full of deep, sparse and pipe files
# (tests/smoke/crafted-files-smoke.sh), it keeps its window and quits cleanly.
function(tolvane_add_crafted_files_test target)
    if(TOLVANE_BUILD_TESTS)
        add_test(NAME smoke.crafted.${target}
            COMMAND "${PROJECT_SOURCE_DIR}/tests/smoke/crafted-files-smoke.sh" $<TARGET_FILE:${target}_Standalone>)
        set_tests_properties(smoke.crafted.${target} PROPERTIES LABELS "ui;smoke" TIMEOUT 120)
    endif()
endfunction()
