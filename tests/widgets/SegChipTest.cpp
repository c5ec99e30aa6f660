// The chip row bound to a parameter: what it shows for a value, what a click writes and how it is drawn.
#include "widgets/SegChip.h"

#include "tests/support/MouseEvents.h"
#include "tests/support/NullProcessor.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

using tolvane::test::DrawCall;
using tolvane::test::mouseAt;
using tolvane::test::RecordingContext;
using tolvane::widgets::DetailPaint;
using tolvane::widgets::SegChip;

namespace
{
/** A stepped parameter on a processor of its own, with what the host would hear of it. */
struct Bound : juce::AudioProcessorParameter::Listener
{
    tolvane::test::NullProcessor host;
    juce::AudioParameterFloat& parameter = *[this]
    {
        auto owned = std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"row", 1}, "Row", 0.0f, 3.0f, 0.0f);
        auto* raw = owned.get();
        host.addParameter(owned.release());
        return raw;
    }();
    std::unique_ptr<SegChip> chip;
    std::vector<juce::String> events;
    int changes = 0;

    explicit Bound(std::vector<juce::String> labels, float start = 0.0f, int width = 200)
    {
        parameter.setValueNotifyingHost(parameter.convertTo0to1(start));
        chip = std::make_unique<SegChip>(parameter, std::move(labels));
        chip->setSize(width, 20);
        chip->onChange = [this] { ++changes; };
        parameter.addListener(this);
    }
    ~Bound() override { parameter.removeListener(this); }

    void parameterValueChanged(int, float value) override
    {
        events.push_back("set " + juce::String(parameter.convertFrom0to1(value), 1));
    }
    void parameterGestureChanged(int, bool starting) override { events.push_back(starting ? "begin" : "end"); }

    void click(float x) { chip->mouseDown(mouseAt(*chip, {x, 10.0f})); }

    /** The dividers drawn: strokes in the divider's dark colour. */
    int dividers()
    {
        RecordingContext context;
        juce::Graphics g(context);
        chip->paint(g);
        int count = 0;
        for (const auto& call : context.calls)
            count += call.kind == DrawCall::Path && call.colour() == chip->paintStyle.dividerDark() ? 1 : 0;
        return count;
    }
};
} // namespace

TEST(SegChip, AClickSetsTheChipUnderThePointerInOneGestureThenTellsTheOwner)
{
    Bound row({"CHANNEL A", "CHANNEL B"});
    row.click(120.0f);
    EXPECT_EQ(row.events, (std::vector<juce::String>{"begin", "set 1.0", "end"}));
    EXPECT_EQ(row.chip->selected(), 1) << "the attachment brings the new value back at once on this thread";
    EXPECT_EQ(row.changes, 1);

    // A click on the chip already chosen writes nothing but is still told.
    row.events.clear();
    row.click(199.0f);
    EXPECT_TRUE(row.events.empty());
    EXPECT_EQ(row.changes, 2);
}

TEST(SegChip, ClicksCutTheWidthIntoEqualChipsAndStayInside)
{
    struct Case
    {
        float x;
        int index;
    };
    for (const auto c : {Case{0.0f, 0}, Case{66.0f, 0}, Case{67.0f, 1}, Case{133.0f, 1}, Case{134.0f, 2},
                         Case{250.0f, 2}, Case{-5.0f, 0}})
    {
        SCOPED_TRACE(c.x);
        Bound row({"DIGI", "BBD", "TAPE"}, 3.0f);
        row.click(c.x);
        EXPECT_EQ(row.parameter.get(), static_cast<float>(c.index));
        EXPECT_EQ(row.chip->selected(), c.index);
    }
}

TEST(SegChip, ShowsTheValueRoundedHalvesAwayFromZeroWithinItsLabels)
{
    struct Case
    {
        float value;
        int shown;
    };
    // Two labels: 0.4 is the first chip, 0.5 the second, anything beyond the second is the second.
    for (const auto c : {Case{0.0f, 0}, Case{0.4f, 0}, Case{0.5f, 1}, Case{1.0f, 1}, Case{3.0f, 1}})
    {
        SCOPED_TRACE(c.value);
        Bound row({"CHANNEL A", "CHANNEL B"}, c.value);
        EXPECT_EQ(row.chip->selected(), c.shown) << "shown from construction on";
    }
    EXPECT_EQ(SegChip::indexForValue(-0.6f, 3), 0);
    EXPECT_EQ(SegChip::indexForValue(std::numeric_limits<float>::quiet_NaN(), 3), 0);
    EXPECT_EQ(SegChip::indexForValue(1.5f, 3), 2);

    // Fewer labels limit the choice shown again.
    Bound row({"OFF", "ON", "DEEP", "MORE"}, 3.0f);
    EXPECT_EQ(row.chip->selected(), 3);
    row.chip->setLabels({"OFF", "ON"});
    EXPECT_EQ(row.chip->selected(), 1);
}

TEST(SegChip, DividersOnlyBetweenTwoUnselectedChips)
{
    struct Case
    {
        float value;
        int dividers;
    };
    // Three chips: the middle one selected touches both dividers; the first selected leaves the second divider.
    for (const auto c : {Case{1.0f, 0}, Case{0.0f, 1}, Case{2.0f, 1}})
    {
        SCOPED_TRACE(c.value);
        Bound row({"DIGI", "BBD", "TAPE"}, c.value);
        EXPECT_EQ(row.dividers(), c.dividers);
    }
}

TEST(SegChip, ADarkPaletteDrawsFainterDividersAndLabelShadows)
{
    const DetailPaint light;
    EXPECT_EQ(light.dividerDark().getARGB(), 0x40000000u);
    EXPECT_EQ(light.dividerLight().getARGB(), 0x99ffffffu);
    EXPECT_EQ(light.labelShadow().getARGB(), 0xccffffffu);
    const DetailPaint dark{tolvane::materials::darkCoatChips(juce::Colour(0xffe9c2d4), juce::Colour(0xffc77d9e),
                                                             juce::Colour(0xff7e4560), juce::Colour(0xff140a20),
                                                             juce::Colour(0xd9dca9c1))};
    EXPECT_EQ(dark.dividerDark().getARGB(), 0x8c000000u);
    EXPECT_EQ(dark.dividerLight().getARGB(), 0x0fffffffu);
    EXPECT_EQ(dark.labelShadow().getARGB(), 0x14ffffffu);
}

TEST(SegChip, SaysItTakesClicks)
{
    Bound row({"A", "B"});
    EXPECT_TRUE(static_cast<bool>(row.chip->getProperties()["tolvane:clickable"]));
}
