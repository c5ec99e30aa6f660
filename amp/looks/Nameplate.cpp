#include "amp/looks/Nameplate.h"

#include "amp/looks/Clickable.h"
#include "amp/looks/NameplateDetail.h"
#include "amp/looks/Palette.h"
#include "amp/looks/Tone3000Art.h"
#include "framework/light/Light.h"
#include "framework/pictures/Pictures.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel_ui
{

namespace bk
{
juce::Font serif(float height, bool italic)
{
    return juce::Font("Georgia", height, italic ? juce::Font::italic : juce::Font::plain);
}
} // namespace bk

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

juce::Colour atOpacity(juce::Colour c, float f)
{
    const auto alpha = f >= 1.0f ? 255 : (int)std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f);
    return c.withAlpha((juce::uint8)alpha);
}

juce::Rectangle<float> grown(juce::Rectangle<float> r, float grow, float move)
{
    return {r.getX() - grow, r.getY() + move - grow, std::max(r.getWidth() + 2 * grow, 0.0f),
            std::max(r.getHeight() + 2 * grow, 0.0f)};
}

juce::Rectangle<float> insetClamped(juce::Rectangle<float> r, float dx, float dy)
{
    return {r.getX() + dx, r.getY() + dy, std::max(r.getWidth() - 2 * dx, 0.0f), std::max(r.getHeight() - 2 * dy, 0.0f)};
}

juce::Path rounded(juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(r, corner);
    return p;
}

void fillCircle(juce::Graphics& g, juce::Point<float> c, float radius)
{
    g.fillEllipse(c.x - radius, c.y - radius, 2 * radius, 2 * radius);
}

float stringWidth(const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

bool isBreakAfter(juce::juce_wchar c, int pass)
{
    if (pass == 0)
        return c == ' ';
    if (pass == 1)
        return c == '+' || c == '-' || c == '/' || c == '_';
    return true;
}
} // namespace

namespace detail
{

LeftWholeLayout layoutLeftWhole(const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, float top)
{
    LeftWholeLayout out;
    out.bottom = area.getBottom();
    if (text.isEmpty() || area.getWidth() <= 0 || area.getHeight() <= 0)
        return out;

    for (int k = 0; k <= bk::kShrinkSteps; ++k)
    {
        const auto f = font.withHeight(font.getHeight() * (1.0f - bk::kShrinkStep * (float)k));
        if (stringWidth(f, text) <= area.getWidth())
        {
            out.lines = 1;
            out.first = text;
            out.height = f.getHeight();
            out.y0 = area.getY();
            return out;
        }
    }

    // Every candidate break costs two measurements, so very long texts (which no two lines of a strip could
    // hold anyway) go straight to the ellipsis.
    const int length = text.length();
    if (length <= kLongestBrokenName)
    {
        for (float scale = 0.85f; scale >= 0.699f; scale -= 0.05f)
        {
            const auto f = font.withHeight(font.getHeight() * scale);
            int best = -1;
            float bestDiff = 0;
            juce::String bestOne, bestTwo;
            for (int pass = 0; pass < 3 && best < 0; ++pass)
            {
                for (int i = 1; i < length; ++i)
                {
                    if (!isBreakAfter(text[i - 1], pass))
                        continue;
                    const auto one = text.substring(0, i).trimEnd();
                    const auto two = text.substring(i).trimStart();
                    const auto w1 = stringWidth(f, one);
                    // Line one only grows with i (a longer prefix holds the shorter one), so no later break of
                    // this pass can fit either.
                    if (w1 > area.getWidth())
                        break;
                    const auto w2 = stringWidth(f, two);
                    if (w2 > area.getWidth())
                        continue;
                    const auto diff = std::abs(w1 - w2);
                    if (best < 0 || diff < bestDiff)
                    {
                        best = i;
                        bestDiff = diff;
                        bestOne = one;
                        bestTwo = two;
                    }
                }
            }
            if (best >= 0)
            {
                const auto h = f.getHeight();
                out.lines = 2;
                out.first = bestOne;
                out.second = bestTwo;
                out.height = h;
                out.y0 = top >= 0 ? top : area.getY() + 1.0f - h / 2.0f;
                out.bottom = out.y0 + 2 * h;
                return out;
            }
        }
    }

    out.lines = 1;
    out.ellipsis = true;
    out.first = text;
    out.height = font.getHeight() * bk::kShrinkFloor;
    out.y0 = area.getY();
    return out;
}

void drawLeftWhole(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                   float* bottom, float top)
{
    const auto layout = layoutLeftWhole(text, font, area, top);
    if (bottom != nullptr)
        *bottom = layout.bottom;
    if (layout.lines == 0)
        return;

    const auto f = font.withHeight(layout.height);
    g.setFont(f);
    if (layout.lines == 2)
    {
        const auto h = layout.height;
        g.drawText(layout.first, juce::Rectangle<float>(area.getX(), layout.y0, area.getWidth(), h),
                   juce::Justification::centredLeft, false);
        g.drawText(layout.second, juce::Rectangle<float>(area.getX(), layout.y0 + h, area.getWidth(), h),
                   juce::Justification::centredLeft, false);
    }
    else if (layout.ellipsis)
        g.drawText(text, area, juce::Justification::centredLeft, true);
    else
        g.drawText(text,
                   juce::Rectangle<float>(area.getX(), area.getY(), area.getWidth(),
                                          std::max(layout.height + 2.0f, area.getHeight())),
                   juce::Justification::centredLeft, false);
}

} // namespace detail

