// The backline pedal, the amp's body as the face draws it, in body coordinates: a static layer (body, edges,
// screws, lettering, stages, the stereo field, the printed labels and the links) that the face keeps as a picture,
// and a moving layer over it (the ripple, the players' dots, the knob readouts, the lamps, the latency readout and
// the veil of a bypassed amp). Message thread.
#include "amp/ui/Face.h"
#include "amp/ui/FacePixels.h"
#include "framework/light/Light.h"
#include "framework/sprites/Sprites.h"

#include <algorithm>
#include <cmath>

namespace vantrel_ui
{

using face_pixels::away;
using face_pixels::even;
using face_pixels::kShadowInk;
using face_pixels::physicalScale;
using tolvane::light::drawSpaced;

void Face::paintBacklinePedal(juce::Graphics& g, bool staticLayer)
{
    if (!staticLayer)
    {
        drawMotif(g);
        paintPlayerDots(g);
        paintKnobReadouts(g);
        paintLamps(g);
        paintLatencyReadout(g);
        paintBypassVeil(g);
        return;
    }

    paintBody(g);
    paintEdges(g);
    paintScrews(g);
    paintTitle(g);
    paintStages(g);
    paintCaptions(g);
    paintStereoField(g);
    paintKnobLabels(g);
    paintFootLabels(g);
    paintGateLabel(g);
    paintMaker(g);
    paintSkinCaption(g);
    paintLinks(g);
}

//======================================================================================================================
// The moving layer

void Face::paintPlayerDots(juce::Graphics& g)
{
    const auto& L = layout();
    const bool mono = processor.isMonoOutput();
    const int second = secondMode();
    const float spread = (!mono && second >= 2 && value("split") > 0.5f) ? 1.0f : std::clamp(value("spread"), 0.0f, 1.0f);
    const auto c = L.fieldCentre;
    const float k = L.fieldScale;
    const auto dot = [&](float x, juce::Colour inner, juce::Colour outer, const char* label, juce::Colour labelInk)
    {
        juce::ColourGradient gradient(inner, x, c.y, outer.withAlpha(0.0f), x + 16.0f * k, c.y, true);
        gradient.addColour(0.45, outer);
        g.setGradientFill(gradient);
        g.fillEllipse(x - 16.0f * k, c.y - 16.0f * k, 32.0f * k, 32.0f * k);
        drawSpaced(g, label, bk::sans(std::max(k, 0.8f) * 9.0f, true), labelInk, x, L.playerLabelBaseline, 2.0f * k);
    };
    if (skin.secondRig && !mono && second >= 1)
    {
        const float d = spread * (L.spreadReach - 2.0f);
        dot(c.x - d, juce::Colour(0xfffff4cf), juce::Colour(0xffffc35a), "YOU", juce::Colour(0xffe8d3a0));
        dot(c.x + d, juce::Colour(0xffe8fff4), juce::Colour(0xff7fe0b8), "2ND", juce::Colour(0xffa9e6cc));
    }
    else
        dot(c.x, juce::Colour(0xfffff4cf), juce::Colour(0xffffc35a), "YOU", juce::Colour(0xffe8d3a0));
}

void Face::paintKnobReadouts(juce::Graphics& g)
{
    const auto& L = layout();
    const float a = L.wide ? 17.5f : 14.0f, b = L.wide ? 22.0f : 19.0f;
    for (int i = 0; i < 3; ++i)
    {
        const auto& knob = knobs[(size_t)i];
        const auto kr = L.knobs[(size_t)i];
        g.setColour(knob.isEnabled() ? bk::ink::value : col::faint.withAlpha((juce::uint8)0xb2));
        g.setFont(bk::sans(L.knobValueSize, false));
        g.drawText(knobValueText(i),
                   juce::Rectangle<float>(kr.getCentreX() - 46.0f, kr.getBottom() + a + b - L.knobValueSize - 3.0f, 92.0f,
                                          L.knobValueSize + 8.0f),
                   juce::Justification::centred, false);
    }
}

void Face::paintLamps(juce::Graphics& g)
{
    const auto& L = layout();
    bk::drawLamp(g, L.bypassLamp, value("engaged") > 0.5f);
    if (skin.secondRig)
        bk::drawLamp(g, L.secondLamp, !processor.isMonoOutput() && secondMode() >= 1);
}

void Face::paintLatencyReadout(juce::Graphics& g)
{
    const auto& L = layout();
    const auto readout = readoutFor(processor, state);
    const auto font = bk::sans(L.readoutSize, true);
    const auto ink = state.ampLoaded ? accent.light.withAlpha((juce::uint8)0xcc) : col::faint;
    if (L.readoutLeftAligned)
        drawSpaced(g, readout, font, ink, L.readoutAnchor.x + bk::spacedWidth(readout, font, 1.5f) / 2.0f,
                   L.readoutAnchor.y, 1.5f);
    else
        drawSpaced(g, readout, font, ink, L.readoutAnchor.x, L.readoutAnchor.y, 1.7f);
}

void Face::paintBypassVeil(juce::Graphics& g)
{
    if (value("engaged") > 0.5f)
        return;
    const auto& L = layout();
    g.setColour(juce::Colour(0x73100c0a));
    g.fillRoundedRectangle(0.0f, 0.0f, L.bodySize.x, L.bodySize.y, L.bodyCorner);
}

//======================================================================================================================
// The static layer

void Face::paintPrinted(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour ink, float cx,
                        float baseline, float tracking) const
{
    if (skin.wood)
        drawSpaced(g, text, font, kShadowInk, cx, baseline + 1.6f, tracking);
    drawSpaced(g, text, font, ink, cx, baseline, tracking);
}

void Face::paintBody(juce::Graphics& g)
{
    // Wood or the skin's gradient, then a shade darkening towards the bottom.
    const auto& L = layout();
    const float w = L.bodySize.x, h = L.bodySize.y, r = L.bodyCorner;
    const juce::Graphics::ScopedSaveState saved(g);
    juce::Path body;
    body.addRoundedRectangle(0.0f, 0.0f, w, h, r);
    g.reduceClipRegion(body);
    g.setOpacity(1.0f);
    if (skin.wood && woodImage.isValid())
        paintWood(g, physicalScale(g));
    else
    {
        juce::ColourGradient gradient(skin.body1, 0.0f, 0.0f, skin.body3, w, h, false);
        gradient.addColour(0.55, skin.body2);
        g.setGradientFill(gradient);
        g.fillRect(0.0f, 0.0f, w, h);
    }
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::black.withAlpha((juce::uint8)0x2e), 0.0f,
                                                     juce::Colours::black.withAlpha((juce::uint8)0x6b), h));
    g.fillRect(0.0f, 0.0f, w, h);
}

