// The face's foot switches: their place and hit circle, their sprite drawing (pressed a little smaller and
// shaded), and the second foot's cycle through the rig modes. Message thread.
#include "amp/ui/Face.h"
#include "amp/ui/FacePixels.h"
#include "framework/sprites/Sprites.h"

#include <algorithm>
#include <cmath>

namespace vantrel_ui
{

using face_pixels::away;
using face_pixels::even;
using face_pixels::physicalScale;

void Face::placeFoot(FootSwitch& foot, juce::Point<float> centre)
{
    const auto& L = layout();
    const float d = L.footDiameter;
    foot.hitRadius = d / 2.0f;
    const float k = d * 168.0f / 132.0f;
    const auto o = L.bodyOrigin;
    foot.setTransform(juce::AffineTransform::scale(scale).translated(offset));
    foot.setBounds(even(centre.x + o.x - k / 2.0f), even(centre.y + o.y - k / 2.0f), even(k), even(k));
}

void Face::paintFoot(juce::Graphics& g, const FootSwitch& foot, bool down) const
{
    const auto c = juce::Point<float>((float)foot.getWidth() / 2.0f, (float)foot.getHeight() / 2.0f);
    const float D = layout().footDiameter;
    const float s = physicalScale(g);
    const float d = down ? 0.985f * D : D;
    const int p = std::max(1, away(d * 168.0f / 132.0f * s));
    const auto& sprite = tolvane::sprites::scaled(tolvane::sprites::Which(2), p);
    {
        const juce::Graphics::ScopedSaveState saved(g);
        g.addTransform(juce::AffineTransform::scale(1.0f / s));
        g.drawImageAt(sprite, away(c.x * s - 0.5f * (float)p), away(c.y * s - 0.49107143f * (float)p));
    }
    if (down)
    {
        g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x1f));
        const float r = 0.33f * D;
        g.fillEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    }
}

void Face::cycleSecond()
{
    if (auto* p = parameter("second"))
    {
        const int mode = (int)std::nearbyint(p->convertFrom0to1(p->getValue()));
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->convertTo0to1((float)((mode + 1) % 3)));
        p->endChangeGesture();
    }
}

} // namespace vantrel_ui
