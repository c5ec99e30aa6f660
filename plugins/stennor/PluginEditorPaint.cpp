// Stennor's face, drawn: the chrome rendered once per pixel scale, the display over it on every paint, and the
// places of the controls. Coordinates below are body units (face units less (10, 60)) unless they say otherwise.
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "framework/materials/Enclosure.h"
#include "pedal/face/FaceChrome.h"
#include "plugins/stennor/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stennor_ui
{
namespace
{
constexpr int kChromatic = 2;
constexpr float kRadius = 128.0f;
const juce::Point<float> kPivot{180.0f, 344.0f};

juce::Colour at(juce::Colour c, int alpha)
{
    return c.withAlpha(static_cast<juce::uint8>(alpha));
}

juce::Font sans(float height, int style = juce::Font::plain)
{
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, style);
}

juce::Font mono(float height, int style = juce::Font::plain)
{
    return juce::Font(juce::Font::getDefaultMonospacedFontName(), height, style);
}

/** The point at radius `r` from the pivot for `cents` (held to +-50, 1.5 degrees a cent, right of vertical). */
juce::Point<float> meterPoint(double cents, float r)
{
    const double a = std::clamp(cents, -50.0, 50.0) * 1.5 * std::numbers::pi / 180.0;
    return {kPivot.x + r * static_cast<float>(std::sin(a)), kPivot.y - r * static_cast<float>(std::cos(a))};
}

void drawBoxed(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box)
{
    g.drawText(text, box, juce::Justification::centred, true);
}

void drawSharp(juce::Graphics& g, float i)
{
    g.drawLine(i + 4.5f, 124.0f, i + 4.5f, 151.0f, 1.8f);
    g.drawLine(i + 10.0f, 123.0f, i + 10.0f, 150.0f, 1.8f);
    juce::Path bars;
    bars.startNewSubPath(i, 134.5f);
    bars.lineTo(i + 14.5f, 130.5f);
    bars.lineTo(i + 14.5f, 134.0f);
    bars.lineTo(i, 138.0f);
    bars.closeSubPath();
    bars.startNewSubPath(i, 143.0f);
    bars.lineTo(i + 14.5f, 139.0f);
    bars.lineTo(i + 14.5f, 142.5f);
    bars.lineTo(i, 146.5f);
    bars.closeSubPath();
    g.fillPath(bars);
}

void drawFlat(juce::Graphics& g, float i)
{
    g.drawLine(i + 2.5f, 121.0f, i + 2.5f, 150.0f, 1.8f);
    juce::Path bowl;
    bowl.startNewSubPath(i + 2.5f, 139.0f);
    bowl.cubicTo(i + 8.0f, 132.5f, i + 15.0f, 135.0f, i + 12.5f, 141.0f);
    bowl.cubicTo(i + 11.0f, 144.5f, i + 6.0f, 147.5f, i + 2.5f, 150.0f);
    g.strokePath(bowl, juce::PathStrokeType(2.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

//==============================================================================
void StennorAudioProcessorEditor::resized()
{
    chromeCache = {};
    modeSeg.setBounds(40, 514, 150, 20);
    tuningChip.setBounds(202, 514, 138, 20);
    a4Down.setBounds(40, 558, 24, 20);
    a4Up.setBounds(166, 558, 24, 20);
    dingLatch.setBounds(240, 558, 60, 20);
    foot.setBounds(167, 637, 46, 46);
    updateChip.setBounds((foot.getRight() + 370) / 2 - 32, foot.getY() + foot.getHeight() / 2 - 14, 64, 28);
}

void StennorAudioProcessorEditor::paint(juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!chromeCache.isValid() || std::abs(chromeScale - s) > 0.001f ||
        chromeCache.getWidth() != std::max(1, juce::roundToInt(static_cast<float>(getWidth()) * s)))
        renderChrome(s);

    if (chromeCache.isValid() && !g.isClipEmpty())
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImageTransformed(chromeCache, juce::AffineTransform::scale(1.0f / s));
    }

    juce::Graphics::ScopedSaveState body(g);
    g.setOrigin(10, 60);
    {
        juce::Graphics::ScopedSaveState display(g);
        paintDisplay(g);
    }

    // The A4 reference between its two keys.
    const int a4 = std::clamp(rounded("a4"), 436, 445);
    g.setColour(col::cream);
    g.setFont(mono(10.0f, juce::Font::bold));
    drawBoxed(g, "A4 " + juce::String(a4) + " HZ", {54.0f, 498.25f, 102.0f, 20.0f});

    // The mute lamp: a glow and a lit bead while muted, a dark bead otherwise.
    tolvane::pedal::FaceChrome::FootLamp::draw(g, {180.0f, 564.0f}, raw("mute") > 0.5f, col::ledwhite);
}

void StennorAudioProcessorEditor::renderChrome(float scale)
{
    ++chromeRenders;
    chromeCache = juce::Image(juce::Image::ARGB, std::max(1, juce::roundToInt(static_cast<float>(getWidth()) * scale)),
                              std::max(1, juce::roundToInt(static_cast<float>(getHeight()) * scale)), true);
    chromeScale = scale;
    juce::Graphics g(chromeCache);
    g.addTransform(juce::AffineTransform::scale(scale));

    tolvane::materials::drawEnclosureShadow(
        g, {10.0f, 60.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight}, 26.0f);

    juce::Graphics::ScopedSaveState body(g);
    g.addTransform(juce::AffineTransform::translation(10.0f, 60.0f));

    // The enclosure, from the shared pedal materials.
    tolvane::materials::Face enclosure;
    enclosure.bounds = {0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight};
    enclosure.radius = 26.0f;
    enclosure.body = juce::ColourGradient(col::body1, 0.0f, 0.0f, col::body3, tolvane::materials::kBodyWidth,
                                          tolvane::materials::kBodyHeight, false);
    enclosure.body.addColour(0.55, col::body2);
    enclosure.scaleInk = col::steel2;
    tolvane::materials::addFoot(enclosure, *this, foot);
    tolvane::materials::drawPedalChrome(g, enclosure, chromeScale);

    tolvane::light::drawSpaced(g, "STENNOR", tolvane::fonts::serif(30.0f), col::cream, 180.0f, 62.0f, 3.0f);
    tolvane::drawFaceVersion(g, "0.1.10", col::cream, 180.0f, 73.0f);

    // The rule under the wordmark, fading out to both sides.
    g.setGradientFill(juce::ColourGradient(at(col::steel2, 0), 60.0f, 0.0f, col::steel2, 180.0f, 0.0f, false));
    g.fillRect(juce::Rectangle<float>{60.0f, 77.0f, 120.0f, 1.4f});
    g.setGradientFill(juce::ColourGradient(col::steel2, 180.0f, 0.0f, at(col::steel2, 0), 300.0f, 0.0f, false));
    g.fillRect(juce::Rectangle<float>{180.0f, 77.0f, 120.0f, 1.4f});

    tolvane::light::drawSpaced(g, "TUNER", sans(8.5f), col::label, 180.0f, 92.0f, 1.9f);

    {
        // The display window: its shadow, the glass and a thin frame.
        juce::Graphics::ScopedSaveState window(g);
        g.setColour(at(juce::Colours::black, 0x8c));
        g.fillRoundedRectangle(16.0f, 106.0f, 328.0f, 248.0f, 14.0f);
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(0xff0d0e10), 0.0f, 104.0f, col::glass, 0.0f, 352.0f, false));
        g.fillRoundedRectangle(16.0f, 104.0f, 328.0f, 248.0f, 14.0f);
        g.setColour(juce::Colour(0xff2c2d31));
        g.drawRoundedRectangle(16.0f, 104.0f, 328.0f, 248.0f, 14.0f, 1.2f);
    }

    tolvane::light::drawSpaced(g, "INSTRUMENT", sans(8.0f), col::label, 105.0f, 450.25f, 1.6f);
    tolvane::light::drawSpaced(g, "TUNING", sans(8.0f), col::label, 261.0f, 450.25f, 1.6f);
    tolvane::light::drawSpaced(g, "REFERENCE", sans(8.0f), col::label, 105.0f, 494.25f, 1.6f);
    tolvane::light::drawSpaced(g, "MUTE", sans(9.0f), col::steel2, 180.0f, 642.0f, 2.0f);

    // The maker's mark: the framework's cut brass ring (a 14-unit ring centred on (146, 658)) and the name.
    tolvane::light::drawHouseMark(g, {138.0f, 650.0f, 16.0f, 16.0f});
    tolvane::light::drawSpaced(g, "TOLVANE", tolvane::fonts::serif(10.0f), col::label, 189.0f, 662.0f, 3.2f);
}