void Face::paintWood(juce::Graphics& g, float pixelScale)
{
    const auto& L = layout();
    const float w = L.bodySize.x, h = L.bodySize.y;
    if (!woodCache.image.isValid() || woodCache.wide != L.wide || std::abs(woodCache.pixelScale - pixelScale) > 0.001f ||
        woodCache.bodySize != L.bodySize)
    {
        ++woodRescales;
        woodCache.wide = L.wide;
        woodCache.pixelScale = pixelScale;
        woodCache.bodySize = L.bodySize;
        woodCache.image = juce::Image(juce::Image::RGB, std::max(1, even(w * pixelScale)), std::max(1, even(h * pixelScale)),
                                      false);
        juce::Graphics wg(woodCache.image);
        wg.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        wg.addTransform(juce::AffineTransform::scale(pixelScale));
        const float pw = (float)woodImage.getWidth(), ph = (float)woodImage.getHeight();
        juce::AffineTransform t;
        if (L.rotateWood)
        {
            // A quarter turn: the picture's top edge along the body's left edge, its left end at the bottom.
            const float s = std::max(w / ph, h / pw);
            t = juce::AffineTransform(0.0f, s, (w - ph * s) / 2.0f, -s, 0.0f, h / 2.0f + pw * s / 2.0f);
        }
        else
        {
            const float s = std::max(w / pw, h / ph);
            t = juce::AffineTransform::scale(s).translated((w - pw * s) / 2.0f, (h - ph * s) / 2.0f);
        }
        wg.drawImageTransformed(woodImage, t);
    }
    const juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::scale(1.0f / pixelScale));
    g.drawImageAt(woodCache.image, 0, 0);
}

void Face::paintEdges(juce::Graphics& g)
{
    // A dark outer edge and a brass line inside it.
    const auto& L = layout();
    const float w = L.bodySize.x, h = L.bodySize.y, r = L.bodyCorner;
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x99));
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f), r, 1.0f);
    g.setColour(juce::Colour(0x73d4b268));
    g.drawRoundedRectangle(7.5f, 7.5f, std::max(w - 15.0f, 0.0f), std::max(h - 15.0f, 0.0f), r - 7.0f, 1.0f);
}

