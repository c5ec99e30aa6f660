// The flame in Vornish's meter window: its size follows the meter, its colour, opacity, sway, width and flicker
// follow the five knobs, and its motion comes from value noise on the face's tick count.
#include "dsp/Random.h"
#include "plugins/vornish/PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace vornish_ui
{

float valueNoise(float x, std::uint32_t seed) noexcept
{
    const float cell = std::floor(x);
    const float f = x - cell;
    const float w = 0.5f - 0.5f * std::cos(juce::MathConstants<float>::pi * f);
    const auto i = static_cast<std::uint32_t>(static_cast<std::int32_t>(cell));
    const float a = tolvane::dsp::uniformHash(i * tolvane::dsp::kHashStep + seed);
    const float b = tolvane::dsp::uniformHash((i + 1u) * tolvane::dsp::kHashStep + seed);
    return a * (1.0f - w) + b * w;
}

namespace
{
struct Band
{
    juce::Colour inner0, inner1, mid0, mid1, outer0, outer1;
};

/** From yellow-orange through deep orange and green to blue as the sweetener goes from 0 to 1. */
void flameColours(float sw, FlameFrame& frame)
{
    static const std::array<Band, 3> bands{{
        {col::flame1, juce::Colour(0xffffe0a0), col::flame2, juce::Colour(0xffff7a1a), col::flame3,
         juce::Colour(0xffc23206)},
        {juce::Colour(0xffffe0a0), juce::Colour(0xffe8ffd0), juce::Colour(0xffff7a1a), juce::Colour(0xff86e04a),
         juce::Colour(0xffc23206), juce::Colour(0xff2f8f28)},
        {juce::Colour(0xffe8ffd0), juce::Colour(0xffdff0ff), juce::Colour(0xff86e04a), juce::Colour(0xff58a8f0),
         juce::Colour(0xff2f8f28), juce::Colour(0xff1e55b0)},
    }};
    std::size_t band = 0;
    float p = 3.0f * sw;
    if (sw >= 0.6667f)
    {
        band = 2;
        // 3 (1 - 0.6667) falls just short of 1: a full sweetener is the band's end colour itself.
        p = sw >= 1.0f ? 1.0f : std::clamp(3.0f * (sw - 0.6667f), 0.0f, 1.0f);
    }
    else if (sw >= 0.3333f)
    {
        band = 1;
        p = 3.0f * (sw - 0.3333f);
    }
    const auto& b = bands[band];
    frame.inner = b.inner0.interpolatedWith(b.inner1, p);
    frame.mid = b.mid0.interpolatedWith(b.mid1, p);
    frame.outer = b.outer0.interpolatedWith(b.outer1, p);
}

juce::uint8 alphaByte(float a)
{
    return static_cast<juce::uint8>(juce::roundToInt(std::clamp(a, 0.0f, 1.0f) * 255.0f));
}
} // namespace

FlameFrame flameFrame(const FlameInputs& in)
{
    FlameFrame f;
    f.visible = in.level > 0.001f;
    const float t = in.ticks;
    const float sp = in.sponginess, ch = in.chewiness, cr = in.creaminess;

    const float slow = valueNoise(t * 0.055f, 0x51f0u) - 0.5f;
    const float fast = valueNoise(t * 0.33f, 0xc44bu);
    const float drift = valueNoise(t * 0.075f, 0x9e37u) - 0.5f;
    f.sway = (sp * 0.62f + 0.08f) * slow;
    f.flick = (ch * 0.95f + 0.05f) * (fast - 0.5f) * 14.0f + (ch * 6.0f + 1.5f) * 2.0f * drift;

    const float lc = std::min(1.0f, in.level);
    f.width = (cr * 0.95f + 0.72f) * (lc * 7.0f + 7.0f) * (1.0f - 0.22f * f.sway);
    f.height = (lc * 62.0f + 16.0f) * (1.0f + 0.55f * f.sway);
    f.u = sp * 0.52f + 0.68f;
    f.v = sp * 0.34f + 0.38f;
    f.m = sp * 0.26f + 0.02f;
    f.opacity = 1.0f - 0.72f * in.transparency;
    flameColours(in.sweetener, f);

    f.tongue = ch > 0.45f && f.height > 18.0f;
    if (f.tongue)
    {
        f.tongueStrength = std::clamp((f.height - 18.0f) / 14.0f, 0.0f, 1.0f) * (ch - 0.45f) / 0.55f;
        const float wander = valueNoise(t * 0.42f, 0x7a11u);
        const float lift = valueNoise(t * 0.51f, 0x3c0du);
        f.tongueBase = {kFlameX + 0.55f * f.flick + (wander - 0.5f) * f.width * 1.1f,
                        kFlameY - f.height - (lift * 0.13f + 0.04f) * f.height};
    }
    return f;
}

void drawFlame(juce::Graphics& g, const FlameFrame& f)
{
    if (!f.visible)
        return;
    const auto layer = [&g, &f](float x, float y, float w, float h, juce::Colour colour, float alpha)
    {
        juce::Path p;
        p.startNewSubPath(x + 0.35f * f.flick + f.m * w, y - h);
        p.cubicTo(x + 0.2f * f.flick + f.u * w, y - f.v * h, x + 0.55f * w, y - 0.06f * h, x, y);
        p.cubicTo(x - 0.55f * w, y - 0.06f * h, x + 0.2f * f.flick - f.u * w, y - f.v * h,
                  x + 0.35f * f.flick - f.m * w, y - h);
        p.closeSubPath();
        g.setColour(colour.withAlpha(alphaByte(alpha * f.opacity)));
        g.fillPath(p);
    };

    const float w = f.width, h = f.height;
    layer(kFlameX, kFlameY, 1.3f * w, 1.06f * h, f.outer, 0.45f);
    layer(kFlameX, kFlameY, w, h, f.mid, 0.85f);
    layer(kFlameX, kFlameY, 0.52f * w, 0.62f * h, f.inner, 0.95f);

    if (f.tongue)
    {
        const float k = f.tongueStrength;
        layer(f.tongueBase.x, f.tongueBase.y, 0.46f * w, 0.26f * h, f.mid, 0.6f * k);
        layer(f.tongueBase.x, f.tongueBase.y, 0.22f * w, 0.15f * h, f.inner, 0.7f * k);
    }

    const float gx = kFlameX + 0.5f * f.flick;
    g.setGradientFill(juce::ColourGradient(f.mid.withAlpha(alphaByte(0.3f * f.opacity)), gx, kFlameY - 0.4f * h,
                                           f.mid.withAlpha(static_cast<juce::uint8>(0)), gx, kFlameY - 1.9f * h, true));
    g.fillEllipse(gx - 3.0f * w, kFlameY - 1.9f * h, 6.0f * w, 2.3f * h);
    g.setGradientFill(juce::ColourGradient(f.mid.withAlpha(alphaByte(0.18f * f.opacity)), gx, kFlameY,
                                           f.mid.withAlpha(static_cast<juce::uint8>(0)), gx, kFlameY + 70.0f, true));
    g.fillEllipse(gx - 60.0f, kFlameY - 10.0f, 120.0f, 110.0f);
}

} // namespace vornish_ui
