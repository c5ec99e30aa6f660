#pragma once

// What a click on a face's chip row does to its parameter and to the preset box: the events a host hears (each
// write inside one begin and end), and whether the box turns to "- Manual -", a click on the lit chip included.

#include "pedal/face/PedalFace.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::test
{

/** One of a face's chip rows: its component, its parameter, its chip count and whether a click on it shows
    "- Manual -". */
struct ChipRowCase
{
    const char* name;
    juce::Component* row;
    const char* parameter;
    int chips;
    bool marksManual;
};

/** What a host hears of one parameter: "begin", "set <index>" and "end", in order. */
class HeardParameter final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit HeardParameter(juce::RangedAudioParameter& p) : parameter(p) { parameter.addListener(this); }
    ~HeardParameter() override { parameter.removeListener(this); }

    std::vector<std::string> events;

    void parameterValueChanged(int, float value) override
    {
        events.push_back("set " + std::to_string(juce::roundToInt(parameter.convertFrom0to1(value))));
    }
    void parameterGestureChanged(int, bool starting) override { events.push_back(starting ? "begin" : "end"); }

private:
    juce::RangedAudioParameter& parameter;
};

/** Clicks chip `index` of a row cut into `chips` equal chips, in its middle. */
inline void clickChip(juce::Component& row, int index, int chips)
{
    const float share = static_cast<float>(row.getWidth()) / static_cast<float>(chips);
    row.mouseDown(mouseAt(row, {share * (static_cast<float>(index) + 0.5f), row.getHeight() / 2.0f}));
}

/** For each row: with a factory preset shown, a click on the lit chip writes nothing and shows "- Manual -"
    when the row marks it; a click on the next chip is one gesture around one write, lights that chip and shows
    what the row asks; a value set from elsewhere (a host, a preset) lights its chip at once, with no tick. */
inline void checkChipRows(tolvane::pedal::PedalFace& face,
                          juce::AudioProcessorValueTreeState& tree,
                          const std::vector<ChipRowCase>& rows,
                          int presetId)
{
    for (const auto& c : rows)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.row, nullptr);
        auto* parameter = tree.getParameter(c.parameter);
        ASSERT_NE(parameter, nullptr);
        const int lit = juce::roundToInt(parameter->convertFrom0to1(parameter->getValue()));
        const int expectedAfter = c.marksManual ? tolvane::pedal::PresetBar::kManualId : presetId;

        face.presetBox.setSelectedId(presetId, juce::dontSendNotification);
        HeardParameter heard(*parameter);
        clickChip(*c.row, lit, c.chips);
        EXPECT_EQ(heard.events, std::vector<std::string>{}) << "the lit chip writes nothing";
        EXPECT_EQ(face.presetBox.getSelectedId(), expectedAfter) << "a click on the lit chip";

        face.presetBox.setSelectedId(presetId, juce::dontSendNotification);
        heard.events.clear();
        const int next = (lit + 1) % c.chips;
        clickChip(*c.row, next, c.chips);
        EXPECT_EQ(heard.events, (std::vector<std::string>{"begin", "set " + std::to_string(next), "end"}));
        EXPECT_EQ(face.presetBox.getSelectedId(), expectedAfter) << "a click on another chip";

        auto* chips = dynamic_cast<tolvane::widgets::SegChip*>(c.row);
        ASSERT_NE(chips, nullptr) << "a chip row on its parameter";
        EXPECT_TRUE(chips->isLit(next));
        parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(lit)));
        EXPECT_TRUE(chips->isLit(lit) && !chips->isLit(next)) << "the row follows its parameter";
    }
}

} // namespace tolvane::test