void Face::paintScrews(juce::Graphics& g)
{
    // Device-pixel aligned, so the sprite is never resampled between pixels.
    const auto& L = layout();
    const float ps = physicalScale(g);
    const int n = std::max(1, even(28.125f * ps));
    const auto& screw = tolvane::sprites::scaled(tolvane::sprites::Screw, n);
    for (const auto& c : L.screws)
    {
        const juce::Graphics::ScopedSaveState saved(g);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.setOpacity(1.0f);
        const float x = (float)away(c.x * ps - (float)n / 2.0f) / ps, y = (float)away(c.y * ps - (float)n / 2.0f) / ps;
        g.drawImageTransformed(screw, juce::AffineTransform::scale(1.0f / ps).translated(x, y));
    }
}

void Face::paintTitle(juce::Graphics& g)
{
    // The title, the subtitle and the version (after the title when it is left-aligned).
    const auto& L = layout();
    const auto titleFont = bk::serif(L.titleSize, false);
    const float titleWidth = bk::spacedWidth("VANTREL", titleFont, L.titleTracking);
    const float titleCentre = L.titleX + (L.titleLeftAligned ? titleWidth / 2.0f : 0.0f);
    drawSpaced(g, "VANTREL", titleFont, kShadowInk, titleCentre, L.titleBaseline + 2.0f, L.titleTracking);
    drawSpaced(g, "VANTREL", titleFont, bk::ink::title, titleCentre, L.titleBaseline, L.titleTracking);
    const auto subFont = bk::sans(L.subtitleSize, true);
    const float subCentre = L.titleX + (L.titleLeftAligned ? bk::spacedWidth("AMP & CAB", subFont, L.subtitleTracking) / 2.0f : 0.0f);
    drawSpaced(g, "AMP & CAB", subFont, bk::ink::teal, subCentre, L.subtitleBaseline, L.subtitleTracking);
    const char* version = boardEdition() ? kBoardVersion : kVersion;
    if (L.titleLeftAligned)
    {
        const float v = bk::spacedWidth(juce::String("v") + version, bk::sans(8.0f, false), 1.2f);
        tolvane::drawFaceVersion(g, version, col::bone, L.titleX + titleWidth - v / 2.0f, L.subtitleBaseline);
    }
    else
        tolvane::drawFaceVersion(g, version, col::bone, L.versionX, L.versionBaseline);
}

void Face::paintStages(juce::Graphics& g)
{
    const auto& L = layout();
    for (int i = 0; i < std::min<int>(L.stageCount, 2); ++i)
        bk::drawStage(g, L.stages[(size_t)i], L.wide ? 22.0f : 16.0f);
    if (L.extraStage.getWidth() > 0 && L.extraStage.getHeight() > 0)
        bk::drawStage(g, L.extraStage, 16.0f);
}

void Face::paintCaptions(juce::Graphics& g)
{
    // YOU, and SECOND GUITARIST on one line or two.
    const auto& L = layout();
    const auto captionFont = bk::sans(L.captionSize, true);
    const auto captionAt = [&](const juce::String& text, float left, float baseline)
    {
        drawSpaced(g, text, captionFont, bk::ink::caption, left + bk::spacedWidth(text, captionFont, L.captionTracking) / 2.0f,
                   baseline, L.captionTracking);
    };
    captionAt("YOU", L.youCaption.x, L.youCaption.y);
    if (skin.secondRig)
    {
        if (L.secondCaptionTwoLines)
        {
            captionAt("SECOND", L.secondCaption.x, L.secondCaption.y);
            captionAt("GUITARIST", L.secondCaption.x, L.secondCaption.y + L.captionSize + 2.0f);
        }
        else
            captionAt("SECOND GUITARIST", L.secondCaption.x, L.secondCaption.y);
    }
}

void Face::paintStereoField(juce::Graphics& g)
{
    // A dashed axis and four nested ellipses, fainter outwards, that the players' dots move on.
    const auto& L = layout();
    const auto c = L.fieldCentre;
    const float k = L.fieldScale;
    g.setColour(juce::Colour(0x40d4b268));
    const float dashes[] = {2.0f * k, 4.0f * k};
    g.drawDashedLine(juce::Line<float>(c.x - 112.0f * k, c.y, c.x + 112.0f * k, c.y), dashes, 2, 1.0f);
    const struct
    {
        juce::uint8 alpha;
        float rx, ry;
    } ellipses[] = {{0x2e, 112, 40}, {0x47, 84, 30}, {0x6b, 56, 20}, {0x99, 28, 10}};
    for (const auto& e : ellipses)
    {
        g.setColour(bk::ink::teal.withAlpha(e.alpha));
        g.drawEllipse(c.x - e.rx * k, c.y - e.ry * k, 2.0f * e.rx * k, 2.0f * e.ry * k, 1.0f);
    }
}