void drawRingButton(juce::Graphics& g, juce::Point<float> c, float size, bool on, bool hover)
{
    const auto R = size / 2.0f;
    if (on)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x61ff4638), c, juce::Colour(0x00ff4638),
                                               c.translated(1.55f * R, 0), true));
        fillCircle(g, c, 1.55f * R);
    }

    {
        juce::ColourGradient body(juce::Colour(0xfff4f5f6), c.translated(-0.45f * R, -0.55f * R), juce::Colour(0xff9da2a6),
                                  c.translated(0.65f * R, 0.75f * R), true);
        body.addColour(0.55, juce::Colour(0xffd2d6d9));
        g.setGradientFill(body);
        fillCircle(g, c, R);
    }

    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x38));
    for (int k = 0; k < 12; ++k)
    {
        const auto a = 0.3f + (float)k * kPi / 6.0f;
        const juce::Point<float> d{std::cos(a), std::sin(a)};
        g.drawLine({c + d * (0.70f * R), c + d * (0.92f * R)}, 0.5f);
    }

    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x73));
    g.drawEllipse(c.x - R + 0.3f, c.y - R + 0.3f, size - 0.6f, size - 0.6f, 0.6f);

    const auto r = 0.68f * R;
    g.setColour(juce::Colour(0xff2a2b2c));
    fillCircle(g, c, r);

    const auto ring = !on ? juce::Colour(0xff57544c) : hover ? juce::Colour(0xffff8f80) : juce::Colour(0xffff4638);
    g.setColour(ring);
    const auto rr = 0.84f * r;
    g.drawEllipse(c.x - rr, c.y - rr, 2 * rr, 2 * rr, std::max(0.17f * R, 0.9f));

    const auto q = (on ? 0.46f : 0.49f) * R;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xfff2f3f4), c.translated(-0.5f * q, -0.6f * q),
                                           juce::Colour(0xffaeb3b7), c.translated(0.7f * q, 0.8f * q), true));
    fillCircle(g, c, q);

    if (!on)
    {
        g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x59));
        g.drawEllipse(c.x - q, c.y - q + 0.4f, 2 * q, 2 * q, 0.5f);
    }

    const auto a = 0.62f * q;
    juce::Path glyph;
    glyph.addCentredArc(c.x, c.y + 0.06f * a, a, a, 0.0f, 0.22f * kPi, 1.78f * kPi, true);
    glyph.startNewSubPath(c.x, c.y - 1.05f * a);
    glyph.lineTo(c.x, c.y - 0.05f * a);
    g.setColour(on ? juce::Colour(0xffd12a1e) : juce::Colour(0xff7d8186));
    g.strokePath(glyph, juce::PathStrokeType(std::max(0.11f * R, 0.7f), juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));
}

Nameplate::Nameplate() : juce::Button("capture")
{
    pointable(*this, true);
}

Nameplate::~Nameplate() = default;

