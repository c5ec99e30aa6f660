#pragma once

/** The single-effect shell, in three parts, each with its own folder header listing every part:

    - processor/processor.h  the processor shell: `PedalProcessor` and the audio-side pieces pedals share (the
                             safety limiter, MIDI switches, tempo, a player's audio files, embedded resources)
    - state/state.h          the parameter and program table and what is made from it: the tree, the host's
                             programs, the saved state, its migrations and the user presets file
    - face/face.h            the face kit: `PedalFace`, its chrome and shared drawing, the preset bar and its
                             dialogs

    Library `tolvane_pedal` (JUCE, the framework, the widgets and the audio file headers of `neural_audio`). The
    processor and state parts include no face header: this header includes only those two, and a face includes
    `pedal/face/face.h` or the face headers it uses. */

#include "pedal/processor/processor.h"
#include "pedal/state/state.h"
