// The three-position toggle: which cell a click picks, what a click sends to its parameter, how it follows the
// parameter, its dividers, keys and lenses, small sizes, and a sheet of its three looks for a person to look at.
#include "widgets/ThreeWayToggle.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/NullProcessor.h"
#include "tests/support/PngOut.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>

using tolvane::test::DrawCall;
using tolvane::test::RecordingContext;
using tolvane::widgets::DetailPaint;
using tolvane::widgets::ThreeWayToggle;
using tolvane::widgets::TrayPaint;

namespace
{
const juce::Colour kKeyTop{0xffe2c99a}, kKeyMid{0xffc9a86b}, kKeyBottom{0xff7a6136}, kInk{0xff1d1409},
    kLabel{0xffcdb98a};

DetailPaint brass()
{
    return {tolvane::materials::darkCoatChips(kKeyTop, kKeyMid, kKeyBottom, kInk, kLabel)};
}

/** Counts the gestures and value changes a parameter sees. */
struct Watch : juce::AudioProcessorParameter::Listener
{
    int gestures = 0, changes = 0;
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }
};

/** A toggle bound to a three-way choice, 186 x 24. */
struct Bound
{
    tolvane::test::NullProcessor host; // a parameter's gestures go to its processor
    juce::AudioParameterChoice& parameter = *[this]
    {
        auto* p = new juce::AudioParameterChoice(juce::ParameterID{"hold", 1}, "Hold", {"Freeze", "Inf", "Swell"}, 0);
        host.addParameter(p);
        return p;
    }();
    ThreeWayToggle toggle{brass()};
    Watch watch;
    std::vector<int> clicked;
    int followed = 0;

    Bound()
    {
        toggle.items = {"FREEZE", "INF", "SWELL"};
        toggle.setSize(186, 24);
        toggle.onChange = [this](int i) { clicked.push_back(i); };
        toggle.onParameterChange = [this] { ++followed; };
        toggle.bind(parameter);
        parameter.addListener(&watch);
    }
    ~Bound() { parameter.removeListener(&watch); }
    void clickAt(float x) { toggle.mouseDown(tolvane::test::mouseAt(toggle, {x, 10.0f})); }
};

std::vector<DrawCall> paintedCalls(ThreeWayToggle& t)
{
    RecordingContext context;
    juce::Graphics g(context);
    t.paint(g);
    return context.calls;
}
} // namespace

TEST(ThreeWayToggle, ClicksPickTheCellAndSendOneGestureOnlyForANewValue)
{
    Bound b;
    EXPECT_EQ(b.toggle.selected, 0);
    // A cell's left boundary belongs to it: 62 is the second cell's first point.
    b.clickAt(62.0f);
    EXPECT_EQ(b.parameter.getIndex(), 1);
    EXPECT_EQ(b.toggle.selected, 1);
    EXPECT_EQ(b.watch.gestures, 1);
    EXPECT_EQ(b.clicked, std::vector<int>{1});
    b.clickAt(61.0f);
    EXPECT_EQ(b.parameter.getIndex(), 0);
    b.clickAt(124.0f);
    EXPECT_EQ(b.parameter.getIndex(), 2);
    EXPECT_EQ(b.watch.gestures, 3);

    // The chosen cell again: nothing is sent and nobody is told.
    const int changes = b.watch.changes;
    b.clickAt(180.0f);
    EXPECT_EQ(b.watch.gestures, 3);
    EXPECT_EQ(b.watch.changes, changes);
    EXPECT_EQ(b.clicked.size(), 3u);
}

TEST(ThreeWayToggle, FollowsItsParameterWhoeverMovesIt)
{
    Bound b;
    const int before = b.followed;
    b.parameter.setValueNotifyingHost(b.parameter.convertTo0to1(2.0f)); // a host or a preset
    EXPECT_EQ(b.toggle.selected, 2);
    EXPECT_GT(b.followed, before);
    EXPECT_TRUE(b.clicked.empty()) << "a change from elsewhere is no click";

    // Values round half away from zero and stay within the three cells.
    EXPECT_EQ(ThreeWayToggle::cellOf(0.5f), 1);
    EXPECT_EQ(ThreeWayToggle::cellOf(1.49f), 1);
    EXPECT_EQ(ThreeWayToggle::cellOf(1.5f), 2);
    EXPECT_EQ(ThreeWayToggle::cellOf(7.0f), 2);
    EXPECT_EQ(ThreeWayToggle::cellOf(-3.0f), 0);
    EXPECT_EQ(ThreeWayToggle::cellOf(std::nanf("")), 0);
}

