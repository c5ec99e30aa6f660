#include "framework/materials/Chips.h"
#include "framework/materials/FittedText.h"
#include "framework/platform/Environment.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::materials
{
namespace
{
// Exact-integer results (255 - 7 / 1.4 = 250) must not drop to the integer below through float error;
// every true fraction of the amounts in use is far larger than this.
constexpr double kTruncationSlack = 1.0e-4;

juce::uint8 brightenChannel (juce::uint8 c, float amount) noexcept
{
    const auto v = 255.0 - (255.0 - c) / (1.0 + (double) amount);
    return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (v + kTruncationSlack));
}

juce::uint8 darkenChannel (juce::uint8 c, float amount) noexcept
{
    const auto v = (double) c / (1.0 + (double) amount);
    return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (v + kTruncationSlack));
}

juce::Colour black (juce::uint8 alpha) { return juce::Colour (juce::uint8 (0), 0, 0, alpha); }
juce::Colour white (juce::uint8 alpha) { return juce::Colour (juce::uint8 (255), 255, 255, alpha); }

juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

void fillPill (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    g.fillRoundedRectangle (r, juce::jmax (0.0f, radius));
}

void outlinePill (juce::Graphics& g, juce::Rectangle<float> r, float radius, float lineWidth)
{
    g.drawRoundedRectangle (r, juce::jmax (0.0f, radius), lineWidth);
}

void clipToPill (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    juce::Path p;
    p.addRoundedRectangle (r, juce::jmax (0.0f, radius));
    g.reduceClipRegion (p);
}

void addTriangle (juce::Path& p, float x1, float y1, float x2, float y2, float x3, float y3)
{
    p.addTriangle (x1, y1, x2, y2, x3, y3);
}

// One open wave through `points` samples of v over [t0, t1], 13 units wide and 2.9 high around the centre.
template <class Shape>
void addWave (juce::Path& p, juce::Point<float> c, float t0, float t1, int points, float offset, Shape v)
{
    for (int i = 0; i < points; ++i)
    {
        const float t = t0 + (t1 - t0) * (float) i / (float) (points - 1);
        const juce::Point<float> at (c.x - 6.5f + 13.0f * t, c.y - 2.9f * v (t) + offset);
        if (i == 0)
            p.startNewSubPath (at);
        else
            p.lineTo (at);
    }
}

const juce::String& fitReportPath()
{
    static const juce::String path = [] { return tolvane::environment("TOLVANE_QC_CHIP_FIT"); }();
    return path;
}

void drawLettering (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    const auto font = chipdetail::labelFont();
    g.setFont (font);
    chipdetail::qcFit (text, font, area);
    fitted::draw (g, text, font, area, juce::Justification::centred);
}
} // namespace

juce::Colour brighten (juce::Colour colour, float amount) noexcept
{
    return juce::Colour (brightenChannel (colour.getRed(), amount), brightenChannel (colour.getGreen(), amount),
                         brightenChannel (colour.getBlue(), amount), colour.getAlpha());
}

juce::Colour darken (juce::Colour colour, float amount) noexcept
{
    return juce::Colour (darkenChannel (colour.getRed(), amount), darkenChannel (colour.getGreen(), amount),
                         darkenChannel (colour.getBlue(), amount), colour.getAlpha());
}

ChipPalette darkCoatChips (juce::Colour c1, juce::Colour c2, juce::Colour c3, juce::Colour c4, juce::Colour c5)
{
    const float h = c2.getHue(); // 0 for grey and black
    auto hsb = [h] (float saturation, float brightness) { return juce::Colour::fromHSV (h, saturation, brightness, 1.0f); };

    ChipPalette p;
    p.dark = true;
    p.slotTop = hsb (0.3f, 0.035f);
    p.slotBottom = hsb (0.3f, 0.075f);
    p.keyTop = c1;
    p.keyMid = c2;
    p.keyBottom = c3;
    p.keyInk = c4;
    p.engraveInk = c5;
    p.keyHighlight = brighten (c1, 0.4f);
    p.lamp = c2;
    p.plainTop = hsb (0.1f, 0.3f);
    p.plainMid = hsb (0.1f, 0.18f);
    p.plainBottom = hsb (0.1f, 0.09f);
    p.plainInk = juce::Colour (0xffe9e4dc);
    p.lensOff = hsb (0.22f, 0.13f);
    return p;
}

