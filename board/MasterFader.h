#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The board's vertical master level control on its "master" parameter: a dark slot with a brass handle, a gold
    tick at 0 dB, "MASTER" and the value below. Everything is drawn from the component's height (618 design units:
    a 558-unit track, then the texts), so it scales with its bounds. The handle jumps to the pointer; a
    double-click anywhere sets 0 dB. Message thread; parameter changes from elsewhere arrive through the
    attachment. */
class MasterFader : public juce::Component
{
public:
    explicit MasterFader(juce::RangedAudioParameter& masterParameter);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    /** The value text for `decibels` on `range`: "MUTE" within 0.05 dB of the bottom, else a signed whole number
        of dB ("+0 dB", "-7 dB"). */
    static juce::String valueText(float decibels, const juce::NormalisableRange<float>& range);

    /** The design unit (height / 618). */
    float unit() const { return static_cast<float>(getHeight()) / 618.0f; }

    juce::RangedAudioParameter& parameter;
    /** The value drawn (dB). */
    float value = 0.0f;
    /** A press that began on the track is being dragged. */
    bool dragging = false;

private:
    void applyPointer(float y);

    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MasterFader)
};
