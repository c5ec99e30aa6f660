#pragma once

// The shared face widgets of the single-effect plug-ins (namespace tolvane::widgets):
#include "widgets/ChipRow.h"        // ChipRow, SegSelector, TrayPaint: rows of chips, one selected
#include "widgets/ChipToggle.h"     // ChipToggle, ChipToggleStyle, DetailPaint: an on/off chip with a lens
#include "widgets/FootSwitch.h"     // FootSwitch, HoldFoot: the round foot switch and its latch-or-hold form
#include "widgets/LearnChip.h"      // LearnChip: a chip with a progress bar, a long press and a context menu
#include "widgets/PowerDot.h"       // PowerDot, PowerDotStyle: the small power lamp button
#include "widgets/SegChip.h"        // SegChip, DetailPaint: a row of chips bound to a choice parameter
#include "widgets/SpriteKnobLook.h" // SpriteKnobLook, KnobSetup, configureKnob: knobs drawn from the cap sprite
#include "widgets/ThreeWayToggle.h" // ThreeWayToggle: a three-cell chip toggle bound to a choice parameter
#include "widgets/TypeableSlider.h" // TypeableSlider, TypedEntryStyle: knobs that take a typed value
#include "widgets/TrayRow.h"       // TrayGeometry, paintTrayRow: the drawn tray of ChipRow and SegChip
