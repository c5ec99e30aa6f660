#include "framework/platform/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace tolvane
{

float faceScaleToFit(juce::Point<int> face, juce::Point<int> frame, juce::Rectangle<int> area)
{
    if (face.x <= 0 || face.y <= 0)
        return 1.0f;
    // One pixel to spare: the window's size is the scaled face rounded outwards.
    const auto room = [](int available, int used, int size)
    { return static_cast<double>(available - used - 1) / static_cast<double>(size); };
    if (face.x + frame.x <= area.getWidth() && face.y + frame.y <= area.getHeight())
        return 1.0f;
    const double scale = std::min(room(area.getWidth(), frame.x, face.x), room(area.getHeight(), frame.y, face.y));
    // Thousandths, so the scale reads the same on every run; a face is never shown at nothing.
    return static_cast<float>(std::clamp(std::floor(scale * 1000.0) / 1000.0, 0.1, 1.0));
}

juce::Point<int> placeInside(juce::Point<int> size, juce::Rectangle<int> area, juce::Point<int> wanted, bool centre)
{
    if (centre)
        wanted = {area.getCentreX() - size.x / 2, area.getCentreY() - size.y / 2};
    const auto limit = [](int at, int start, int length, int extent)
    { return std::max(start, std::min(at, start + length - extent)); };
    return {limit(wanted.x, area.getX(), area.getWidth(), size.x), limit(wanted.y, area.getY(), area.getHeight(), size.y)};
}

void fitWindowInto(juce::Component& window, juce::AudioProcessorEditor& face, juce::Rectangle<int> area)
{
    const auto shown = window.getLocalArea(&face, face.getLocalBounds());
    const juce::Point<int> frame{window.getWidth() - shown.getWidth(), window.getHeight() - shown.getHeight()};
    const float scale = faceScaleToFit({face.getWidth(), face.getHeight()}, frame, area);
    // Back to full size too, once what stood around the face (a notice) has gone and it fits.
    if (!juce::approximatelyEqual(face.getTransform().mat00, scale))
        face.setScaleFactor(scale);
    window.setTopLeftPosition(
        placeInside({window.getWidth(), window.getHeight()}, area, window.getPosition(), scale < 1.0f));
}

void fitWindowOnDisplay(juce::Component& window, juce::AudioProcessorEditor& face)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect(window.getBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display != nullptr)
        fitWindowInto(window, face, display->userArea);
}

} // namespace tolvane