void Nameplate::setPicture(const juce::File& file)
{
    juce::String key;
    const auto path = file.getFullPathName();
    struct stat st{};
    // stat follows links; only a regular file is keyed, so a pipe, a device or a socket is never opened.
    if (path.isNotEmpty() && ::stat(path.toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode))
    {
        const auto ms = (juce::int64)st.st_mtim.tv_sec * 1000 + (juce::int64)st.st_mtim.tv_nsec / 1000000;
        key = path + ":" + juce::String(ms);
    }

    if (key == pictureKey)
        return;

    pictureKey = key;
    picture = {};
    if (key.isNotEmpty())
        picture = tolvane::pictures::decodeFile(file);
    repaint();
}

juce::Rectangle<float> Nameplate::switchZone() const
{
    if (!(switchable && loaded && refusal.isEmpty() && isEnabled()))
        return {};
    const auto s = std::max(0.62f * geometry.stepSize, 16.0f);
    const auto m = std::max(0.35f * s, 5.0f);
    const auto& b = geometry.body;
    return {b.getX() + b.getWidth() - m - s, b.getY() + m, s, s};
}

int Nameplate::zoneAtPoint(juce::Point<float> p) const
{
    const auto sw = switchZone();
    if (!sw.isEmpty() && sw.contains(p))
        return switchZoneId;

    const auto& b = geometry.body;
    if (steppable && isEnabled() && (loaded || b.getWidth() >= 80.0f))
    {
        const auto s = geometry.stepSize;
        const auto m = std::max(0.3f * s, 4.0f);
        const auto top = b.getY() + b.getHeight() / 2.0f - s / 2.0f - 4.0f;
        const auto d = std::max(s + 8.0f, 0.0f);
        if (juce::Rectangle<float>(b.getX() + m - 4.0f, top, d, d).contains(p))
            return previousZone;
        if (juce::Rectangle<float>(b.getX() + b.getWidth() - m - s - 4.0f, top, d, d).contains(p))
            return nextZone;
    }
    return bodyZone;
}

bool Nameplate::hitTest(int x, int y)
{
    const juce::Point<float> p{(float)x, (float)y};
    if (geometry.body.contains(p))
        return true;
    if (!geometry.titleArea.isEmpty() && geometry.titleArea.contains(p))
        return true;
    return !geometry.subArea.isEmpty() && geometry.subArea.contains(p);
}

void Nameplate::mouseMove(const juce::MouseEvent& e)
{
    const auto z = zoneAtPoint(e.position);
    if (z != hoverZone)
    {
        hoverZone = z;
        ++hoverRepaints;
        repaint();
    }
}

void Nameplate::mouseExit(const juce::MouseEvent& e)
{
    juce::Button::mouseExit(e);
    if (hoverZone != 0)
    {
        hoverZone = 0;
        ++hoverRepaints;
        repaint();
    }
}

void Nameplate::mouseDown(const juce::MouseEvent& e)
{
    downZone = zoneAtPoint(e.position);
    juce::Button::mouseDown(e);
}

void Nameplate::enablementChanged()
{
    juce::Button::enablementChanged();
    repaint();
    pointable(*this, true);
}

void Nameplate::clicked(const juce::ModifierKeys& mods)
{
    if (mods.isPopupMenu() || mods.isCtrlDown())
    {
        if (loaded && onClear)
            onClear();
        return;
    }
    if (downZone == bodyZone)
    {
        if (onClick)
            onClick();
    }
    else if (downZone == switchZoneId)
    {
        if (onSwitch)
            onSwitch();
    }
    else if (onStep)
        onStep(downZone);
    else if (onClick)
        onClick();
}

void Nameplate::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    paintBackline(g, highlighted && hoverZone == 0, down && downZone == 0);
}

