#pragma once

// The panel's lettering and inks: letter-spaced words, the cleaned words from the service (titles, names, the
// meta line), the licence badges and the colours every part of the panel shares. Message thread (fonts).

#include "amp/tone3000/t3k/Records.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace vantrel_ui
{

struct T3KLettering
{
    /** Error sentences and the failed-list text. */
    static inline const juce::Colour kErrorInk{0xffd98a7a};
    /** The list's scroll fades end in the tray's background. */
    static inline const juce::Colour kFade{0xff0b0e0c};
    /** The faint fill of chips, the search box and empty pictures. */
    static inline const juce::Colour kSoftFill{0x10ffffff};

    /** The letter spacing of the panel's small capitals (points). */
    static constexpr float kTracking = 1.4f;

    /** The face's sans-serif at font height `size`. */
    static juce::Font sans(float size, bool bold = false);

    /** Width of the bounding box of the label's glyphs in `font`. */
    static float glyphWidth(const juce::String& text, const juce::Font& font);

    /** Width of `text` drawn letter-spaced by `kTracking`; 0 for "". */
    static float spacedWidth(const juce::String& text, const juce::Font& font);

    /** Letter-spaced `text` centred in `r`, the baseline `offset` below its centre. */
    static void spacedIn(juce::Graphics& g,
                         const juce::String& text,
                         const juce::Font& font,
                         juce::Colour ink,
                         juce::Rectangle<float> r,
                         float offset,
                         float tracking);

    /** Draws the longest beginning of `text` that fits `maxWidth`, letter-spaced, starting exactly at `x`. */
    static void drawLeftSpaced(juce::Graphics& g,
                               const juce::String& text,
                               const juce::Font& font,
                               juce::Colour colour,
                               float x,
                               float baseline,
                               float tracking,
                               float maxWidth);

    /** The longest beginning of `text` that `drawLeftSpaced` draws, and its width. */
    static std::pair<juce::String, float>
    fitLeftSpaced(const juce::String& text, const juce::Font& font, float tracking, float maxWidth);

    /** The badge the meta line shows for a tone's raw "license" text. */
    static juce::String licenceBadge(const juce::String& licence);

    // Words from the service are drawn cleaned: one line without control characters, cut to what its place can
    // show (a title of 3,000 characters with line breaks would otherwise spill out of its row over the others).
    static constexpr int kTitleChars = 120, kNameChars = 60, kWordChars = 40, kDescriptionChars = 400;

    /** The user's display name, or their user name when it has none. */
    static juce::String nameOf(const ::t3k::ui::User& user);
    static juce::String titleOf(const ::t3k::ui::Tone& tone);
    static juce::String titleOf(const ::t3k::ui::Model& model);
    /** The gear kind and the format, as a tone's meta line begins. */
    static juce::String gearAndFormatOf(const ::t3k::ui::Tone& tone);
};

} // namespace vantrel_ui
