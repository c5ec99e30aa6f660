#include "board/MasterFader.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTrack = 558.0f;
constexpr float kPressLimit = 568.0f;
} // namespace

MasterFader::MasterFader(juce::RangedAudioParameter& masterParameter)
    : parameter(masterParameter),
      attachment(masterParameter,
                 [this](float newValue)
                 {
                     value = newValue;
                     repaint();
                 },
                 nullptr)
{
    attachment.sendInitialUpdate();
}

void MasterFader::mouseDown(const juce::MouseEvent& event)
{
    if (event.position.y > kPressLimit * unit())
        return;
    dragging = true;
    attachment.beginGesture();
    applyPointer(event.position.y);
}

void MasterFader::mouseDrag(const juce::MouseEvent& event)
{
    if (dragging)
        applyPointer(event.position.y);
}

void MasterFader::mouseUp(const juce::MouseEvent&)
{
    if (!dragging)
        return;
    attachment.endGesture();
    dragging = false;
}

void MasterFader::mouseDoubleClick(const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture(0.0f);
    value = 0.0f;
    repaint();
}

void MasterFader::applyPointer(float y)
{
    const float track = kTrack * unit();
    const float t = track > 0.0f ? 1.0f - std::clamp(y, 0.0f, track) / track : 0.0f;
    const float decibels = parameter.getNormalisableRange().convertFrom0to1(t);
    attachment.setValueAsPartOfGesture(decibels);
    value = decibels;
    repaint();
}

juce::String MasterFader::valueText(float decibels, const juce::NormalisableRange<float>& range)
{
    if (decibels <= range.start + 0.05f)
        return "MUTE";
    const long whole = std::lround(decibels);
    return (whole >= 0 ? "+" : "") + juce::String(whole) + " dB";
}

void MasterFader::paint(juce::Graphics& g)
{
    const float s = unit();
    const float cx = static_cast<float>(getWidth()) / 2.0f;
    const float width = static_cast<float>(getWidth());
    const auto& range = parameter.getNormalisableRange();
    const float p = std::clamp(range.convertTo0to1(std::clamp(value, range.start, range.end)), 0.0f, 1.0f);
    const float z = std::clamp(range.convertTo0to1(std::clamp(0.0f, range.start, range.end)), 0.0f, 1.0f);
    const float yv = kTrack * s * (1.0f - p);
    const float y0 = kTrack * s * (1.0f - z);

    // Slot: shadow, gradient body, rim.
    g.setColour(juce::Colour(0xb3000000));
    g.fillRoundedRectangle(cx - 6.5f * s, 2.0f * s, 13.0f * s, kTrack * s, 6.5f * s);
    const juce::Rectangle<float> slot(cx - 6.5f * s, 0.0f, 13.0f * s, kTrack * s);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff0d0a08), 0.0f, 0.0f, juce::Colour(0xff1b140d), 0.0f,
                                           kTrack * s, false));
    g.fillRoundedRectangle(slot, 6.5f * s);
    g.setColour(juce::Colour(0x24fff4dc));
    g.drawRoundedRectangle(slot, 6.5f * s, std::max(s, 1.0f));

    // The 0 dB tick, left of the slot.
    const float tick = std::max(3.0f * s, 1.5f);
    g.setColour(juce::Colour(0xccc39b46));
    g.fillRect(cx - 24.5f * s, y0 - tick / 2.0f, 11.0f * s, tick);

    // Handle.
    const juce::Rectangle<float> handle(cx - 25.0f * s, yv - 14.5f * s, 50.0f * s, 29.0f * s);
    g.setColour(juce::Colour(0x99000000));
    g.fillRoundedRectangle(handle.translated(0.0f, 2.0f * s), 8.0f * s);
    juce::ColourGradient brass(juce::Colour(0xfff2d489), {cx - 7.5f * s, yv - 14.5f * s}, juce::Colour(0xff8a6a2e),
                               {cx, yv + 14.5f * s}, true);
    brass.addColour(0.6, juce::Colour(0xffc39b46));
    g.setGradientFill(brass);
    g.fillRoundedRectangle(handle, 8.0f * s);
    g.setColour(juce::Colour(0xff4c3a16));
    g.drawRoundedRectangle(handle, 8.0f * s, std::max(s, 1.0f));
    const float grip = std::max(3.0f * s, 1.0f);
    g.setColour(juce::Colour(0xff241a08));
    g.fillRect(cx - 19.0f * s, yv - grip / 2.0f, 38.0f * s, grip);

    // Texts.
    juce::Font label(13.0f * s, juce::Font::bold);
    label.setExtraKerningFactor(0.18f);
    g.setFont(label);
    g.setColour(juce::Colour(0xffefe6d2));
    g.drawText("MASTER", juce::Rectangle<float>(0.0f, 572.0f * s, width, 18.0f * s), juce::Justification::centred,
               false);
    g.setFont(juce::Font(15.0f * s, juce::Font::plain));
    g.setColour(juce::Colour(0xffcfc4ab));
    g.drawText(valueText(value, range), juce::Rectangle<float>(0.0f, 590.0f * s, width, 22.0f * s),
               juce::Justification::centred, false);
}
