#pragma once

/** The face kit: the face base, its chrome and the drawing the faces share, the preset bar and its dialogs.
    Message thread only.

    - FaceChrome.h         `FaceChrome`: ground, shadow, preset well, bypass veil, foot lamp, chip and bar
                           placement
    - FaceDimming.h        `alphaByte`, `alphaStep`, `alphaOf`, `fadeTo`, `knobDimMask`: the dark faces'
                           opacity steps and dimmed knobs
    - FaceRecipes.h        `FaceRecipes`: the dark pedals' body gradient and the title's hairline
    - FileChoice.h         `chooseOneFile`, `whileFaceExists`, `showNotice`: a file of the player's, asked for
                           and refused
    - PedalFace.h          `PedalFace` (with its knob and selector bindings by enum, the power lamp, the
                           bypass foot, the lettering and the veil), `FacePolicy`, `PedalBrand`,
                           `RepaintPlan`, `derivePresetBarPalette`
    - PresetBar.h          `PresetBar`, `PresetBarPolicy`, `PresetBarCallbacks`, `parameterCallbacks`,
                           `olderPedalsBar`: list, steps, menu
    - PresetDialogs.h      `PresetDialogs`: the save, replace, delete and delete-all dialogs
    - PresetsMenuPicture.h `menu_picture::takeIfAsked`, `check`: a picture of the open presets menu, when one
                           is asked for
    - TempoCardFace.h      `tempoface::placeCardFace`, `cardEnclosure`, `CardPrint`, `paintCardPrint`: the
                           light-card tempo faces' layout and print
    - TempoFaceKit.h       `tempoface::dimmedMask`, `tapIntoTempo`, `choiceLabels`, `matchFactoryRowsOnly`,
                           `bodyGradient`, `paintBody`: the pieces the tap-tempo faces share
*/

#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceDimming.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/face/FileChoice.h"
#include "pedal/face/PedalFace.h"
#include "pedal/face/PresetBar.h"
#include "pedal/face/PresetDialogs.h"
#include "pedal/face/PresetsMenuPicture.h"
#include "pedal/face/TempoCardFace.h"
#include "pedal/face/TempoFaceKit.h"
