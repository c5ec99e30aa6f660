# One call per single-effect pedal, from its folder plugins/<product>/:
#
#   tolvane_add_pedal(<Name> ENGINE <files...> PLUGIN <files...> FACE <files...>
#                     [ENGINE_LIBS <libs...>] [PLUGIN_LIBS <libs...>] [VERSION <x.y.z>]
#                     [FACE_SIZE <width> <height>] [PRODUCT_NAME <text>] [PLUGIN_CODE <four characters>]
#                     [SNAPSHOT_ENVIRONMENT <VAR=value>...] [JACK_ENVIRONMENT <VAR=value>...] [OWN_SOUND])
#
# makes
#   <name>_engine   the engine (JUCE-free: it is built in the core-only builds too, so its CORE suites run
#                   under ThreadSanitizer and AddressSanitizer + UndefinedBehaviorSanitizer)
#   <name>_plugin   the parameter table and the processor (`<name>::<Name>AudioProcessor` in PluginProcessor.h)
#   <name>_face     the face (PluginEditor; `<name>::Face` names its class), on the processor
#   <name>          both, for programs and tests
#   <Name>_Standalone, its smoke test and its snapshot test (the face written at twice FACE_SIZE, default
#                   380 x 752), and registers the pedal with tools/pedal-render.
# FACE_SIZE is the face's one statement of its size: the face's sources see it as TOLVANE_FACE_WIDTH and
# TOLVANE_FACE_HEIGHT.
# OWN_SOUND: the pedal sounds without any input (its JACK first-start check then asks a muted input only to be
# well below the live one, not silence).
# JACK_ENVIRONMENT is what the JACK first-start check (smoke.jack.<Name>) starts the program with, for a pedal
# whose default sound does not answer a held sine (its check measures the output while one plays).
# The version (default: the project's) reaches the processor as TOLVANE_PEDAL_VERSION and the program's
# JUCE version. PRODUCT_NAME (default: <Name>) names the program, its window and its JACK client; PLUGIN_CODE
# (default: the product name's first four characters) is its plug-in code, for names that share a beginning.

function(tolvane_add_pedal name)
    cmake_parse_arguments(ARG "OWN_SOUND" "VERSION;PRODUCT_NAME;PLUGIN_CODE" "ENGINE;PLUGIN;FACE;ENGINE_LIBS;PLUGIN_LIBS;FACE_SIZE;SNAPSHOT_ENVIRONMENT;JACK_ENVIRONMENT" ${ARGN})
    string(TOLOWER "${name}" lower)
    if(NOT ARG_VERSION)
        set(ARG_VERSION "${PROJECT_VERSION}")
    endif()
    if(NOT ARG_PRODUCT_NAME)
        set(ARG_PRODUCT_NAME "${name}")
    endif()
    if(NOT ARG_FACE_SIZE)
        set(ARG_FACE_SIZE 380 752)
    endif()

    add_library(${lower}_engine STATIC ${ARG_ENGINE})
    # Every engine is built on the DSP layer (its biquad, smoother, blocks and the engine concept).
    target_link_libraries(${lower}_engine PUBLIC tolvane_dsp ${ARG_ENGINE_LIBS})
    if(TOLVANE_CORE_ONLY)
        return()
    endif()

    add_library(${lower}_plugin STATIC ${ARG_PLUGIN})
    target_link_libraries(${lower}_plugin PUBLIC ${lower}_engine tolvane_pedal juce_shared)
    if(ARG_PLUGIN_LIBS)
        target_link_libraries(${lower}_plugin PRIVATE ${ARG_PLUGIN_LIBS})
    endif()
    target_compile_definitions(${lower}_plugin PRIVATE TOLVANE_PEDAL_VERSION="${ARG_VERSION}")

    # The face observes the processor; the processor never names the face (the program's entry hands it the
    # face maker), so the libraries depend one way.
    add_library(${lower}_face STATIC ${ARG_FACE})
    target_link_libraries(${lower}_face PUBLIC ${lower}_plugin tolvane_pedal tolvane_widgets tolvane_framework)
    # The face's policy takes its size from here, so the snapshot test checks the size the face was built with.
    list(GET ARG_FACE_SIZE 0 width)
    list(GET ARG_FACE_SIZE 1 height)
    target_compile_definitions(${lower}_face PRIVATE TOLVANE_FACE_WIDTH=${width} TOLVANE_FACE_HEIGHT=${height})

    add_library(${lower} INTERFACE)
    target_link_libraries(${lower} INTERFACE ${lower}_face ${lower}_plugin)

    set_property(GLOBAL APPEND PROPERTY TOLVANE_PEDALS ${name})
    if(ARG_OWN_SOUND)
        set_property(GLOBAL APPEND PROPERTY TOLVANE_PEDALS_OWN_SOUND ${name})
    endif()
    set_property(GLOBAL PROPERTY TOLVANE_JACK_ENVIRONMENT_${name} ${ARG_JACK_ENVIRONMENT})

    set(TOLVANE_PEDAL_NAME "${name}")
    set(TOLVANE_PEDAL_LOWER "${lower}")
    set(entry "${CMAKE_CURRENT_BINARY_DIR}/${name}App.cpp")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/PedalApp.cpp.in" "${entry}" @ONLY)
    tolvane_add_standalone(${name} PRODUCT_NAME "${ARG_PRODUCT_NAME}" PLUGIN_CODE "${ARG_PLUGIN_CODE}" VERSION "${ARG_VERSION}" SOURCES "${entry}" LIBS ${lower})
    tolvane_add_smoke_test(${name})
    math(EXPR width "${width} * 2")
    math(EXPR height "${height} * 2")
    tolvane_add_snapshot_test(${name} NAME ${lower} WIDTH ${width} HEIGHT ${height}
        ENVIRONMENT ${ARG_SNAPSHOT_ENVIRONMENT})
endfunction()
