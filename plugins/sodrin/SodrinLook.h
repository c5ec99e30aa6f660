#pragma once

// Sodrin's face kit: the shared widgets in Sodrin's colours. Only colours live here; the widgets are the
// shared ones.

#include "plugins/sodrin/SodrinPalette.h"
#include "widgets/widgets.h"

namespace sodrin_ui
{

/** The face's look: knobs drawn from the cap sprite, the pointing hand over what can be clicked. */
using LookAndFeel = tolvane::widgets::SpriteKnobLook;

/** The power lamp: a dark brown lamp while bypassed, an ember glow with a halo while the effect runs. */
inline const tolvane::widgets::PowerDotStyle kPowerDot{
    {{0.0f, col::ember1}, {0.7f, col::ember2}, {1.0f, col::ember3}},
    juce::Colour(0xff4a3530),
    juce::Colour(0xff241a18),
    col::ember2.withAlpha((juce::uint8)0x59),
    juce::Colour(0xff3a2a26),
};

/** The knobs' typing box: per cent of the 0..1 range, dark ink on light ember. */
inline const tolvane::widgets::TypedEntryStyle kTypedEntry{tolvane::widgets::TypedEntryStyle::Units::percent01, 44,
                                                           col::ember1, juce::Colour(0xff140a06), std::nullopt};

/** The mode, gate, cabinet and doubler selectors. */
inline const tolvane::widgets::TrayPaint kTray =
    tolvane::widgets::TrayPaint::ember(col::ember1, col::ember2, col::ember3, juce::Colour(0xff160a05), col::faint);

} // namespace sodrin_ui
