#pragma once

// A small face on the shell for the tests: Sodrin's parameters and brand through the copy pedal, eight knobs
// bound to the knob parameters and two feet, drawn with the shell's chrome only.

#include "pedal/face/FaceChrome.h"
#include "pedal/face/PedalFace.h"
#include "plugins/sodrin/PluginEditor.h"
#include "tests/pedal/TestPedal.h"

#include <array>
#include <memory>

namespace tolvane::test
{

class TestFace final : public tolvane::pedal::PedalFace
{
public:
    /** `rules`, when given, turns the shell's bar policy into the one under test (as a face's constructor does). */
    explicit TestFace(CopyPedal& pedal,
                      std::function<tolvane::pedal::PresetBarPolicy(tolvane::pedal::PresetBarPolicy)> rules = {})
        : PedalFace(
              pedal, sodrin_ui::SodrinAudioProcessorEditor::policy(), sodrin_ui::SodrinAudioProcessorEditor::brand())
    {
        build(std::move(rules));
    }

    /** The same face under `policy` in place of Sodrin's. */
    TestFace(CopyPedal& pedal, tolvane::pedal::FacePolicy policy)
        : PedalFace(pedal, std::move(policy), sodrin_ui::SodrinAudioProcessorEditor::brand())
    {
        build({});
    }

    int dutyTicks = 0;
    bool askWhole = false;

    std::array<tolvane::widgets::TypeableSlider, 8> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 8> attachments;
    tolvane::widgets::FootSwitch doublerFoot{"foot"};

    using PedalFace::dropStaticCache;
    using PedalFace::resized;

protected:
    void build(std::function<tolvane::pedal::PresetBarPolicy(tolvane::pedal::PresetBarPolicy)> rules)
    {
        for (size_t i = 0; i < knobs.size(); ++i)
            attachments[i] = bindKnob(knobs[i], sodrin::kKnobs[i]);
        addAndMakeVisible(doublerFoot);
        if (rules != nullptr)
            bar.setPolicy(rules(bar.policy()));
        finishConstruction();
    }

    void layoutControls() override
    {
        static constexpr int xs[] = {23, 108, 192, 277};
        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i].setBounds(xs[i % 4], i < 4 ? 322 : 438, 60, 60);
        bypassFoot.setBounds(110, 637, 46, 46);
        doublerFoot.setBounds(224, 637, 46, 46);
    }

    tolvane::materials::Face enclosure() const override
    {
        tolvane::materials::Face face;
        face.body = juce::ColourGradient(sodrin_ui::col::body1, 0, 0, sodrin_ui::col::body3, 360, 686, false);
        face.body.addColour(0.55, sodrin_ui::col::body2);
        face.scaleInk = sodrin_ui::col::ember2;
        for (auto& k : knobs)
        {
            const auto r = k.getRotaryParameters();
            face.knobs.push_back(
                {k.getBounds().toFloat().translated(-10, -60), r.startAngleRadians, r.endAngleRadians});
        }
        tolvane::materials::addFoot(face, *this, bypassFoot);
        tolvane::materials::addFoot(face, *this, doublerFoot);
        return face;
    }

    void paintStatic(juce::Graphics& g) override
    {
        tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());
    }

    void paintLive(juce::Graphics& g) override
    {
        tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, !bypassed(), sodrin_ui::col::ledwhite);
    }

    void tickDuties(tolvane::pedal::RepaintPlan& plan) override
    {
        ++dutyTicks;
        plan.whole = plan.whole || askWhole;
    }

    std::vector<juce::Component*> otherFeet() override { return {&doublerFoot}; }
};

} // namespace tolvane::test
