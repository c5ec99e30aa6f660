#pragma once

// Vantrel's widgets and look (namespace vantrel_ui): what this folder offers.
#include "amp/ui/widgets/AmpControlsTile.h" // AmpControlsTile
#include "amp/ui/widgets/Buttons.h"   // FootSwitch, PowerDot, PillButton, SplitChip, PanelCloseX, GateChip, lamp, stage
#include "amp/ui/widgets/Clickable.h" // pointable, HitAreas
#include "amp/ui/widgets/FaceLayout.h" // layouts::FaceLayout, backline, fit
#include "amp/ui/widgets/KnobLook.h"  // bk::KnobLook
#include "amp/ui/widgets/Nameplate.h" // Nameplate, PlateGeometry, bk::serif, drawRingButton
#include "amp/ui/widgets/Palette.h"   // colours, accents, brass pictures, sans lettering
#include "amp/ui/widgets/Tone3000Art.h" // t3k::drawable (mark, wordmark)
#include "amp/ui/widgets/PresetLooks.h" // PresetBox, bk::ChevronLook, PresetMenuLook
#include "amp/ui/widgets/TrayButton.h"  // TrayButton, SearchEditor
#include "amp/ui/widgets/ToneFader.h"   // bk::ToneFader, bk::FaderGeometry, TypeableSlider, bk::typedNumber
