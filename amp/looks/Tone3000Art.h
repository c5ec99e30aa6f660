#pragma once

// The TONE3000 mark and wordmark: one embedded copy of each SVG document, shared by the nameplate's badge,
// the library tray and the TONE3000 panel. Message thread (drawables).

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantrel_ui::t3k
{

enum class Art
{
    mark,    ///< view box 94 x 32
    wordmark ///< view box 210 x 32
};

/** The SVG text of the picture, as embedded. */
juce::String svgText(Art which);

/** A new drawable of the picture, or nullptr when its text cannot be parsed. */
std::unique_ptr<juce::Drawable> drawable(Art which);

} // namespace vantrel_ui::t3k
