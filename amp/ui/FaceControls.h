#pragma once

// The amp face's controls as one table: what each control is, the name it goes by, the parameter it is attached
// to, which faces have it, whether it shows at start and where the layout puts it. The face adds its controls as
// children in the table's order, so that order is also their z-order and their focus order. Plain data; any thread.

#include "amp/looks/FaceLayout.h"

#include <array>
#include <string_view>

namespace vantrel_ui
{

/** What a control is; with its index it names the face member that holds it. */
enum class ControlKind
{
    gateChip,
    libraryTray,
    updateChip,
    knob,        ///< index: knob slot 0..2 (left to right)
    toneFader,   ///< index: 0..2 rig A's bass, mid, treble; 3..5 rig B's
    ampTile,     ///< index: 0 rig A's knob-capture tile, 1 rig B's
    ampScreen,
    plate,       ///< index: the slot (vantrel::Slot)
    secondFoot,
    doorButton,
    secondMenu,
    bypassFoot,
    powerDot,
    presetBox,
    presetStep,  ///< index: the step's direction, -1 or +1
    presetMenu,  ///< the house-style menu button, kept hidden: the pill opens the menu
    presetsPill,
    presetPanel,
};

/** Which faces have a control. */
enum class ControlNeeds
{
    always,
    secondRig,  ///< only a face with rig B and the second player
    oneRig,     ///< only a face without them
    updates,    ///< only where the face checks for updates (never in the board)
};

/** How `Face::resized` puts a control on the canvas. */
enum class Placement
{
    body,    ///< on `area`, in body coordinates
    canvas,  ///< on `area`, in canvas coordinates
    foot,    ///< a foot switch of the layout's foot size centred on `centre`, in body coordinates
    own,     ///< by a rule of its own in `Face::resized` (whole canvas, window pixels, hidden or optional)
};

/** Where a control goes: how, and the layout's rectangle or centre for it. */
struct Place
{
    Placement how = Placement::own;
    layouts::Rect (*area)(const layouts::FaceLayout&) = nullptr;
    layouts::Pt (*centre)(const layouts::FaceLayout&) = nullptr;
};

struct FaceControl
{
    ControlKind kind;
    int index;
    /** The component's name (what tests and snapshots find it by); none keeps the name it gives itself. */
    const char* name;
    /** The parameter it is attached to or that it switches, if any. A face whose processor lacks it goes
        without the control. */
    const char* parameter;
    /** The words the control shows of its own (a fader's label, the preset box's text while no preset is
        current). Knobs are labelled by the pedal's print, after their parameters. */
    const char* label;
    ControlNeeds needs;
    /** Shown from the start; otherwise added hidden and shown by the face when asked for. */
    bool shown;
    Place place;
};

namespace controls
{
using L = layouts::FaceLayout;

/** A rectangle or a point of the layout. */
template <layouts::Rect L::*field>
constexpr layouts::Rect at(const L& layout)
{
    return layout.*field;
}

template <auto field, size_t index>
constexpr layouts::Rect at(const L& layout)
{
    return (layout.*field)[index];
}

template <layouts::Pt L::*field>
constexpr layouts::Pt at(const L& layout)
{
    return layout.*field;
}

/** The table's places: on a layout rectangle in body or canvas coordinates, a foot on a layout centre, or a
    rule of the face's own. */
template <layouts::Rect L::*field>
constexpr Place body()
{
    return {Placement::body, &at<field>};
}

template <auto field, size_t index>
constexpr Place body()
{
    return {Placement::body, &at<field, index>};
}

template <layouts::Rect L::*field>
constexpr Place canvas()
{
    return {Placement::canvas, &at<field>};
}

template <layouts::Pt L::*field>
constexpr Place foot()
{
    return {Placement::foot, nullptr, &at<field>};
}

constexpr Place own()
{
    return {};
}

using enum ControlKind;
using enum ControlNeeds;

// clang-format off
inline constexpr FaceControl kFaceControls[] = {
    // kind, index, name, parameter, label, which faces, shown at start, place
    {gateChip,     0, {},                   "gate",    {},           always,    true,  body<&L::gateChip>()},
    {libraryTray,  0, {},                   {},        {},           always,    false, canvas<&L::trayArea>()},
    {updateChip,   0, {},                   {},        {},           updates,   false, own()},
    {knob,         0, "knob:input",         "input",   {},           always,    true,  body<&L::knobs, 0>()},
    {knob,         1, "knob:spread",        "spread",  {},           secondRig, true,  body<&L::knobs, 1>()},
    {knob,         2, "knob:output",        "output",  {},           secondRig, true,  body<&L::knobs, 2>()},
    {knob,         1, "knob:output",        "output",  {},           oneRig,    true,  body<&L::knobs, 1>()},
    {knob,         2, "knob:mix",           "mix",     {},           oneRig,    true,  body<&L::knobs, 2>()},
    {toneFader,    0, "tone:bass",          "bass",    "BASS",       always,    true,  body<&L::toneFaders, 0>()},
    {toneFader,    1, "tone:mid",           "mid",     "MID",        always,    true,  body<&L::toneFaders, 1>()},
    {toneFader,    2, "tone:treble",        "treble",  "TREBLE",     always,    true,  body<&L::toneFaders, 2>()},
    {toneFader,    3, "tone:bassb",         "bassb",   "BASS",       secondRig, true,  body<&L::toneFaders, 3>()},
    {toneFader,    4, "tone:midb",          "midb",    "MID",        secondRig, true,  body<&L::toneFaders, 4>()},
    {toneFader,    5, "tone:trebleb",       "trebleb", "TREBLE",     secondRig, true,  body<&L::toneFaders, 5>()},
    {ampTile,      0, "ampcontrols:you",    {},        {},           always,    false, body<&L::ampControlsTiles, 0>()},
    {ampTile,      1, "ampcontrols:second", {},        {},           secondRig, false, body<&L::ampControlsTiles, 1>()},
    {ampScreen,    0, {},                   {},        {},           always,    false, own()},
    {plate,        0, {},                   "ampon",   {},           always,    true,  body<&L::ampPlateA>()},
    {plate,        1, {},                   "cabon",   {},           always,    true,  body<&L::cabPlateA>()},
    {plate,        2, {},                   "amponb",  {},           secondRig, true,  body<&L::ampPlateB>()},
    {plate,        3, {},                   "cabonb",  {},           secondRig, true,  body<&L::cabPlateB>()},
    {secondFoot,   0, "foot:second",        {},        {},           secondRig, true,  foot<&L::secondFoot>()},
    {doorButton,   0, "door:second",        {},        {},           secondRig, true,  body<&L::doorButton>()},
    {secondMenu,   0, {},                   {},        {},           secondRig, false, own()},
    {bypassFoot,   0, "foot:engaged",       "engaged", {},           always,    true,  foot<&L::bypassFoot>()},
    {powerDot,     0, "power",              "engaged", {},           always,    true,  own()},
    {presetBox,    0, "preset:box",         {},        "- Manual -", always,    true,  canvas<&L::presetBox>()},
    {presetStep,  -1, "preset:prev",        {},        {},           always,    true,  canvas<&L::prevPreset>()},
    {presetStep,  +1, "preset:next",        {},        {},           always,    true,  canvas<&L::nextPreset>()},
    {presetMenu,   0, "preset:menu-house",  {},        {},           always,    true,  own()},
    {presetsPill,  0, "preset:menu",        {},        {},           always,    true,  own()},
    {presetPanel,  0, "preset:panel",       {},        {},           always,    false, canvas<&L::presetPanel>()},
};
// clang-format on
} // namespace controls

using controls::kFaceControls;

/** The first control of `kind` (and `index`) in the table. */
constexpr const FaceControl& faceControl(ControlKind kind, int index = 0)
{
    for (const auto& control : kFaceControls)
        if (control.kind == kind && control.index == index)
            return control;
    return kFaceControls[0];
}

} // namespace vantrel_ui
