#pragma once

// A small face on the shell for the tests: Sodrin's parameters through the copy pedal, eight knobs bound to
// the knob parameters and two feet, drawn with the shell's chrome only.

#include "pedal/FaceChrome.h"
#include "pedal/PedalFace.h"
#include "plugins/sodrin/SodrinLook.h"
#include "plugins/sodrin/SodrinPresets.h"
#include "tests/pedal/TestPedal.h"

#include <array>
#include <memory>

namespace tolvane::test
{

class TestFace final : public tolvane::pedal::PedalFace
{
public:
    explicit TestFace(CopyPedal& pedal)
        : PedalFace(
              pedal,
              pedal.apvts,
              policy(),
              sodrin_ui::presetStoreConfig(),
              {14, true, true, 0.002f},
              tolvane::pedal::parameterCallbacks(pedal.apvts, sodrin_ui::presetStoreConfig(), sodrin_ui::factoryRows()))
    {
        setLookAndFeel(&look);
        for (size_t i = 0; i < knobs.size(); ++i)
            attachments[i] = bindKnob(knobs[i], sodrin_ui::kParamIDs[i], look);
        bypassFoot.setClickingTogglesState(true);
        addAndMakeVisible(bypassFoot);
        addAndMakeVisible(doublerFoot);
        presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff121012));
        presetBox.setColour(juce::ComboBox::textColourId, sodrin_ui::col::bone);
        presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff333333));
        prevButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2a2426));
        prevButton.setColour(juce::TextButton::textColourOffId, sodrin_ui::col::label);
        presetBarLook.palette = tolvane::pedal::derivePresetBarPalette(presetBox, prevButton, sodrin_ui::col::ember2);
        finishConstruction();
    }

    ~TestFace() override
    {
        for (auto& k : knobs)
            k.setLookAndFeel(nullptr);
        setLookAndFeel(nullptr);
    }

    static tolvane::pedal::FacePolicy policy()
    {
        tolvane::pedal::FacePolicy p;
        p.productId = "sodrin";
        p.version = "0.17.16";
        p.chipPalette = {sodrin_ui::col::ember2, sodrin_ui::col::ember1, sodrin_ui::col::emberMid};
        return p;
    }

    int dutyTicks = 0;
    bool askWhole = false;

    sodrin_ui::LookAndFeel look;
    std::array<tolvane::widgets::TypeableSlider, 8> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 8> attachments;
    tolvane::widgets::FootSwitch bypassFoot{"foot"}, doublerFoot{"foot"};

    using PedalFace::dropStaticCache;
    using PedalFace::resized;

protected:
    void layoutControls() override
    {
        static constexpr int xs[] = {23, 108, 192, 277};
        for (size_t i = 0; i < knobs.size(); ++i)
            knobs[i].setBounds(xs[i % 4], i < 4 ? 322 : 438, 60, 60);
        bypassFoot.setBounds(110, 637, 46, 46);
        doublerFoot.setBounds(224, 637, 46, 46);
    }

    void paintStatic(juce::Graphics& g) override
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
        tolvane::materials::drawPedalChrome(g, face, g.getInternalContext().getPhysicalPixelScaleFactor());
    }

    void paintLive(juce::Graphics& g) override
    {
        tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, !bypassed(), sodrin_ui::col::ledwhite);
        if (bypassed())
        {
            tolvane::materials::Face face;
            for (auto& k : knobs)
                face.knobs.push_back({k.getBounds().toFloat().translated(-10, -60)});
            tolvane::materials::addFoot(face, *this, bypassFoot);
            tolvane::materials::addFoot(face, *this, doublerFoot);
            g.setColour(tolvane::pedal::FaceChrome::kVeil);
            g.fillPath(tolvane::pedal::FaceChrome::bypassVeilPath(face));
        }
    }

    void tickDuties(tolvane::pedal::RepaintPlan& plan) override
    {
        ++dutyTicks;
        plan.whole = plan.whole || askWhole;
    }

    std::vector<juce::Component*> feet() const override
    {
        return {const_cast<tolvane::widgets::FootSwitch*>(&bypassFoot),
                const_cast<tolvane::widgets::FootSwitch*>(&doublerFoot)};
    }
};

} // namespace tolvane::test