void Nameplate::paintBackline(juce::Graphics& g, bool bodyHover, bool bodyDown)
{
    const auto& B = geometry.body;
    const auto u = B.getHeight() / 132.0f;
    const auto r = geometry.corner;
    const auto enabled = isEnabled();
    const auto P = rounded(B, r);

    // Shadow.
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x1f));
    static constexpr float layers[4][3]{{4, 0, 0}, {7, 1.5f, 2}, {10, 3, 4}, {13, 4.5f, 6}};
    for (const auto& l : layers)
        g.fillRoundedRectangle(grown(B, l[1] * u, l[0] * u), r + l[2]);

    paintBody(g, P);

    if (loaded)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x12));
        g.drawRoundedRectangle(B.getX() + 0.5f, B.getY() + 0.5f, std::max(B.getWidth() - 1, 0.0f),
                               std::max(B.getHeight() - 1, 0.0f), r, 1.0f);
    }

    if ((bodyHover || bodyDown) && enabled)
    {
        const juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(P);
        g.setColour(juce::Colours::white.withAlpha((juce::uint8)(bodyDown ? 0x1a : 0x0d)));
        g.fillRect(B);
    }

    if (loaded)
    {
        if (switchable && refusal.isEmpty() && enabled && !switchOn)
        {
            const juce::Graphics::ScopedSaveState saved(g);
            g.reduceClipRegion(P);
            g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x8c));
            g.fillRect(B);
        }
        paintBadgeAndTag(g);
    }

    paintArrows(g);

    if (switchable && loaded && refusal.isEmpty() && enabled)
    {
        const auto S = switchZone();
        g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x73));
        g.fillEllipse(S.getX() - 2, S.getY() - 2, std::max(S.getWidth() + 4, 0.0f), std::max(S.getHeight() + 4, 0.0f));
        drawRingButton(g, S.getCentre(), S.getWidth(), switchOn, hoverZone == switchZoneId);
    }

    paintTexts(g);
}

void Nameplate::paintBody(juce::Graphics& g, const juce::Path& P)
{
    const auto& B = geometry.body;
    const auto x = B.getX(), y = B.getY(), w = B.getWidth(), h = B.getHeight();
    const auto u = h / 132.0f;
    const auto m = std::max(10.0f * u, 6.0f);
    const auto enabled = isEnabled();

    if (loaded && picture.isValid())
    {
        const juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(P);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.setOpacity(1.0f);
        const auto pw = (float)picture.getWidth(), ph = (float)picture.getHeight();
        if (pw > 0 && ph > 0)
        {
            const auto s = std::max(w / pw, h / ph);
            g.drawImageTransformed(picture, juce::AffineTransform::scale(s).translated(x + (w - s * pw) / 2.0f,
                                                                                       y + (h - s * ph) / 2.0f));
        }
        else
            g.drawImageTransformed(picture, {});

        juce::ColourGradient veil(juce::Colour(0x1affdca0), 0, y, juce::Colours::transparentBlack, 0, y + 0.4f * h, false);
        veil.addColour(1.0, juce::Colours::black.withAlpha((juce::uint8)0x59));
        g.setGradientFill(veil);
        g.fillRect(B);
        return;
    }

    if (loaded)
    {
        const juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(P);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff0f1010), 0, y, juce::Colour(0xff070808), 0, y + h, false));
        g.fillRect(B);

        const auto T = insetClamped(B, m, m);
        const auto tr = 4.0f * u;
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff191b1c), 0, T.getY(), juce::Colour(0xff0d0e0e), 0,
                                               T.getBottom(), false));
        g.fillRoundedRectangle(T, tr);
        {
            const juce::Graphics::ScopedSaveState hatch(g);
            g.reduceClipRegion(rounded(T, tr));
            g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x0b));
            for (float t = T.getX() - T.getHeight(); t < T.getRight(); t += 3.0f)
            {
                g.drawLine(t, T.getBottom(), t + T.getHeight(), T.getY(), 0.6f);
                g.drawLine(t, T.getY(), t + T.getHeight(), T.getBottom(), 0.6f);
            }
        }
        g.setColour(juce::Colour(0x61d4b268));
        g.drawRoundedRectangle(T, tr, 1.0f);

        g.setColour(juce::Colour(0x80d4b268));
        if (w > 1.6f * h)
        {
            const auto lineY = T.getY() + 0.3f * T.getHeight();
            g.drawLine(T.getX(), lineY, T.getRight(), lineY, 1.0f);
            const auto kr = 0.072f * T.getHeight();
            const auto ky = T.getY() + 0.15f * T.getHeight();
            for (int k = 0; k <= 5; ++k)
            {
                const juce::Point<float> kc{T.getX() + 0.16f * T.getWidth() + (float)k * 0.58f * T.getWidth() / 5.0f, ky};
                g.drawEllipse(kc.x - kr, kc.y - kr, 2 * kr, 2 * kr, 1.0f);
                g.drawLine(kc.x, kc.y, kc.x + 0.55f * kr, kc.y - 0.75f * kr, 1.0f);
            }
            const auto lampR = 0.55f * kr;
            g.drawEllipse(T.getX() + 0.86f * T.getWidth() - lampR, ky - lampR, 2 * lampR, 2 * lampR, 1.0f);
            g.drawRoundedRectangle(T.getX() + 0.05f * T.getWidth(), ky - 0.7f * kr, 1.4f * kr, 1.4f * kr, 1.5f, 1.0f);
        }
        else
        {
            const auto R = 0.17f * std::min(T.getWidth(), T.getHeight());
            const auto c = T.getCentre();
            g.drawEllipse(c.x - R, c.y - R, 2 * R, 2 * R, 1.0f);
            g.drawEllipse(c.x - 0.42f * R, c.y - 0.42f * R, 0.84f * R, 0.84f * R, 1.0f);
        }
        return;
    }

    juce::Path dashed;
    const float dashes[]{4.0f, 3.0f};
    juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke(dashed, P, dashes, 2);
    g.setColour(juce::Colour(enabled ? 0x8cd4b268 : 0x4cd4b268));
    g.fillPath(dashed);

    g.setColour(atOpacity(bk::ink::caption, enabled ? 1.0f : 0.5f));
    g.setFont(bk::serif(geometry.plusSize, false));
    g.drawText("+", B, juce::Justification::centred, false);
}