TEST(ThreeWayToggle, NoDividerTouchesTheChosenCell)
{
    struct Case
    {
        int selected;
        std::size_t dividers;
    };
    for (const auto& c : {Case{0, 1}, Case{1, 0}, Case{2, 1}})
    {
        SCOPED_TRACE(c.selected);
        Bound b;
        b.toggle.selected = c.selected;
        std::size_t found = 0;
        for (const auto& call : paintedCalls(b.toggle))
            if (call.kind == DrawCall::Path && call.colour() == juce::Colour(0x8c000000) && call.bounds.getWidth() < 1.5f)
                ++found;
        EXPECT_EQ(found, c.dividers);
    }
}

TEST(ThreeWayToggle, KeysAndLensesOfTheHoldToggle)
{
    Bound b;
    b.toggle.selected = 1;
    int keys = 0, lenses = 0;
    for (const auto& call : paintedCalls(b.toggle))
    {
        const auto r = call.bounds;
        if (std::abs(r.getWidth() - 60.0667f) < 0.02f && std::abs(r.getHeight() - 18.8f) < 0.02f)
            ++keys;
        if (std::abs(r.getWidth() - 16.0f) < 0.02f && std::abs(r.getHeight() - 2.2f) < 0.02f)
            ++lenses;
    }
    EXPECT_GE(keys, 1);
    EXPECT_GE(lenses, 3);

    // Tiny sizes still paint.
    for (const auto& size : {juce::Point<int>{1, 2}, juce::Point<int>{0, 0}, juce::Point<int>{1, 24}})
    {
        b.toggle.setSize(size.x, size.y);
        RecordingContext context;
        juce::Graphics g(context);
        b.toggle.paint(g);
        for (const auto& call : context.calls)
            EXPECT_TRUE(std::isfinite(call.bounds.getX()) && std::isfinite(call.bounds.getWidth()));
    }
}

TEST(ThreeWayToggle, UnboundItMovesItself)
{
    ThreeWayToggle t{brass()};
    t.items = {"2S", "4S", "6S"};
    t.setSize(120, 24);
    int told = -1;
    t.onChange = [&told](int i) { told = i; };
    t.mouseDown(tolvane::test::mouseAt(t, {100.0f, 10.0f}));
    EXPECT_EQ(t.selected, 2);
    EXPECT_EQ(told, 2);
}

TEST(ThreeWayToggle, Sheet)
{
    // Tervish's brass, Gaudril's accent on the third cell, and a tray in Brollen's ice.
    const juce::Colour ice{0xffbfe3ec}, iceDeep{0xff7fb6c4};
    struct Sheet : juce::Component
    {
        std::vector<std::unique_ptr<ThreeWayToggle>> rows;
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff2a251c)); }
    } sheet;
    sheet.setSize(420, 170);
    const auto accent = tolvane::materials::darkCoatChips(juce::Colour(0xfff0b8c8), juce::Colour(0xffd8607e),
                                                          juce::Colour(0xff7a2a40), kInk, kLabel);
    const auto add = [&sheet](std::unique_ptr<ThreeWayToggle> t, juce::StringArray items, int selected, int x, int y,
                              int w)
    {
        t->items = items;
        t->selected = selected;
        t->setBounds(x, y, w, 24);
        sheet.addAndMakeVisible(*t);
        sheet.rows.push_back(std::move(t));
    };
    for (int s = 0; s < 3; ++s)
        add(std::make_unique<ThreeWayToggle>(brass()), {"FREEZE", "INF", "SWELL"}, s, 10, 10 + 30 * s, 186);
    add(std::make_unique<ThreeWayToggle>(brass()), {"2S", "4S", "6S"}, 1, 210, 10, 120);
    for (int s = 1; s < 3; ++s)
    {
        auto t = std::make_unique<ThreeWayToggle>(brass());
        t->thirdSegmentPalette = accent;
        add(std::move(t), {"HALL", "PLATE", "VOID"}, s, 210, 10 + 30 * s, 186);
    }
    add(std::make_unique<ThreeWayToggle>(TrayPaint::ember(ice, iceDeep, juce::Colour(0xff3f6f7c), kInk, ice)),
        {"LOW", "MID", "HIGH"}, 2, 10, 110, 186);
    add(std::make_unique<ThreeWayToggle>(brass()), {"A", "B", "C"}, 1, 210, 110, 2);
    for (const int scale : {1, 2})
    {
        const auto image = sheet.createComponentSnapshot(sheet.getLocalBounds(), true, static_cast<float>(scale));
        EXPECT_EQ(image.getWidth(), 420 * scale);
        tolvane::test::writeTestPng("widgets", image, "three-way-toggle@" + juce::String(scale) + "x.png");
    }
}
