#pragma once

// The amp screen: one rig's knob-capture controls as faders beside the rig's three tone faders, on a panel over
// the dimmed face. Moving a fader turns the control on the playing model at once. Message thread.

#include "amp/engine/knobs/Knobs.h"
#include "amp/processor/VantrelPlugin.h"
#include "amp/looks/looks.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vantrel_ui
{

class AmpScreen final : public juce::Component
{
public:
    /** Where the panel goes: the canvas arrangement and the edges of both rigs' capture nameplates. */
    struct Where
    {
        bool stacked = false;
        float leftA = 0, leftB = 0, rightA = 0, rightB = 0;
        /** The amp body's left and right edges: the wide panel never passes them (0 and 0: no limit). */
        float bodyLeft = 0, bodyRight = 0;
    };

    AmpScreen(vantrel::VantrelProcessor& processor, Accent accent);
    ~AmpScreen() override;

    /** Rebuilds the panel for rig `row` (0 or 1) and shows it. */
    void open(int row, const Where& where, const juce::String& name, const juce::String& meta);

    /** Sets every capture fader to the processor's value of its control without telling anyone (while visible). */
    void syncFromProcessor();

    /** Binds `fader` to knob spec `specIndex` of the rig shown. */
    void wireKnob(bk::ToneFader& fader, int specIndex);

    /** The fader bound to knob spec `specIndex`, or none. */
    bk::ToneFader* faderFor(int specIndex) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    std::function<void()> onClose;
    std::function<void()> onChange;
    std::function<void(bk::ToneFader&, std::function<double(const juce::String&, bool&)>)> onTypeIn;

    vantrel::VantrelProcessor& processor;
    Accent accent;
    int row = 0;
    bool stacked = false;
    std::vector<vantrel::KnobSpec> specs;
    vantrel::KnobLayout layout;
    juce::Rectangle<float> panel;
    juce::String title, captionTop, captionBottom, meta;
    juce::Point<float> controlsLabelAt, eqLabelAt;
    std::vector<juce::Rectangle<float>> rules;
    std::array<std::unique_ptr<bk::ToneFader>, 6> standardFaders;
    std::vector<std::unique_ptr<bk::ToneFader>> extraFaders;
    std::array<std::unique_ptr<bk::ToneFader>, 3> eqFaders;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> eqAttachments;
    PillButton resetButton{"RESET"};
    PillButton doneButton{"DONE"};
    PanelCloseX closeButton;
    bool syncing = false;

    /** The tone parameters of each rig. */
    static constexpr const char* kTones[2][3] = {{"bass", "mid", "treble"}, {"bassb", "midb", "trebleb"}};

    /** The width of a row of extra faders with these labels. */
    static float extrasWidth(const juce::StringArray& labels);
    /** The x centre of each label's fader in a row `width` wide centred on `centre`. */
    static std::vector<float> rowX(const juce::StringArray& labels, float centre, float width);

private:
    void removeFaders();
    void close();
    void reset();
    void place(bk::ToneFader& fader, float centreX, float top);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmpScreen)
};

} // namespace vantrel_ui