void Nameplate::paintBadgeAndTag(juce::Graphics& g)
{
    const auto& B = geometry.body;
    const auto x = B.getX(), y = B.getY(), w = B.getWidth(), h = B.getHeight();
    const auto u = h / 132.0f;
    const auto m = std::max(10.0f * u, 6.0f);
    const auto s = std::max(u, 0.75f);

    if (creator.isNotEmpty())
    {
        const auto bh = 18.0f * s;
        const juce::Rectangle<float> pill{x + m, y + h - m - bh, 2.1f * bh, bh};
        g.setColour(juce::Colours::black.withAlpha((juce::uint8)0xbf));
        g.fillRoundedRectangle(pill, 5.0f * s);
        if (markDrawable == nullptr)
            markDrawable = t3k::drawable(t3k::Art::mark);
        if (markDrawable != nullptr && !markDrawable->getDrawableBounds().isEmpty())
            markDrawable->drawWithin(g, insetClamped(pill, 0.22f * bh, 0.24f * bh), juce::RectanglePlacement::centred,
                                     1.0f);
    }

    if (adjustable)
    {
        const auto th = std::round(24.0f * s * 10.0f) / 10.0f;
        const auto f = th / 2.0f;
        const auto font = bk::sans(f, true);
        const auto tracking = 0.14f * f;
        const auto tw = bk::spacedWidth("ADJUSTABLE", font, tracking) + 0.72f * th;
        const juce::Rectangle<float> tag{x + w - m - tw, y + h - m - th, tw, th};
        g.setColour(juce::Colours::black.withAlpha((juce::uint8)0xbf));
        g.fillRoundedRectangle(tag, 0.3f * th);
        g.setColour(juce::Colour(0x8cd4b268));
        g.drawRoundedRectangle(tag.getX() + 0.5f, tag.getY() + 0.5f, std::max(tw - 1, 0.0f), std::max(th - 1, 0.0f),
                               0.3f * th, 1.0f);
        tolvane::light::drawSpaced(g, "ADJUSTABLE", font, bk::ink::caption, tag.getX() + tw / 2.0f,
                                   tag.getY() + 1.36f * f, tracking);
    }
}

