#pragma once

// The amp's own looks and widgets (namespace vantrel_ui), which its face, library tray and TONE3000 panel share:
// what this folder offers. The widgets the amp and the pedals share live in widgets/.
#include "amp/looks/AmpControlsTile.h" // AmpControlsTile
#include "amp/looks/Buttons.h"   // FootSwitch, PowerDot, PillButton, SplitChip, PanelCloseX, GateChip, lamp, stage
#include "amp/looks/Clickable.h" // pointable, HitAreas
#include "amp/looks/FaceLayout.h" // layouts::FaceLayout, backline, fit
#include "amp/looks/KnobLook.h"  // bk::KnobLook
#include "amp/looks/Nameplate.h" // Nameplate, PlateGeometry, bk::serif, drawRingButton
#include "amp/looks/Palette.h"   // colours, accents, brass pictures, sans lettering
#include "amp/looks/Tone3000Art.h" // t3k::drawable (mark, wordmark)
#include "amp/looks/PresetLooks.h" // PresetBox, bk::ChevronLook, PresetMenuLook
#include "amp/looks/TrayButton.h"  // TrayButton, SearchEditor
#include "amp/looks/ToneFader.h"   // bk::ToneFader, bk::FaderGeometry, TypeableSlider, bk::typedNumber
