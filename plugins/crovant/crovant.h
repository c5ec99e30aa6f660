#pragma once

/** Crovant, the leveller: what the folder offers.

    - CrovantEngine.h    `crovant::Engine`, `Pedal`, `Setting`: the levelling compressor and its chain. Library
                         `crovant_engine`: no JUCE.
    - CrovantParams.h    `crovant::Param`, `kParams`, `kKnobs`, `kSlotParams`, `kPrograms`, `programSetting`: the
                         parameter and program table. Library `crovant_plugin`.
    - PluginProcessor.h  `crovant::CrovantAudioProcessor`: the pedal shell around the engine, with the two slots, the
                         MIDI foot switches and the learning of the player's level. Library `crovant_plugin`.
    - CrovantSlots.h     `crovant::Slot`: what each of the two slots keeps, every field atomic. No JUCE.
    - PluginEditor.h     `crovant_ui::CrovantAudioProcessorEditor`: the face (knobs, the curve graph, the slot and MIDI
                         lines), with Crovant's colours. Library `crovant_face`.

    Made by one `tolvane_add_pedal(Crovant ...)` call (CMakeLists.txt). */

#include "plugins/crovant/CrovantEngine.h"
#include "plugins/crovant/CrovantParams.h"
#include "plugins/crovant/CrovantSlots.h"
#include "plugins/crovant/PluginProcessor.h"