//==============================================================================
void StennorAudioProcessorEditor::paintDisplay(juce::Graphics& g)
{
    const Reading r = currentReading();
    const int mode = rounded("mode");
    const int t = mode == kChromatic ? r.nearest : r.target;
    const bool named = r.valid && t >= 0;
    const bool locked = r.valid && lockShown;
    const auto live = locked ? col::green : (r.valid ? col::amber : col::grey);

    // Lock glow.
    if (flashUntil > clock() || (fakeReadingActive && locked))
    {
        g.setGradientFill(
            juce::ColourGradient(at(col::green, 0x33), 180.0f, 164.0f, at(col::green, 0), 180.0f, 334.0f, true));
        g.fillRoundedRectangle(16.0f, 104.0f, 328.0f, 248.0f, 14.0f);
    }

    // The note: its letter, a drawn accidental and the octave.
    const auto name = named ? juce::String::fromUTF8(tolvane::tuner::noteName(t, spell())) : juce::String();
    const auto letter = named ? name.substring(0, 1) : juce::String::fromUTF8("\xe2\x80\x93");
    const auto letterColour = locked ? juce::Colour(0xffebf7e6) : col::cream;
    const auto letterFont = tolvane::fonts::serif(58.0f);
    const float w = letterFont.getStringWidthFloat(letter);
    const bool accidental = name.length() >= 2;
    const float e = accidental ? 18.0f : 0.0f;
    const float x = 180.0f - (w + e) / 2.0f;
    g.setColour(letterColour);
    g.setFont(letterFont);
    g.drawSingleLineText(letter, juce::roundToInt(x), 160);
    if (accidental)
    {
        if (name.contains(juce::String::fromUTF8("\xe2\x99\xaf")))
            drawSharp(g, x + w + 2.0f);
        else
            drawFlat(g, x + w + 2.0f);
    }
    if (named)
    {
        g.setColour(col::grey);
        g.setFont(tolvane::fonts::serif(18.0f));
        g.drawSingleLineText(juce::String(t / 12 - 1), juce::roundToInt(x + w + e + 4.0f), 160);
    }

    // Status or cents.
    juce::String status;
    if (!r.valid)
        status = "play a string";
    else if (locked)
        status = "IN TUNE";
    else if (shownCents > 0)
        status = "+" + juce::String(shownCents) + juce::String::fromUTF8(" \xc2\xa2");
    else if (shownCents < 0)
        status = juce::String::fromUTF8("\xe2\x88\x92") + juce::String(-static_cast<juce::int64>(shownCents)) +
                 juce::String::fromUTF8(" \xc2\xa2");
    else
        status = juce::String::fromUTF8("0 \xc2\xa2");
    g.setColour(live);
    g.setFont(mono(r.valid ? 16.0f : 11.0f));
    drawBoxed(g, status, {40.0f, 168.0f, 280.0f, 20.0f});

    int notes[8] = {};
    const int n = drawnStrings(notes);

    // The frequency, and which string it is.
    if (r.valid)
    {
        auto line = juce::String(static_cast<double>(r.hz), 2) + " HZ";
        for (int i = 0; i < n; ++i)
            if (notes[i] == r.target)
            {
                line << juce::String::fromUTF8(" \xc2\xb7 STRING ") << (n - i);
                break;
            }
        g.setColour(col::grey);
        g.setFont(mono(8.5f));
        drawBoxed(g, line, {40.0f, 188.0f, 280.0f, 12.0f});
    }

    // The centre wedge: the band from 0.7 R to R between -1.5 and +1.5 cents.
    {
        juce::Path wedge;
        wedge.startNewSubPath(176.48232f, 254.46909f);
        wedge.lineTo(174.97475f, 216.09868f);
        wedge.lineTo(185.02525f, 216.09868f);
        wedge.lineTo(183.51768f, 254.46909f);
        wedge.closeSubPath();
        g.setColour(at(col::green, locked ? 0x99 : 0x38));
        g.fillPath(wedge);
    }

    // The scale.
    g.setFont(mono(9.0f, juce::Font::bold));
    for (int c = -50; c <= 50; c += 5)
    {
        const bool major = c == 0 || std::abs(c) == 10 || std::abs(c) == 25 || std::abs(c) == 50;
        g.setColour(c == 0 ? col::green : (major ? col::cream : at(col::grey, 0x99)));
        g.drawLine(juce::Line<float>(meterPoint(c, (major ? 0.72f : 0.8f) * kRadius), meterPoint(c, kRadius)),
                   major ? 2.0f : 1.3f);
        if (major && c != 0)
        {
            const auto p = meterPoint(c, 0.6f * kRadius);
            g.setColour(col::grey);
            drawBoxed(g, (c > 0 ? "+" : "-") + juce::String(std::abs(c)),
                      juce::Rectangle<float>(32.0f, 12.0f).withCentre(p));
        }
    }

    // The in-tune arc, while locked.
    if (locked)
    {
        juce::Path arc;
        arc.startNewSubPath(meterPoint(-9.0, 1.07f * kRadius));
        for (int k = 1; k <= 36; ++k)
            arc.lineTo(meterPoint(-9.0 + 0.5 * k, 1.07f * kRadius));
        g.setColour(at(col::green, 0x59));
        g.strokePath(arc, juce::PathStrokeType(7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The needle and its pivot.
    g.setColour(locked ? col::green : (r.valid ? col::amber : at(col::grey, 0x80)));
    g.drawLine(juce::Line<float>(kPivot, meterPoint(std::isfinite(needle) ? needle : 0.0, 1.03f * kRadius)),
               locked ? 4.0f : 3.0f);
    g.setColour(locked ? col::green : col::cream);
    g.fillEllipse(174.0f, 338.0f, 12.0f, 12.0f);

    // The strings, or the chromatic caption.
    if (mode == kChromatic)
    {
        g.setColour(col::grey);
        g.setFont(sans(8.0f));
        drawBoxed(g, "CHROMATIC: ANY NOTE", {40.0f, 402.25f, 280.0f, 14.0f});
        return;
    }
    if (n <= 0)
        return;
    const float size = n <= 6 ? 38.0f : 34.0f;
    const float x0 = 180.0f - (static_cast<float>(n) * size + static_cast<float>(n - 1) * 7.0f) / 2.0f;
    const int spelling = spell();
    for (int i = 0; i < n; ++i)
    {
        const float tx = x0 + static_cast<float>(i) * (size + 7.0f);
        const int k = n - i;
        const bool isTarget = r.valid && r.target == notes[i];
        const bool tuned = tunedStrings.count(k) > 0;

        g.setColour(juce::Colour(0xff0c0c0e));
        g.fillRoundedRectangle(tx, 390.25f, size, 40.0f, 8.0f);
        g.setColour(isTarget ? col::steel1 : (tuned ? col::greenDk : at(col::label, 0x4c)));
        g.drawRoundedRectangle(tx + 0.5f, 390.75f, std::max(size - 1.0f, 0.0f), 39.0f, 8.0f, isTarget ? 2.0f : 1.0f);

        g.setColour(isTarget || tuned ? col::cream : at(col::label, 0xb2));
        g.setFont(tolvane::fonts::serif(15.0f));
        drawBoxed(g, juce::String::fromUTF8(tolvane::tuner::noteName(notes[i], spelling)), {tx, 393.25f, size, 28.0f});
        g.setColour(col::grey);
        g.setFont(mono(7.5f));
        drawBoxed(g, juce::String(k), {tx, 417.25f, size, 13.0f});

        if (tuned)
        {
            g.setColour(col::greenDk);
            g.fillEllipse(tx + size - 9.0f, 386.25f, 11.0f, 11.0f);
            juce::Path check;
            check.startNewSubPath(tx + size - 6.5f, 391.75f);
            check.lineTo(tx + size - 4.3f, 393.85f);
            check.lineTo(tx + size - 0.8f, 389.45f);
            g.setColour(col::ledwhite);
            g.strokePath(check, juce::PathStrokeType(1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }
}

} // namespace stennor_ui
