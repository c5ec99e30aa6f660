#pragma once

// The framework's materials (namespace tolvane::materials): what the faces are made of.
//   Enclosure.h             the stomp-box enclosure: Face, FaceKnob, addFoot, drawPedalChrome,
//                           drawFootswitchSpriteBase
//   Chips.h                 chip controls (palettes, chip buttons)
//   PresetBarLookAndFeel.h  the preset bar's look

#include "framework/materials/Enclosure.h"

#if __has_include("framework/materials/Chips.h")
    #include "framework/materials/Chips.h"
#endif
#if __has_include("framework/materials/PresetBarLookAndFeel.h")
    #include "framework/materials/PresetBarLookAndFeel.h"
#endif
