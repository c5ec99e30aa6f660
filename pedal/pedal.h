#pragma once

/** The single-effect shell: what the folder offers.

    - PedalProcessor.h   `tolvane::pedal::PedalProcessor`, `PedalDefinition` and `BypassMode`: the processor every
                         pedal derives from (buses, the block's parameter values, chunking, bypass, programs,
                         saved state)
    - SafetyLimiter.h    `tolvane::pedal::SafetyLimiter`: the stand-alone program's output limiter
    - StateCodec.h       `tolvane::pedal::StateCodec`, `StateHooks` and `XmlTextForm`: the saved state block
    - StateMigrations.h  `tolvane::pedal::migrations`: bringing older saved states up to date
    - ParamTable.h       `ParamSpec`, `knob`, `choice`, `toggle`, `ProgramSheet`: a pedal's parameter and program
                         table, declared once as constexpr data (no JUCE)
    - PedalParams.h      `makeLayout`, `makePrograms`, `presetStoreConfig`, `factoryPresets`: the tree, the host's
                         programs and the user presets' layout, derived from the table
    - Programs.h         `tolvane::pedal::ProgramTable` and `Program`: the factory programs
    - NonFinite.h        `tolvane::pedal::isNonFinite`, `zeroNonFinite` and `boundInput`: the bit test for
                         infinities and NaNs, and the bound of the shell's input
    - PresetTrim.h       `TrimRamp`: a preset's level trim after the engine, ramped over 20 ms (Distrow, Frastel,
                         Walbine)
    - UserAudioFile.h    `openUserAudioFile`, `UserAudioLimits`: a player's audio file (an impulse response, a
                         sample), its header judged by our own readers before JUCE's reader sees it
    - ResourceTable.h    `ResourceTable`, `Resource`: a pedal's embedded files, found by name through their hash
    - RecordingDecoder.h `RecordingDecoder`, `DecodedRecording`: a sample bank's embedded recordings decoded into
                         one channel each
    - MixLawHooks.h      `mixLawHooks`: the state hooks that stamp and bring up to date a changed mix law
    - SlotPair.h         `SlotPair`, `SlotBinding`: two slots of settings, A and B, kept in step with the
                         parameters
    - MidiSwitches.h     `MidiSwitches`, `MidiMap`: the bypass and A/B foot switches taught from a MIDI controller
    - HostTempo.h        `trustedHostBpm`: the host's tempo, when it reports one a synced pedal can trust
    - TapTempo.h         `TapTempo`: a tempo tapped on a foot switch
    - SyncDivisions.h    `SyncDiv`, `kSyncDivs`: the tempo divisions a synced time knob steps through

    The face half (links `tolvane_widgets`):
    - UserPresetStore.h  `UserPresetStore`, `PresetStoreConfig`, `PresetField`, `UserPreset`: a pedal's own presets file
    - PresetBar.h        `PresetBar`, `PresetBarPolicy`, `PresetBarCallbacks`, `parameterCallbacks`,
                         `olderPedalsBar`: list, steps, menu
    - PresetDialogs.h    `PresetDialogs`: the save, replace, delete and delete-all dialogs
    - FileChoice.h       `chooseOneFile`, `whileFaceExists`, `showNotice`: a file of the player's, asked for and refused
    - PedalFace.h        `PedalFace` (with its knob and selector bindings by enum, the power lamp, the bypass
                         foot, the lettering and the veil), `FacePolicy`, `PedalBrand`, `RepaintPlan`,
                         `derivePresetBarPalette`
    - FaceChrome.h       `FaceChrome`: ground, shadow, preset well, bypass veil, foot lamp, chip and bar placement
    - FaceRecipes.h      `FaceRecipes`: the dark pedals' body gradient and the title's hairline
    - FaceDimming.h      `alphaByte`, `alphaStep`, `alphaOf`, `fadeTo`, `knobDimMask`: the dark faces' opacity steps
                         and dimmed knobs
    - TempoFaceKit.h     `tempoface::dimmedMask`, `tapIntoTempo`, `choiceLabels`, `matchFactoryRowsOnly`,
                         `bodyGradient`, `paintBody`: the pieces the tap-tempo faces share
    - TempoCardFace.h    `tempoface::placeCardFace`, `cardEnclosure`, `CardPrint`, `paintCardPrint`: the light-card
                         tempo faces' layout and print
    - PresetsMenuPicture.h `menu_picture::takeIfAsked`, `check`: a picture of the open presets menu, when one is
                         asked for

    Library `tolvane_pedal` (JUCE, the framework, the widgets and the audio file headers of `neural_audio`). The audio half includes no face header: this
    header includes only the audio half, and a face includes the face headers it uses. */

#include "pedal/NonFinite.h"
#include "pedal/ParamTable.h"
#include "pedal/PedalParams.h"
#include "pedal/PedalProcessor.h"
#include "pedal/Programs.h"
#include "pedal/SafetyLimiter.h"
#include "pedal/StateCodec.h"
#include "pedal/StateMigrations.h"