void Face::paintKnobLabels(juce::Graphics& g)
{
    // Named after the knobs' parameters, so a face without the second rig reads MIX.
    const auto& L = layout();
    for (int i = 0; i < 3; ++i)
    {
        const auto kr = L.knobs[(size_t)i];
        paintPrinted(g, juce::String(knobIds[(size_t)i]).toUpperCase(), bk::sans(L.knobLabelSize, true), bk::ink::label,
                     kr.getCentreX(), kr.getBottom() + (L.wide ? 17.5f : 14.0f), L.knobLabelTracking);
    }
}

void Face::paintFootLabels(juce::Graphics& g)
{
    // BYPASS, and the rig mode under the second foot (ONE AMP, faint, while the output is mono).
    const auto& L = layout();
    const auto footFont = bk::sans(L.footLabelSize, true);
    paintPrinted(g, "BYPASS", footFont, bk::ink::label, L.bypassFoot.x, L.bypassLabelBaseline, L.footLabelTracking);
    if (skin.secondRig)
    {
        static const char* const modes[3] = {"ONE AMP", "TWO AMPS", "TWO PLAYERS"};
        const bool mono = processor.isMonoOutput();
        const int mode = mono ? 0 : std::clamp(secondMode(), 0, 2);
        paintPrinted(g, modes[mode], footFont, mono ? col::faint.withAlpha((juce::uint8)0x99) : bk::ink::label,
                     L.secondFoot.x, L.secondLabelBaseline, L.footLabelTracking);
    }
}

void Face::paintGateLabel(juce::Graphics& g)
{
    const auto& L = layout();
    paintPrinted(g, "GATE", bk::sans(L.gateLabelSize, true), bk::ink::label, L.gateLabel.x, L.gateLabel.y,
                 L.gateLabelTracking);
}

void Face::paintMaker(juce::Graphics& g)
{
    // The maker's lettering with the house mark above it.
    const auto& L = layout();
    const auto makerFont = bk::serif(L.makerSize, false);
    const auto m = L.makerAnchor;
    if (skin.wood)
        drawSpaced(g, "TOLVANE", makerFont, juce::Colour(0x99060c07), m.x + 0.8f, m.y + 0.9f, L.makerTracking);
    const float side = L.houseMarkSize;
    tolvane::light::drawHouseMark(g, {m.x - side / 2.0f, m.y - 0.69f * makerFont.getHeight() - 3.0f - side, side, side});
    drawSpaced(g, "TOLVANE", makerFont, bk::ink::title, m.x, m.y, L.makerTracking);
}

void Face::paintSkinCaption(juce::Graphics& g)
{
    const auto& L = layout();
    if (skin.caption.isNotEmpty())
        drawSpaced(g, skin.caption, bk::sans(L.wide ? 9.0f : 7.5f, true), col::label.withAlpha((juce::uint8)0x99),
                   L.skinTextAnchor.x, L.skinTextAnchor.y, 2.4f);
}

void Face::paintLinks(juce::Graphics& g)
{
    // MORE PEDALS over its rule and MANUAL under it, right-aligned (not in the board).
    const auto& L = layout();
    const auto more = L.moreLink, manual = L.manualLink;
    if (boardEdition() || more.isEmpty() || manual.isEmpty())
        return;
    const auto font = bk::sans(9.0f, true);
    const auto ink = col::label.withAlpha((juce::uint8)0xbf);
    const float right = more.getRight();
    const float moreWidth = bk::spacedWidth("MORE PEDALS", font, 1.8f);
    paintPrinted(g, "MORE PEDALS", font, ink, right - moreWidth / 2.0f, L.linkRuleY - 6.0f, 1.8f);
    g.setColour(juce::Colour(0x99d4b268));
    g.fillRect(right - moreWidth, L.linkRuleY - 0.5f, moreWidth, 1.0f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, "MORE PEDALS MANUAL", 0.0f, 0.0f);
    const float top = glyphs.getBoundingBox(0, -1, false).getY();
    const float manualWidth = bk::spacedWidth("MANUAL", font, 1.8f);
    paintPrinted(g, "MANUAL", font, ink, right - manualWidth / 2.0f, L.linkRuleY + 3.0f - top - 1.0f, 1.8f);
}

} // namespace vantrel_ui
