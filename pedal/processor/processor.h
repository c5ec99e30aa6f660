#pragma once

/** The processor shell: the processor every pedal derives from and the audio-side pieces pedals share.

    - HostTempo.h        `trustedHostBpm`: the host's tempo, when it reports one a synced pedal can trust
    - MidiSwitches.h     `MidiSwitches`, `MidiMap`: the bypass and A/B foot switches taught from a MIDI
                         controller
    - NonFinite.h        `tolvane::pedal::isNonFinite`, `zeroNonFinite` and `boundInput`: the bit test for
                         infinities and NaNs, and the bound of the shell's input
    - PedalProcessor.h   `tolvane::pedal::PedalProcessor`, `PedalDefinition` and `BypassMode`: the processor
                         every pedal derives from (buses, the block's parameter values, chunking, bypass,
                         programs, saved state)
    - PresetTrim.h       `TrimRamp`: a preset's level trim after the engine, ramped over 20 ms (Distrow,
                         Frastel, Walbine)
    - RecordingDecoder.h `RecordingDecoder`, `DecodedRecording`: a sample bank's embedded recordings decoded
                         into one channel each
    - ResourceTable.h    `ResourceTable`, `Resource`: a pedal's embedded files, found by name through their
                         hash
    - SafetyLimiter.h    `tolvane::pedal::SafetyLimiter`: the stand-alone program's output limiter
    - SlotPair.h         `SlotPair`, `SlotBinding`: two slots of settings, A and B, kept in step with the
                         parameters
    - SyncDivisions.h    `SyncDiv`, `kSyncDivs`: the tempo divisions a synced time knob steps through
    - TapTempo.h         `TapTempo`: a tempo tapped on a foot switch
    - UserAudioFile.h    `openUserAudioFile`, `UserAudioLimits`: a player's audio file (an impulse response, a
                         sample), its header judged by our own readers before JUCE's reader sees it
*/

#include "pedal/processor/HostTempo.h"
#include "pedal/processor/MidiSwitches.h"
#include "pedal/processor/NonFinite.h"
#include "pedal/processor/PedalProcessor.h"
#include "pedal/processor/PresetTrim.h"
#include "pedal/processor/RecordingDecoder.h"
#include "pedal/processor/ResourceTable.h"
#include "pedal/processor/SafetyLimiter.h"
#include "pedal/processor/SlotPair.h"
#include "pedal/processor/SyncDivisions.h"
#include "pedal/processor/TapTempo.h"
#include "pedal/processor/UserAudioFile.h"
