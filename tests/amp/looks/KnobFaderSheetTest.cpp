// Knobs, faders and a preset bar drawn by the face's looks, written as PNGs at pixel scales 1 and 2 for a
// person to look at.
#include "amp/looks/looks.h"
#include "framework/fonts/Fonts.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace vantrel_ui;

constexpr int kWidth = 900, kHeight = 560;
constexpr float pi = juce::MathConstants<float>::pi;

class Sheet final : public juce::Component
{
public:
    Sheet()
    {
        setSize(kWidth, kHeight);

        // Knobs: one hand at several values, two hands, disabled.
        const float values[]{0.0f, 0.25f, 0.5f, 1.0f};
        for (int i = 0; i < 8; ++i)
        {
            auto& knob = *knobs.emplace_back(std::make_unique<TypeableSlider>());
            knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setRotaryParameters(1.25f * pi, 2.75f * pi, true);
            knob.setRange(0.0, 1.0);
            knob.setValue(values[i % 4], juce::dontSendNotification);
            if (i >= 4 && i < 7)
                knob.getProperties().set(bk::KnobLook::kHands, true);
            if (i == 7)
                knob.setEnabled(false);
            knob.setLookAndFeel(&knobLook);
            knob.setBounds(20 + i * 106, 20, i == 0 ? 100 : 96, 96);
            addAndMakeVisible(knob);
        }

        // Faders with the default geometry, then the narrow face's.
        const bk::FaderGeometry narrow{6, 84, 30, 15, 18, 5, 22, 28, 9, 9, 1.8f};
        struct Setup
        {
            const char* label;
            double value;
            bool plain, empty, typing, enabled;
        };
        const Setup setups[]{{"BASS", 0.0, false, false, false, true},     {"MID", 4.5, false, false, false, true},
                             {"TREBLE", -7.25, false, false, false, true}, {"GAIN", 7.5, true, false, false, true},
                             {"", 0.0, false, true, false, true},          {"MID", 3.0, false, false, true, true},
                             {"TREBLE", 6.0, false, false, false, false}};
        int x = 20;
        for (const auto& geometry : {bk::FaderGeometry{}, narrow})
        {
            for (const auto& s : setups)
            {
                auto& fader = *faders.emplace_back(std::make_unique<bk::ToneFader>(s.label));
                fader.geometry = geometry;
                fader.plainNumber = s.plain;
                fader.empty = s.empty;
                fader.typing = s.typing;
                fader.setRange(s.plain ? 0.0 : -12.0, s.plain ? 10.0 : 12.0);
                fader.setValue(s.value, juce::dontSendNotification);
                fader.setEnabled(s.enabled);
                const auto w = geometry.trackWidth > 7 ? 60 : 44;
                fader.setBounds(x, 140, w, 180);
                addAndMakeVisible(fader);
                x += w + 6;
            }
            x += 20;
        }

        // A preset bar: the box, the step buttons and the menu pill.
        box.addItem("Clean Platinum", 1);
        box.addItem("Brown Sound", 2);
        box.setSelectedId(2, juce::dontSendNotification);
        presetLook.indexText = tolvane::materials::houseIndexText(20, 100, 200);
        tolvane::materials::attachPresetBar(presetLook, {&box, &previous, &next});
        previous.setLookAndFeel(&chevronLook);
        next.setLookAndFeel(&chevronLook);
        box.setBounds(80, 380, 300, 30);
        previous.setBounds(30, 383, 30, 24);
        next.setBounds(395, 383, 30, 24);
        nextDisabled.setLookAndFeel(&chevronLook);
        nextDisabled.setEnabled(false);
        nextDisabled.setBounds(440, 383, 30, 24);
        presets.setBounds(500, 382, 130, 26);
        for (auto* c : std::initializer_list<juce::Component*>{&box, &previous, &next, &nextDisabled, &presets})
            addAndMakeVisible(c);
    }

    ~Sheet() override
    {
        for (auto& k : knobs)
            k->setLookAndFeel(nullptr);
        for (auto* c : std::initializer_list<juce::Component*>{&box, &previous, &next, &nextDisabled})
            c->setLookAndFeel(nullptr);
    }

    void paint(juce::Graphics& g) override
    {
        g.setGradientFill({col::body1, 0.0f, 0.0f, col::body3, (float)kWidth, (float)kHeight, false});
        g.fillAll();
        g.setColour(juce::Colour(0xc0000000));
        g.fillRoundedRectangle(20.0f, 372.0f, 630.0f, 46.0f, 10.0f);
        g.setColour(col::faint.brighter(0.6f));
        g.setFont(bk::sans(9.0f, false));
        const char* const notes[]{"0", "0.25", "0.5", "1", "hands 0", "hands 0.25", "hands 0.5", "disabled"};
        for (int i = 0; i < 8; ++i)
            g.drawSingleLineText(notes[i], 30 + i * 106, 128);
        g.drawSingleLineText("default geometry: 0 dB, +4.5, -7.25, plain 7.5, empty, typing, disabled", 20, 338);
        g.drawSingleLineText("narrow geometry", 480, 338);
        g.drawSingleLineText("preset bar: step buttons, box, disabled step, menu pill", 20, 440);
    }

    bk::KnobLook knobLook;
    bk::ChevronLook chevronLook;
    PresetMenuLook presetLook;
    std::vector<std::unique_ptr<TypeableSlider>> knobs;
    std::vector<std::unique_ptr<bk::ToneFader>> faders;
    PresetBox box{"preset:box"};
    juce::TextButton previous{"<"}, next{">"}, nextDisabled{">"};
    PillButton presets{juce::String::fromUTF8("PRESETS \xe2\x96\xbe")};
};

TEST(KnobFaderSheet, RendersAtPixelScalesOneAndTwo)
{
    tolvane::fonts::install();
    Sheet sheet;
    const auto folder = juce::File(tolvane::test::outputFolder("amp").string());

    for (const auto scale : {1.0f, 2.0f})
    {
        const auto image = sheet.createComponentSnapshot(sheet.getLocalBounds(), true, scale);
        ASSERT_EQ(image.getWidth(), (int)(kWidth * scale));
        ASSERT_EQ(image.getHeight(), (int)(kHeight * scale));

        const auto file = folder.getChildFile("knobs-faders-x" + juce::String((int)scale) + ".png");
        file.deleteFile();
        {
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk());
            ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        }

        // The enabled knob shows brass where the disabled one is faded into the skin.
        const auto at = [&](int x, int y) { return image.getPixelAt((int)(x * scale), (int)(y * scale)); };
        const auto lit = at(20 + 106 + 48 + 20, 20 + 48), faded = at(20 + 7 * 106 + 48 + 20, 20 + 48);
        EXPECT_GT(lit.getRed(), lit.getBlue() + 30);
        EXPECT_GT(lit.getBrightness(), faded.getBrightness() + 0.15f);
    }
}

} // namespace
