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
    foot,    ///< a foot switch of the layout's foot size centred on `centre` (body coordinates)
    own,     ///< by a rule of its own in `Face::resized` (whole canvas, window pixels, hidden or optional)
};

struct FaceControl
{
    ControlKind kind;
    int index;
    /** The component's name (what tests and snapshots find it by); nullptr keeps the name it gives itself. */
    const char* name;
    /** The parameter it is attached to or switches; nullptr for none. A face whose processor lacks it goes
        without the control. */
    const char* parameter;
    ControlNeeds needs;
    /** Shown from the start; otherwise added hidden and shown by the face when asked for. */
    bool shown;
    Placement placement;
    layouts::Rect (*area)(const layouts::FaceLayout&) = nullptr;
    layouts::Pt (*centre)(const layouts::FaceLayout&) = nullptr;
};

namespace controls
{
using layouts::FaceLayout;

/** A rectangle or a point of the layout, as the table's placement functions. */
template <layouts::Rect FaceLayout::*field>
constexpr layouts::Rect rect(const FaceLayout& layout)
{
    return layout.*field;
}

template <auto field, size_t index>
constexpr layouts::Rect item(const FaceLayout& layout)
{
    return (layout.*field)[index];
}

template <layouts::Pt FaceLayout::*field>
constexpr layouts::Pt point(const FaceLayout& layout)
{
    return layout.*field;
}

using K = ControlKind;
using N = ControlNeeds;
using P = Placement;

// clang-format off
inline constexpr FaceControl kFaceControls[] = {
    // kind            index name                   parameter  needs        shown  placement
    {K::gateChip,      0, nullptr,                 "gate",    N::always,    true,  P::body,   &rect<&FaceLayout::gateChip>},
    {K::libraryTray,   0, nullptr,                 nullptr,   N::always,    false, P::canvas, &rect<&FaceLayout::trayArea>},
    {K::updateChip,    0, nullptr,                 nullptr,   N::updates,   false, P::own},
    {K::knob,          0, "knob:input",            "input",   N::always,    true,  P::body,   &item<&FaceLayout::knobs, 0>},
    {K::knob,          1, "knob:spread",           "spread",  N::secondRig, true,  P::body,   &item<&FaceLayout::knobs, 1>},
    {K::knob,          2, "knob:output",           "output",  N::secondRig, true,  P::body,   &item<&FaceLayout::knobs, 2>},
    {K::knob,          1, "knob:output",           "output",  N::oneRig,    true,  P::body,   &item<&FaceLayout::knobs, 1>},
    {K::knob,          2, "knob:mix",              "mix",     N::oneRig,    true,  P::body,   &item<&FaceLayout::knobs, 2>},
    {K::toneFader,     0, "tone:bass",             "bass",    N::always,    true,  P::body,   &item<&FaceLayout::toneFaders, 0>},
    {K::toneFader,     1, "tone:mid",              "mid",     N::always,    true,  P::body,   &item<&FaceLayout::toneFaders, 1>},
    {K::toneFader,     2, "tone:treble",           "treble",  N::always,    true,  P::body,   &item<&FaceLayout::toneFaders, 2>},
    {K::toneFader,     3, "tone:bassb",            "bassb",   N::secondRig, true,  P::body,   &item<&FaceLayout::toneFaders, 3>},
    {K::toneFader,     4, "tone:midb",             "midb",    N::secondRig, true,  P::body,   &item<&FaceLayout::toneFaders, 4>},
    {K::toneFader,     5, "tone:trebleb",          "trebleb", N::secondRig, true,  P::body,   &item<&FaceLayout::toneFaders, 5>},
    {K::ampTile,       0, "ampcontrols:you",       nullptr,   N::always,    false, P::body,   &item<&FaceLayout::ampControlsTiles, 0>},
    {K::ampTile,       1, "ampcontrols:second",    nullptr,   N::secondRig, false, P::body,   &item<&FaceLayout::ampControlsTiles, 1>},
    {K::ampScreen,     0, nullptr,                 nullptr,   N::always,    false, P::own},
    {K::plate,         0, nullptr,                 "ampon",   N::always,    true,  P::body,   &rect<&FaceLayout::ampPlateA>},
    {K::plate,         1, nullptr,                 "cabon",   N::always,    true,  P::body,   &rect<&FaceLayout::cabPlateA>},
    {K::plate,         2, nullptr,                 "amponb",  N::secondRig, true,  P::body,   &rect<&FaceLayout::ampPlateB>},
    {K::plate,         3, nullptr,                 "cabonb",  N::secondRig, true,  P::body,   &rect<&FaceLayout::cabPlateB>},
    {K::secondFoot,    0, "foot:second",           nullptr,   N::secondRig, true,  P::foot,   nullptr, &point<&FaceLayout::secondFoot>},
    {K::doorButton,    0, "door:second",           nullptr,   N::secondRig, true,  P::body,   &rect<&FaceLayout::doorButton>},
    {K::secondMenu,    0, nullptr,                 nullptr,   N::secondRig, false, P::own},
    {K::bypassFoot,    0, "foot:engaged",          "engaged", N::always,    true,  P::foot,   nullptr, &point<&FaceLayout::bypassFoot>},
    {K::powerDot,      0, "power",                 "engaged", N::always,    true,  P::own},
    {K::presetBox,     0, "preset:box",            nullptr,   N::always,    true,  P::canvas, &rect<&FaceLayout::presetBox>},
    {K::presetStep,   -1, "preset:prev",           nullptr,   N::always,    true,  P::canvas, &rect<&FaceLayout::prevPreset>},
    {K::presetStep,   +1, "preset:next",           nullptr,   N::always,    true,  P::canvas, &rect<&FaceLayout::nextPreset>},
    {K::presetMenu,    0, "preset:menu-house",     nullptr,   N::always,    true,  P::own},
    {K::presetsPill,   0, "preset:menu",           nullptr,   N::always,    true,  P::own},
    {K::presetPanel,   0, "preset:panel",          nullptr,   N::always,    false, P::canvas, &rect<&FaceLayout::presetPanel>},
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
