#pragma once

#include "framework/light/Light.h"
#include "framework/materials/Enclosure.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/face/PedalFace.h"
#include "pedal/face/TempoFaceKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

/** The light-card tempo faces (a grey body, a display card at the top, three chip rows, six knobs in two rows of
    three, a bypass foot and a tap foot): where their parts sit and what they print alike, each in its own
    colours and words. Pedal units (origin at the enclosure's corner) unless a name says otherwise. Message thread
    only. */
namespace tolvane::pedal::tempoface
{

/** The six knobs' top-left corners, left to right, top row first; each knob is 64 x 64. */
inline constexpr std::array<juce::Point<int>, 6> kKnobCorners{
    {{35, 310}, {148, 310}, {261, 310}, {35, 426}, {148, 426}, {261, 426}}};
/** The mix knob, last: its caption never dims, so it is printed on the fixed layer. */
inline constexpr std::size_t kMixKnob = 5;

/** The mix at or below which only the dry signal sounds. */
inline constexpr float kMixOff = 0.005f;

/** Whether "mix" is at or below `kMixOff` (true without a "mix" parameter). The tree keeps the mix on a grid of
    0.0005 with a float's error, so 0.005 may read a hair above it. */
inline bool mixIsOff(const juce::AudioProcessorValueTreeState& tree)
{
    const auto* mix = tree.getRawParameterValue("mix");
    return mix == nullptr || mix->load() <= kMixOff + 1.0e-6f;
}

/** Places the house preset bar, the six knobs (face pixels: their corners moved by the enclosure's (10, 60)) and
    the two feet. */
template <typename Knobs>
void placeCardFace(PedalFace& face, Knobs& knobs, juce::Component& tapFoot)
{
    for (std::size_t i = 0; i < kKnobCorners.size() && i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobCorners[i].x + 10, kKnobCorners[i].y + 60, 64, 64);
    face.prevButton.setBounds(54, 18, 26, 28);
    face.presetBox.setBounds(84, 18, 170, 28);
    face.nextButton.setBounds(258, 18, 26, 28);
    face.presetsButton.setBounds(292, 18, 78, 28);
    face.bypassFoot.setBounds(110, 637, 46, 46);
    tapFoot.setBounds(224, 637, 46, 46);
}

/** The enclosure of a card face: `body` filled by the face itself (so `paintBody` is off), the knob scales in
    `scaleInk`, a well under each knob (`well` gives it) and then each of `feet`. */
template <typename Knobs, typename Well>
materials::Face cardEnclosure(const juce::ColourGradient& body,
                              juce::Colour scaleInk,
                              const Knobs& knobs,
                              Well well,
                              const juce::Component& editor,
                              std::initializer_list<const juce::Component*> feet)
{
    materials::Face face;
    face.body = body;
    face.scaleInk = scaleInk;
    face.paintBody = false;
    for (const auto& knob : knobs)
        face.knobs.push_back(well(knob));
    for (const auto* foot : feet)
        materials::addFoot(face, editor, *foot);
    return face;
}

/** The card face's body with its `blooms` (`paintBody`), then the enclosure's chrome over it at the context's
    pixel scale. */
inline void
paintCardBody(juce::Graphics& g, const materials::Face& face, std::initializer_list<juce::ColourGradient> blooms)
{
    paintBody(g, face.body, blooms);
    materials::drawPedalChrome(g, face, g.getInternalContext().getPhysicalPixelScaleFactor());
}

/** A bloom rising from a bottom corner of the body (x 0 or 360, y 686): `colour` at alpha `alpha` there, fading
    out by `reach`. */
inline juce::ColourGradient cornerBloom(juce::Colour colour, juce::uint8 alpha, float cornerX, juce::Point<float> reach)
{
    return juce::ColourGradient(colour.withAlpha(alpha), cornerX, 686.0f, colour.withAlpha((juce::uint8)0), reach.x,
                                reach.y, true);
}

/** What a card face prints on its fixed layer between the chrome and the maker's mark. */
struct CardPrint
{
    juce::Colour accent;   ///< the rules under the name and the card's outline
    juce::Colour ink;      ///< the row captions and "MIX"
    juce::Colour readout;  ///< the subtitle and "BYPASS"
    juce::Colour tempoInk; ///< "TEMPO"
    juce::Colour faint;    ///< the card's texts and "TAP"
    juce::String subtitle;
    juce::String cardTitle, cardLeft, cardRight; ///< above the card, under its left end, under its right end
    float cardRightWidth = 60.0f;                ///< the right-hand text's box, which ends at x 309
    std::array<juce::String, 3> rows;            ///< the chip rows' captions, left to right
};

/** Prints the rules either side of the centre fading outwards, the subtitle, the display card and its texts, the
    row captions, "MIX" and the foot captions. */
inline void paintCardPrint(juce::Graphics& g, const CardPrint& p)
{
    using tolvane::light::drawSpaced;
    FaceRecipes::paintTitleRule(g, p.accent, 90.0f);

    drawSpaced(g, p.subtitle, plain(8.5f), p.readout, 180.0f, 92.0f, 1.9f);

    g.setColour(juce::Colour(0x4d000000));
    g.fillRoundedRectangle(48.0f, 118.0f, 264.0f, 62.0f, 8.0f);
    g.setColour(p.accent.withAlpha((juce::uint8)0x38));
    g.drawRoundedRectangle(48.0f, 118.0f, 264.0f, 62.0f, 8.0f, 1.0f);
    g.setFont(plain(7.5f));
    g.setColour(p.faint);
    g.drawText(p.cardLeft, juce::Rectangle<float>(51.0f, 181.0f, 60.0f, 10.0f), juce::Justification::centredLeft, true);
    g.drawText(p.cardRight, juce::Rectangle<float>(309.0f - p.cardRightWidth, 181.0f, p.cardRightWidth, 10.0f),
               juce::Justification::centredRight, true);
    g.drawText(p.cardTitle, juce::Rectangle<float>(60.0f, 106.0f, 240.0f, 10.0f), juce::Justification::centred, true);

    constexpr std::array<float, 3> rowCentres{74.0f, 180.0f, 286.0f};
    for (std::size_t r = 0; r < rowCentres.size(); ++r)
        drawSpaced(g, p.rows[r], plain(8.0f), p.ink, rowCentres[r], 236.0f, 1.6f);
    drawSpaced(g, "MIX", plain(9.0f), p.ink, 293.0f, 501.0f, 1.6f);

    drawSpaced(g, "BYPASS", plain(9.0f), p.readout, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "TEMPO", plain(9.0f), p.tempoInk, 237.0f, 642.0f, 2.0f);
    drawSpaced(g, "TAP", plain(7.0f), p.faint, 237.0f, 653.0f, 1.2f);
}

/** Each knob's caption (`labels`, but the mix knob's, which the fixed layer prints) and its readout `text(i)` in
    the box under it, both at opacity `alpha(i)`; the knobs' corners are `corners` (a face whose knobs sit
    elsewhere than `kKnobCorners` gives its own). */
template <typename Alpha, typename Text>
void paintKnobReadouts(juce::Graphics& g,
                       const std::array<const char*, 6>& labels,
                       juce::Colour captionInk,
                       juce::Colour readoutInk,
                       Alpha alpha,
                       Text text,
                       const std::array<juce::Point<int>, 6>& corners = kKnobCorners)
{
    using tolvane::light::drawSpaced;
    for (std::size_t i = 0; i < corners.size(); ++i)
    {
        const float a = alpha(i);
        const float cx = static_cast<float>(corners[i].x) + 32.0f;
        const float baseline = static_cast<float>(corners[i].y) + 75.0f;
        if (i != kMixKnob)
            drawSpaced(g, labels[i], plain(9.0f), alphaOf(captionInk, a), cx, baseline, 1.6f);
        g.setFont(plain(9.0f));
        g.setColour(alphaOf(readoutInk, a));
        g.drawText(text(i), juce::Rectangle<float>(cx - 26.0f, baseline + 3.0f, 52.0f, 11.0f),
                   juce::Justification::centred, true);
    }
}

/** Fades the knobs before MIX and each of the chip `rows` that exists to `alpha` together: what shapes only the
    repeats, dimmed while MIX is off. */
template <typename Knobs>
void fadeWetSide(Knobs& knobs, std::initializer_list<juce::Component*> rows, float alpha)
{
    for (std::size_t i = 0; i < kMixKnob; ++i)
        fadeTo(knobs[i], alpha);
    for (auto* row : rows)
        if (row != nullptr)
            fadeTo(*row, alpha);
}

/** The bypass lamp over the bypass foot: lit with its bloom while the pedal runs, dark brown when bypassed. */
inline void paintBypassLamp(juce::Graphics& g, bool running, juce::Colour lit)
{
    if (running)
        tolvane::light::ledBloomA(g, 123.0f, 564.0f, 16.5f, lit, 0.85f);
    g.setColour(running ? lit : juce::Colour(0xff342e26));
    g.fillEllipse(118.5f, 559.5f, 9.0f, 9.0f);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x59));
    g.drawEllipse(118.5f, 559.5f, 9.0f, 9.0f, 0.8f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x73));
    g.fillEllipse(119.58f, 560.58f, 3.06f, 3.06f);
}

