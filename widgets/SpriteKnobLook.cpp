#include "widgets/SpriteKnobLook.h"

#include "framework/sprites/Sprites.h"

#include <algorithm>

namespace tolvane::widgets
{

void SpriteKnobLook::drawRotarySlider(juce::Graphics& g,
                                      int x,
                                      int y,
                                      int width,
                                      int height,
                                      float sliderPos,
                                      float rotaryStartAngle,
                                      float rotaryEndAngle,
                                      juce::Slider&)
{
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto radius = (float)std::min(width, height) / 2.0f - 2.0f;
    const juce::Point<float> centre{(float)x + (float)width / 2.0f, (float)y + (float)height / 2.0f};
    sprites::draw(g, centre, 2.0f * radius, g.getInternalContext().getPhysicalPixelScaleFactor(), angle);
}

void configureKnob(juce::Slider& slider, KnobSetup setup)
{
    slider.setSliderStyle(setup.horizontalVertical ? juce::Slider::RotaryHorizontalVerticalDrag
                                                   : juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    if (!setup.juceArc)
        slider.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                                   true);
}

} // namespace tolvane::widgets
