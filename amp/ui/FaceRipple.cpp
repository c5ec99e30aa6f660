// The ripple motif: rings born on onsets of the output level (and their echoes), aged each tick, drawn round the
// motif's centre, and the face pixels a moving ripple repaints. Message thread.
#include "amp/ui/Face.h"
#include "amp/ui/FacePixels.h"

#include <algorithm>
#include <cmath>

namespace vantrel_ui
{

using face_pixels::alpha;

void Face::stepMotion()
{
    const float peak = std::max(processor.outputLevel(), 1.0e-5f);
    const float db = std::max(20.0f * std::log10(peak), -100.0f);
    const float level = std::isfinite(db) ? std::clamp((db + 42.0f) / 42.0f, 0.0f, 1.0f) : 0.0f;

    const auto take = [this]() -> Ring&
    {
        size_t best = 0;
        float bestAge = -2.0f;
        for (size_t i = 0; i < rings.size(); ++i)
        {
            const float age = std::max(rings[i].age, -1.0f);
            if (age > bestAge)
            {
                bestAge = age;
                best = i;
            }
        }
        return rings[best];
    };

    const auto* engaged = parameter("engaged");
    if (engaged != nullptr && engaged->getValue() > 0.5f && state.ampLoaded && !rippleStill)
    {
        if (level > 0.1f && level > lastLevel + 0.055f)
        {
            auto& ring = take();
            ring.age = 0.0f;
            ring.strength = std::max(0.25f, level);
            echoStrength = 0.62f * level;
            echoCountdown = 2;
        }
        else if (echoCountdown >= 1)
        {
            if (echoCountdown-- == 1)
            {
                auto& ring = take();
                ring.age = 0.0f;
                ring.strength = std::clamp(echoStrength, 0.25f, 1.0f);
                echoCountdown = -1;
            }
        }
    }
    lastLevel = level;
    for (auto& ring : rings)
        if (ring.age < 1.0f)
            ring.age = std::min(ring.age + 1.0f / 48.0f, 1.0f);
}

juce::Rectangle<int> Face::rippleRepaintArea() const
{
    const auto& L = layout();
    const float m = L.motifScale;
    const auto r = region({L.motifCentre.x - 173.0f * m, L.motifCentre.y - 39.0f * m, 346.0f * m, 78.0f * m});
    const int left = (int)std::floor(r.getX()), top = (int)std::floor(r.getY());
    const int right = (int)std::ceil(r.getRight()), bottom = (int)std::ceil(r.getBottom());
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom).getIntersection(getLocalBounds());
}

juce::Rectangle<float> Face::rippleBox() const
{
    const auto& L = layout();
    const float m = L.motifScale;
    return region({L.motifCentre.x - 92.0f * m, L.motifCentre.y - 28.0f * m, 184.0f * m, 56.0f * m});
}

void Face::drawMotif(juce::Graphics& g)
{
    const auto& L = layout();
    const auto c = L.motifCentre;
    const float f = L.motifScale;
    const float m = std::clamp(value("mix"), 0.0f, 1.0f);
    const float size = 0.86f + 0.14f * (1.0f - m);
    const juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::scale(f, f, c.x, c.y));
    drawRipple(g, c, state.ampLoaded, value("engaged") > 0.5f, size);
}

void Face::drawRipple(juce::Graphics& g, juce::Point<float> c, bool hasAmp, bool engaged, float size)
{
    const auto ink = panelAccent.light;
    if (hasAmp && engaged)
        for (const auto& ring : rings)
        {
            const float a = ring.age, s = ring.strength;
            if (a >= 1.0f)
                continue;
            const float e = 1.0f - a, grow = 1.0f - e * e * e;
            const float R = (150.0f * grow + 14.0f) * size, V = (30.0f * grow + 5.0f) * size;
            const float o = 1.15f * s * e * e, lw = 5.2f * a + 0.4f;
            const auto ellipse = [&](float rx, float ry, float y, float thickness, juce::Colour colour)
            {
                g.setColour(colour);
                g.drawEllipse(c.x - rx, y - ry, 2.0f * rx, 2.0f * ry, thickness);
            };
            if (skin.wood)
                ellipse(R, V, c.y + 0.8f, 3.2f, alpha(juce::Colour(0xff000c06), std::min(0.45f * o, 0.5f)));
            if (R - lw > 1.0f && V - 0.22f * lw > 0.5f)
                ellipse(R - lw, V - 0.22f * lw, c.y, 1.2f, alpha(ink, std::min(0.28f * o, 0.9f)));
            if (R > 1.0f && V > 0.5f)
                ellipse(R, V, c.y, 1.2f, alpha(ink, std::min(0.55f * o, 0.9f)));
            if (R + lw > 1.0f && V + 0.22f * lw > 0.5f)
                ellipse(R + lw, V + 0.22f * lw, c.y, 1.2f, alpha(ink, std::min(0.28f * o, 0.9f)));
        }
    if (!hasAmp)
        return;
    float hit = 0.0f;
    for (const auto& ring : rings)
        if (ring.age < 0.25f)
            hit = std::max(hit, (1.0f - 4.0f * ring.age) * ring.strength);
    juce::Colour dotColour;
    if (skin.brass)
    {
        if (hit > 0.02f)
        {
            g.setGradientFill(juce::ColourGradient(alpha(brass::amber1, 0.8f * hit), c.x, c.y, juce::Colour(0x00ff9d2e),
                                                   c.x + 9.0f, c.y, true));
            g.fillEllipse(c.x - 9.0f, c.y - 9.0f, 18.0f, 18.0f);
        }
        dotColour = alpha(brass::amber2.interpolatedWith(brass::amber1, hit), 0.35f * hit + 0.65f);
    }
    else
        dotColour = alpha(ink, 0.45f * hit + 0.45f);
    const float radius = 1.6f * hit + 2.0f;
    g.setColour(dotColour);
    g.fillEllipse(c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
}

} // namespace vantrel_ui