void Nameplate::paintArrows(juce::Graphics& g)
{
    const auto& B = geometry.body;
    if (!(steppable && isEnabled() && (loaded || B.getWidth() >= 80.0f)))
        return;

    const auto s = geometry.stepSize;
    const auto e = std::max(0.3f * s, 4.0f);
    const auto cy = B.getY() + B.getHeight() / 2.0f;
    for (const int zone : {previousZone, nextZone})
    {
        const juce::Rectangle<float> box{zone < 0 ? B.getX() + e : B.getRight() - e - s, cy - s / 2.0f, s, s};
        const auto lit = hoverZone == zone || (isDown() && downZone == zone);
        g.setColour(juce::Colour(lit ? 0xc70a0a0a : 0x8c0a0a0a));
        g.fillEllipse(box);
        g.setColour(juce::Colours::white.withAlpha((juce::uint8)(lit ? 0x59 : 0x2e)));
        g.drawEllipse(box.getX() + 0.5f, box.getY() + 0.5f, std::max(s - 1, 0.0f), std::max(s - 1, 0.0f), 1.0f);

        const auto dir = zone < 0 ? 1.0f : -1.0f;
        const auto cx = box.getX() + s / 2.0f + (zone < 0 ? -0.5f : 0.5f);
        juce::Path chevron;
        chevron.startNewSubPath(cx + dir * 0.11f * s, cy - 0.2f * s);
        chevron.lineTo(cx - dir * 0.11f * s, cy);
        chevron.lineTo(cx + dir * 0.11f * s, cy + 0.2f * s);
        g.setColour(juce::Colour(0xffeeeeee));
        g.strokePath(chevron, juce::PathStrokeType(std::max(0.055f * s, 1.4f), juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }
}

void Nameplate::paintTexts(juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto f = enabled ? 1.0f : 0.6f;

    juce::String text = loaded ? title : emptyText.isNotEmpty() ? emptyText : isCabinet ? "no cabinet" : "no capture";
    if (!loaded && text.isNotEmpty())
        text = text.substring(0, 1).toUpperCase() + text.substring(1);

    g.setColour(atOpacity(bk::ink::name, f));
    float titleBottom = geometry.titleArea.getBottom();
    detail::drawLeftWhole(g, text, bk::serif(geometry.titleSize, false), geometry.titleArea, &titleBottom, -1.0f);

    const auto& sub = geometry.subArea;
    if (!sub.isEmpty())
    {
        juce::String line;
        juce::Colour colour;
        if (refusal.isNotEmpty())
        {
            line = refusal;
            colour = atOpacity(juce::Colour(0xffe0846a), f);
        }
        else if (loaded && switchable && enabled && !switchOn)
        {
            line = isCabinet ? "CAB OFF" : "AMP OFF";
            colour = atOpacity(brass::amber2, f);
        }
        else if (loaded)
        {
            const auto dot = juce::String::fromUTF8(" \xc2\xb7 ");
            line = subtitle.replace("  ", dot).replace("CAPTURE ", "");
            if (creator.isNotEmpty())
                line << dot << "by " << creator;
            colour = atOpacity(bk::ink::meta, f);
        }
        else
        {
            line = hint;
            colour = atOpacity(bk::ink::meta, f);
        }
        g.setColour(colour);
        const auto font = juce::Font(juce::Font::getDefaultSansSerifFontName(), geometry.subSize, juce::Font::plain)
                              .withExtraKerningFactor(0.04f);
        detail::drawLeftWhole(g, line, font, sub, nullptr, std::max(sub.getY(), titleBottom));
        return;
    }

    if (refusal.isEmpty())
        return;

    const auto& B = geometry.body;
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(rounded(B, geometry.corner));
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0xbd));
    g.fillRect(B);
    const auto box = insetClamped(B, std::max(0.06f * B.getWidth(), 6.0f), std::max(0.06f * B.getHeight(), 4.0f));
    const auto smallest = 0.7f * geometry.subSize;
    for (float size = geometry.subSize + 1.0f; size >= smallest; size -= 0.5f)
    {
        juce::AttributedString text;
        text.setJustification(juce::Justification::centred);
        text.setWordWrap(juce::AttributedString::byWord);
        text.append(refusal,
                    juce::Font(juce::Font::getDefaultSansSerifFontName(), size, juce::Font::bold),
                    atOpacity(juce::Colour(0xffe0846a), f));
        juce::TextLayout layout;
        layout.createLayout(text, box.getWidth());
        bool fits = layout.getHeight() <= box.getHeight();
        for (int i = 0; fits && i < layout.getNumLines(); ++i)
        {
            const auto range = layout.getLine(i).getLineBoundsX();
            fits = range.getLength() <= box.getWidth() + 0.5f;
        }
        if (fits || size - 0.5f < smallest)
        {
            const auto hh = std::min(layout.getHeight(), box.getHeight());
            layout.draw(g, {box.getX(), box.getY() + (box.getHeight() - hh) / 2.0f, box.getWidth(), hh});
            break;
        }
    }
}

} // namespace vantrel_ui
