#pragma once

/** Stennor, the tuner: what the folder offers.

    - PluginProcessor.h  `stennor::StennorAudioProcessor`: the pitch tracker, the mute, the bell and the saved state.
    - StennorControls.h  `stennor_ui::Seg`, `Latch`, `MenuChip`, `StepKeyLook` and the face's colours: the controls of
                         the face.
    - PluginEditor.h     `stennor_ui::StennorAudioProcessorEditor`: the drawn pedal with its controls, display and
                         chrome (painted in PluginEditorPaint.cpp).

    All of it is library `stennor_processor` (CMakeLists.txt); not a pedal on the shell. The note names its face
    shows are the tuner library's (tuner/NoteNames.h), which the board's tuner sheet shares. */

#include "plugins/stennor/PluginProcessor.h"