ChipPalette lightCoatChips (juce::Colour ink, juce::Colour accent)
{
    const juce::Colour light (0xfffafaf7);
    return { false,
             ink.withAlpha ((juce::uint8) 0x29),
             ink.withAlpha ((juce::uint8) 0x14),
             brighten (ink, 0.55f),
             brighten (ink, 0.2f),
             ink,
             light,
             ink.withAlpha ((juce::uint8) 0xb8),
             ink,
             accent,
             brighten (ink, 0.55f),
             brighten (ink, 0.2f),
             ink,
             light,
             juce::Colour (0x8c3a3c42) };
}

namespace chipdetail
{
void slot (juce::Graphics& g, juce::Rectangle<float> r, const ChipPalette& p)
{
    const float radius = r.getHeight() / 2.0f;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    // Lip: a light edge just below the recess.
    g.setColour (white (p.dark ? 0x12 : 0xd9));
    outlinePill (g, r.translated (0.0f, 0.8f), radius, 1.0f);

    g.setGradientFill (juce::ColourGradient (p.slotTop, x, y, p.slotBottom, x, y + h, false));
    fillPill (g, r, radius);

    {
        juce::Graphics::ScopedSaveState state (g);
        clipToPill (g, r, radius);
        g.setGradientFill (
            juce::ColourGradient (black (p.dark ? 0x99 : 0x38), x, y, juce::Colours::transparentBlack, x, y + 0.45f * h, false));
        g.fillRect (r);
    }

    // Rim: shadowed at the top left, catching light at the bottom right.
    juce::ColourGradient rim (black (p.dark ? 0xd9 : 0x66), x, y, white (p.dark ? 0x1f : 0x8c), x + w, y + h, false);
    rim.addColour (0.5, juce::Colours::transparentBlack);
    g.setGradientFill (rim);
    outlinePill (g, nonNegative (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f), radius - 0.5f, 1.0f);
}

void key (juce::Graphics& g, juce::Rectangle<float> r, const ChipPalette& p, bool pressed)
{
    const float radius = r.getHeight() / 2.0f;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const auto face = pressed ? nonNegative (x + 0.6f, y + 1.4f, w - 1.2f, h - 0.8f) : r;

    if (! pressed)
    {
        g.setColour (black (p.dark ? 0x8c : 0x4c));
        fillPill (g, { x, y + 1.3f, w, h }, radius);
    }

    juce::ColourGradient body (pressed ? darken (p.keyMid, 0.3f) : p.keyTop, face.getX(), face.getY(),
                               pressed ? darken (p.keyBottom, 0.25f) : p.keyBottom, face.getX(), face.getBottom(), false);
    body.addColour (0.45, pressed ? darken (p.keyMid, 0.35f) : p.keyMid);
    g.setGradientFill (body);
    fillPill (g, face, radius);

    if (! pressed)
    {
        juce::Graphics::ScopedSaveState state (g);
        clipToPill (g, r, radius);
        g.setGradientFill (juce::ColourGradient (white (0x61), x, y, juce::Colours::transparentWhite, x, y + 0.42f * h, false));
        outlinePill (g, r.reduced (0.5f), radius - 0.5f, 1.0f);
    }

    g.setColour (black (0x73));
    outlinePill (g, nonNegative (face.getX() + 0.25f, face.getY() + 0.25f, face.getWidth() - 0.5f, face.getHeight() - 0.5f),
                 radius, 0.6f);
}

void lens (juce::Graphics& g, juce::Rectangle<float> r, const ChipPalette& p, bool lit)
{
    const float radius = r.getHeight() / 2.0f;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    if (lit)
    {
        g.setColour (p.lamp.withAlpha (juce::uint8 (0x47)));
        fillPill (g, { x - 2.0f, y - 1.6f, w + 4.0f, h + 3.2f }, radius + 1.6f);
        g.setGradientFill (juce::ColourGradient (brighten (p.lamp, 0.9f), x + w / 2.0f, y + radius, p.lamp, x + w, y + radius, true));
        fillPill (g, r, radius);
    }
    else
    {
        g.setColour (p.lensOff);
        fillPill (g, r, radius);
        g.setColour (white (p.dark ? 0x14 : 0x80));
        g.drawLine (x + radius, y + h + 0.3f, x + w - radius, y + h + 0.3f, 0.6f);
    }
}

Glyph glyph (const juce::String& token, juce::Point<float> c)
{
    Glyph out;
    auto& p = out.path;
    const float cx = c.x, cy = c.y;

    if (token == "@down")
        addTriangle (p, cx - 3.6f, cy - 3.1f, cx + 3.6f, cy - 3.1f, cx, cy + 3.1f);
    else if (token == "@up")
        addTriangle (p, cx - 3.6f, cy + 3.1f, cx + 3.6f, cy + 3.1f, cx, cy - 3.1f);
    else if (token == "@fwd")
        addTriangle (p, cx - 3.1f, cy - 3.6f, cx - 3.1f, cy + 3.6f, cx + 3.41f, cy);
    else if (token == "@rev")
        addTriangle (p, cx + 3.1f, cy - 3.6f, cx + 3.1f, cy + 3.6f, cx - 3.41f, cy);
    else if (token == "@both")
    {
        addTriangle (p, cx - 0.9f, cy - 3.6f, cx - 0.9f, cy + 3.6f, cx - 6.79f, cy);
        addTriangle (p, cx + 0.9f, cy - 3.6f, cx + 0.9f, cy + 3.6f, cx + 6.79f, cy);
    }
    else if (token == "@clean" || token == "@warm" || token == "@broken")
    {
        constexpr float twoPi = juce::MathConstants<float>::twoPi;
        auto sine = [] (float t) { return std::sin (twoPi * t); };
        out.stroked = true;
        if (token == "@clean")
            addWave (p, c, 0.0f, 1.0f, 49, 0.0f, sine);
        else if (token == "@warm")
            addWave (p, c, 0.0f, 1.0f, 49, 0.0f,
                     [] (float t) { return std::tanh (1.8f * std::sin (twoPi * t)) / std::tanh (1.8f); });
        else
        {
            addWave (p, c, 0.0f, 0.29f, 13, 0.0f, sine);
            addWave (p, c, 0.41f, 0.61f, 13, 1.1f, sine);
            addWave (p, c, 0.73f, 1.0f, 13, -0.9f, sine);
        }
    }
    return out;
}

void label (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    if (! text.startsWithChar ('@'))
    {
        drawLettering (g, text, area);
        return;
    }

    const auto shape = glyph (text, area.getCentre());
    if (shape.stroked)
        g.strokePath (shape.path, juce::PathStrokeType (1.35f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    else
        g.fillPath (shape.path);
}

juce::Font labelFont()
{
    return juce::Font (8.0f, juce::Font::bold).withExtraKerningFactor (0.06f);
}

bool appendReportLine (const juce::String& path, const juce::String& line)
{
    // The name comes from the environment: take it only as a plain absolute file name.
    if (! path.startsWithChar ('/'))
        return false;
    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    // No following a planted symbolic link, no blocking on a pipe, no truncation.
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    bool written = false;
    struct stat info {};
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        const char* bytes = line.toRawUTF8();
        const auto size = std::strlen (bytes);
        written = ::write (fd, bytes, size) == (ssize_t) size;
    }
    ::close (fd);
    return written;
}

void qcFit (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area)
{
    const auto& path = fitReportPath();
    if (path.isEmpty())
        return;

    if (fitted::readsWhole (text, font, area.getWidth()))
        return;
    const float needed = font.getStringWidthFloat (text);

    // One report is one line, whatever the label holds.
    const auto flat = text.replaceCharacters ("\r\n", "  ");
    appendReportLine (path, flat + " need " + juce::String (needed, 1) + " have " + juce::String (area.getWidth(), 1) + "\r\n");
}

ChipLayout layout (juce::Rectangle<float> bounds, float textWidth)
{
    ChipLayout out;
    const auto s = nonNegative (bounds.getX() + 0.5f, bounds.getY() + 1.0f, bounds.getWidth() - 1.0f, bounds.getHeight() - 2.0f);
    out.slot = s;

    if (s.getWidth() >= 35.2f + textWidth)
    {
        out.text = { s.getX() + 8.0f, s.getY(), s.getWidth() - 8.0f, s.getHeight() };
        out.lens = true;
    }
    else if (s.getWidth() >= textWidth + 21.6f)
    {
        const float width = juce::jmax (0.0f, juce::jmax (s.getWidth() - 16.6f, 0.0f) - 2.0f);
        out.text = { s.getX() + 16.6f, s.getY(), width, s.getHeight() };
        out.lens = true;
    }
    else
    {
        out.text = s;
    }
    return out;
}
} // namespace chipdetail

void drawChipButton (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, bool down, bool on,
                     float progress, const ChipPalette& palette, bool latching, juce::Colour progressColour, ChipStyle)
{
    auto parts = chipdetail::layout (bounds, chipdetail::labelFont().getStringWidthFloat (text));
    const auto s = parts.slot;
    chipdetail::slot (g, s, palette);

    const bool raised = ! latching || on;
    if (raised)
    {
        const auto k = nonNegative (s.getX() + 0.8f, s.getY() + 1.6f, s.getWidth() - 1.6f, s.getHeight() - 3.2f);
        auto keyColours = palette;
        if (! latching)
        {
            keyColours.keyTop = palette.plainTop;
            keyColours.keyMid = palette.plainMid;
            keyColours.keyBottom = palette.plainBottom;
            keyColours.keyInk = palette.plainInk;
        }
        chipdetail::key (g, k, keyColours, down);

        if (progress >= 0.0f)
        {
            const auto face = down ? nonNegative (k.getX() + 0.6f, k.getY() + 1.4f, k.getWidth() - 1.2f, k.getHeight() - 0.8f) : k;
            juce::Graphics::ScopedSaveState state (g);
            clipToPill (g, face, face.getHeight() / 2.0f);
            const auto fill = progressColour.getAlpha() == 0 ? palette.lamp : progressColour;
            g.setColour (fill.withAlpha (juce::uint8 (0xd9)));
            g.fillRect (face.withWidth (face.getWidth() * juce::jmin (progress, 1.0f)));
        }

        if (down)
            parts.text.translate (0.0f, 1.0f);
    }
    else if (down)
    {
        g.setColour (black (palette.dark ? 0x40 : 0x1a));
        fillPill (g, nonNegative (s.getX() + 1.0f, s.getY() + 1.0f, s.getWidth() - 2.0f, s.getHeight() - 2.0f), s.getHeight() / 2.0f - 1.0f);
        parts.text.translate (0.0f, 0.6f);
    }

    if (parts.lens)
    {
        const float drop = raised && down ? 1.0f : 0.0f;
        chipdetail::lens (g, { s.getX() + 9.0f, s.getY() + s.getHeight() / 2.0f - 2.3f + drop, 4.6f, 4.6f }, palette,
                          on || progress >= 0.0f);
    }

    if (raised)
    {
        g.setColour (latching ? palette.keyInk : palette.plainInk);
        drawLettering (g, text, parts.text); // plain text: no glyph tokens on a raised key
    }
    else
    {
        // Engraved: a faint highlight just below, then the ink.
        g.setColour (white (palette.dark ? 0x14 : 0xcc));
        chipdetail::label (g, text, parts.text.translated (0.0f, 0.7f));
        g.setColour (palette.engraveInk);
        chipdetail::label (g, text, parts.text);
    }
}

void drawChipButton (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, bool pressed, bool lit,
                     const ChipPalette& palette, bool latching)
{
    drawChipButton (g, bounds, text, pressed, lit, -1.0f, palette, latching);
}

} // namespace tolvane::materials
