#pragma once

/** Stennor, the tuner: what the folder offers.

    - PluginProcessor.h  `stennor::StennorAudioProcessor`: the pitch tracker, the mute, the bell and the saved state.
    - StennorControls.h  `stennor_ui::Seg`, `Latch`, `MenuChip`, `StepKeyLook` and the face's colours: the controls of
                         the face.
    - PluginEditor.h     `stennor_ui::StennorAudioProcessorEditor`: the drawn pedal with its controls, display and
                         chrome (painted in PluginEditorPaint.cpp).
    - NoteNames.h        `stennor_ui::noteTables`: the note names the tuner's faces show. Header-only, no JUCE.

    All of it is library `stennor_processor` (CMakeLists.txt); not a pedal on the shell. */

#include "plugins/stennor/NoteNames.h"
#include "plugins/stennor/PluginProcessor.h"
