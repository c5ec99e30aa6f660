#include "widgets/FootSwitch.h"

#include "framework/sprites/Sprites.h"

#include <algorithm>
#include <cmath>

namespace tolvane::widgets
{

namespace
{
// The sprite is larger than the visible switch: 54.727272 units of picture for the 37.78788-unit disc, with
// the disc's centre 0.49107143 of the picture's height from its top.
constexpr double kSpriteSize = 54.727272;
constexpr float kSpriteVerticalAnchor = 0.49107143f;
constexpr float kPressedDiameter = 35.181816f;
const juce::Colour kPressedShade{0x26000000};

void callIfSet(const std::function<void()>& f)
{
    if (f != nullptr)
        f();
}
} // namespace

FootSwitch::FootSwitch(const juce::String& name) : juce::Button(name) {}

void FootSwitch::paintButton(juce::Graphics& g, bool, bool down)
{
    const auto c = getLocalBounds().toFloat().getCentre();
    const auto radius = kDiameter / 2.0f;

    juce::Graphics::ScopedSaveState saved(g);
    juce::Path disc;
    disc.addEllipse(c.x - radius, c.y - radius, kDiameter, kDiameter);
    g.reduceClipRegion(disc);

    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto n = std::max(1, (int)std::lround(kSpriteSize * s));
    if (!g.isClipEmpty())
        sprites::detail::drawSnapped(g, sprites::scaled(sprites::Footswitch, n), c, s, kSpriteVerticalAnchor);

    if (down)
    {
        g.setColour(kPressedShade);
        g.fillEllipse(c.x - kPressedDiameter / 2.0f, c.y - kPressedDiameter / 2.0f, kPressedDiameter, kPressedDiameter);
    }
}

bool FootSwitch::isReservedPopupClick(const juce::MouseEvent& e) const
{
    return reservePopupClick && (e.mods.isPopupMenu() || e.mods.isCtrlDown());
}

void FootSwitch::mouseDown(const juce::MouseEvent& e)
{
    popupPressInProgress = isReservedPopupClick(e);
    if (popupPressInProgress)
    {
        callIfSet(onContextMenu);
        return;
    }

    // The hook may delete the switch (a face closing itself): the checker keeps the rest from running then.
    juce::Component::SafePointer<FootSwitch> self(this);
    if (order == HookOrder::hookFirst)
    {
        callIfSet(onPress);
        if (self != nullptr)
            juce::Button::mouseDown(e);
    }
    else
    {
        juce::Button::mouseDown(e);
        if (self != nullptr)
            callIfSet(onPress);
    }
}

void FootSwitch::mouseUp(const juce::MouseEvent& e)
{
    if (popupPressInProgress)
    {
        popupPressInProgress = false;
        return;
    }

    juce::Component::SafePointer<FootSwitch> self(this);
    if (order == HookOrder::hookFirst)
    {
        callIfSet(onRelease);
        if (self != nullptr)
            juce::Button::mouseUp(e);
    }
    else
    {
        juce::Button::mouseUp(e);
        if (self != nullptr)
            callIfSet(onRelease);
    }
}

//==============================================================================
HoldFoot::HoldFoot(const juce::String& name) : FootSwitch(name)
{
    reservePopupClick = true;
}

void HoldFoot::mouseDown(const juce::MouseEvent& e)
{
    holding = false;
    pressed = !isReservedPopupClick(e);
    if (!isReservedPopupClick(e) && setOn != nullptr && isOn != nullptr)
    {
        pressedAt = e.eventTime;
        holding = true;
        setOn(!isOn());
    }
    FootSwitch::mouseDown(e);
}

void HoldFoot::mouseUp(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<HoldFoot> self(this);
    const bool wasHolding = std::exchange(holding, false);
    releasing = true;
    FootSwitch::mouseUp(e);
    if (self == nullptr)
        return;
    releasing = false;
    pressed = false;
    if (!wasHolding || setOn == nullptr || isOn == nullptr)
        return;

    // A long press was a momentary use: put the state back as it was before the press.
    if ((e.eventTime - pressedAt).inMilliseconds() > (juce::int64)latchLimitMs)
        setOn(!isOn());
}

void HoldFoot::clicked()
{
    if (pressed || releasing || setOn == nullptr || isOn == nullptr)
        return;
    setOn(!isOn());
}

} // namespace tolvane::widgets
