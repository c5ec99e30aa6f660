// The input jack over the IN socket: its hit area, its clicks and the tuning-fork badge.
#include "board/InJack.h"
#include "board/TunerLook.h"

#include <algorithm>
#include <cmath>

namespace board
{
namespace
{
using tuner_look::kBrass;
using tuner_look::kInk;
} // namespace

InJack::InJack()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

InJack::~InJack() = default;

void InJack::mouseEnter(const juce::MouseEvent&)
{
    if (onHover)
        onHover(true);
}

void InJack::mouseExit(const juce::MouseEvent&)
{
    if (onHover)
        onHover(false);
}

void InJack::mouseUp(const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown())
        return;
    if (onClick)
        onClick();
}

bool InJack::hitTest(int x, int y)
{
    const double u = getWidth() / 77.0;
    return std::hypot(x - 38.5 * u, y - 38.5 * u) <= 19.0 * u || std::hypot(x - 50.5 * u, y - 48.5 * u) <= 11.5 * u;
}

void InJack::paint(juce::Graphics& g)
{
    const float u = static_cast<float>(getWidth()) / 77.0f;
    const float d = 17.0f * u;
    const juce::Point<float> centre(50.5f * u, 48.5f * u);
    const juce::Rectangle<float> R(centre.x - 8.5f * u, centre.y - 8.5f * u, d, d);

    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x99)));
    g.fillEllipse(R.getX() - 0.6f * u, R.getY() + u - 0.6f * u, d + 1.2f * u, d + 1.2f * u);

    juce::ColourGradient brass(juce::Colour(0xfff3e3b0), {R.getX() + 0.35f * d, R.getY() + 0.3f * d},
                               juce::Colour(0xff6b4f19), {R.getX() + 1.1f * d, R.getY() + 0.3f * d}, true);
    brass.addColour(0.45, kBrass);
    g.setGradientFill(brass);
    g.fillEllipse(R);

    g.setColour(juce::Colour(0x801a1611));
    g.drawEllipse(R, std::max(u, 0.8f));

    const float G = d * 17.0f / 28.0f, scale = G / 24.0f;
    auto fork = juce::Drawable::parseSVGPath("M9 2v8a3 3 0 0 0 6 0V2M12 13v9");
    fork.applyTransform(
        juce::AffineTransform::scale(scale).translated(centre.x - G / 2.0f, centre.y - G / 2.0f));
    g.setColour(juce::Colour(kInk));
    g.strokePath(fork, juce::PathStrokeType(2.2f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace board