/** The tempo lamp over the tap foot at `level` (limited to 0 .. 1): `unlit` moving toward `lit`, with a glow in
    `glow` above 0.01. */
inline void paintTempoLamp(juce::Graphics& g, float level, juce::Colour glow, juce::Colour unlit, juce::Colour lit)
{
    const float t = std::clamp(level, 0.0f, 1.0f);
    if (t > 0.01f)
    {
        g.setColour(alphaOf(glow, 0.5f * t));
        g.fillEllipse(229.0f, 556.0f, 16.0f, 16.0f);
    }
    g.setColour(unlit.interpolatedWith(lit, t));
    g.fillEllipse(232.5f, 559.5f, 9.0f, 9.0f);
}

/** The card's level bed: `level` (limited to 0 .. 1) of the card's 46-unit height, lowered to as little as 35 %
    by `duck` (below 0: fully lowered), in `accent` fading to `deep` at the floor with ruled lines; nothing
    below 0.01. */
inline void paintCardLevel(juce::Graphics& g, float level, float duck, juce::Colour accent, juce::Colour deep)
{
    const float k = duck < 0.0f ? 0.35f : 0.35f + 0.65f * std::min(1.0f, duck);
    const float fill = std::clamp(level, 0.0f, 1.0f) * k;
    if (!(fill > 0.01f))
        return;
    const float top = 172.0f - 46.0f * fill;
    g.setGradientFill(juce::ColourGradient(accent.withAlpha((juce::uint8)0x6b), 56.0f, top,
                                           deep.withAlpha((juce::uint8)0x99), 56.0f, 172.0f, false));
    g.fillRect(juce::Rectangle<float>(56.0f, top, 248.0f, 172.0f - top));
    g.setColour(accent.withAlpha((juce::uint8)0x47));
    for (float y = 168.0f; y > top + 2.0f; y -= 6.5f)
        g.drawLine(58.0f, y, 302.0f, y, 0.8f);
    g.setColour(accent.withAlpha((juce::uint8)0xd9));
    g.drawLine(56.0f, top, 304.0f, top, 1.4f);
}

/** The card's position marker at `t` (0 .. 1, limited by the caller) across the card: a soft dot in `head` at
    its top and a bar from `head` down to `foot`. */
inline void paintCardMarker(juce::Graphics& g, float t, juce::Colour head, juce::Colour foot)
{
    const float x = 56.0f + 248.0f * t;
    g.setColour(head.withAlpha((juce::uint8)0x33));
    g.fillEllipse(x - 5.0f, 144.0f, 10.0f, 10.0f);
    g.setGradientFill(juce::ColourGradient(head.withAlpha((juce::uint8)0xe6), x, 130.0f,
                                           foot.withAlpha((juce::uint8)0x73), x, 168.0f, false));
    g.fillRoundedRectangle(x - 1.2f, 129.0f, 2.4f, 40.0f, 1.2f);
}

} // namespace tolvane::pedal::tempoface
