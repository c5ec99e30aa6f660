#include "plugins/sodrin/PluginEditor.h"
#include "framework/text/TypedNumber.h"
#include "tests/support/MouseEvents.h"

#include <gtest/gtest.h>

using namespace tolvane::widgets;
using tolvane::test::mouseAt;

namespace
{
/** A knob in a window that stays off the screen: the suites share one display when run in parallel, and
    another program's window must not take the box's focus. Focus loss is told to the box as JUCE tells it. */
struct KnobOnScreen
{
    juce::Component window;
    TypeableSlider knob;
    int typed = 0;
    int changes = 0;

    explicit KnobOnScreen(TypedEntryStyle style = sodrin_ui::kTypedEntry, double min = 0.0, double max = 1.0)
        : knob(style)
    {
        configureKnob(knob);
        knob.setRange(min, max);
        knob.setBounds(10, 10, 64, 64);
        window.setBounds(0, 0, 200, 100);
        window.addAndMakeVisible(knob);
        knob.onTyped = [this] { ++typed; };
        knob.onValueChange = [this] { ++changes; };
    }

    juce::TextEditor* open(double value)
    {
        knob.setValue(value, juce::dontSendNotification);
        knob.mouseDoubleClick(
            mouseAt(knob, {32, 32}, juce::ModifierKeys::leftButtonModifier, juce::Time::getCurrentTime(), 2));
        return knob.typedEditor.get();
    }

    void type(const juce::String& text)
    {
        settle(); // the box's own opening messages first, as when a person types
        ASSERT_NE(knob.typedEditor, nullptr);
        knob.typedEditor->insertTextAtCaret(text);
    }

    void press(int key)
    {
        ASSERT_NE(knob.typedEditor, nullptr);
        knob.typedEditor->keyPressed(juce::KeyPress(key));
        settle();
    }

    void clickElsewhere()
    {
        if (knob.typedEditor != nullptr)
            knob.typedEditor->focusLost(juce::Component::focusChangedByMouseClick);
        settle();
    }

    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }
};
} // namespace

TEST(TypeableSlider, OpensOnTheValueInPerCentSelected)
{
    KnobOnScreen k;
    auto* box = k.open(0.42);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), "42");
    EXPECT_EQ(box->getHighlightedText(), "42");
    EXPECT_EQ(box->getBounds(), juce::Rectangle<int>(10, 23, 44, 18));
    EXPECT_EQ(box->findColour(juce::TextEditor::backgroundColourId), sodrin_ui::col::ember1);
    EXPECT_EQ(box->findColour(juce::TextEditor::textColourId), juce::Colour(0xff140a06));
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->getParentComponent(), &k.knob);
    // The shown digits are drawn in the ink, not the look's default text colour (seen once unselected).
    box->setHighlightedRegion({});
    juce::Image image(juce::Image::ARGB, 44, 18, true);
    {
        juce::Graphics g(image);
        box->paintEntireComponent(g, false);
    }
    int inked = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 44; ++x)
            inked += image.getPixelAt(x, y).getBrightness() < 0.3f ? 1 : 0;
    EXPECT_GT(inked, 10);

    // Halves go to the even neighbour.
    EXPECT_EQ(k.open(0.125)->getText(), "12");
    EXPECT_EQ(k.open(0.375)->getText(), "38");
}

TEST(TypeableSlider, ReturnCommitsTheTypedPerCentClamped)
{
    struct Case
    {
        const char* text;
        double value;
    };
    for (const auto c : {Case{"73", 0.73}, Case{"150", 1.0}, Case{"-5", 0.0}, Case{"abc", 0.0},
                         Case{" +12.5e0x", 0.125}, Case{"1e999x", 0.5} /* overflow is refused */})
    {
        SCOPED_TRACE(c.text);
        KnobOnScreen k;
        k.open(0.5);
        k.type(c.text);
        k.press(juce::KeyPress::returnKey);
        EXPECT_EQ(k.knob.typedEditor, nullptr);
        EXPECT_DOUBLE_EQ(k.knob.getValue(), c.value);
        EXPECT_EQ(k.typed, c.value == 0.5 ? 0 : 1);
    }
}

TEST(TypeableSlider, NonFiniteTextIsRefused)
{
    for (const auto* text : {"nan", "inf", "-INF", " Infinity", "NaN(1)"})
    {
        SCOPED_TRACE(text);
        KnobOnScreen k;
        k.open(0.3);
        k.type(text);
        k.press(juce::KeyPress::returnKey);
        EXPECT_EQ(k.knob.typedEditor, nullptr);
        EXPECT_DOUBLE_EQ(k.knob.getValue(), 0.3);
        EXPECT_EQ(k.typed, 0);
        EXPECT_EQ(k.changes, 0);
    }
}

TEST(TypeableSlider, EscapeCancelsAndFocusLossCommits)
{
    {
        KnobOnScreen k;
        k.open(0.3);
        k.type("90");
        k.press(juce::KeyPress::escapeKey);
        EXPECT_EQ(k.knob.typedEditor, nullptr);
        EXPECT_DOUBLE_EQ(k.knob.getValue(), 0.3);
        EXPECT_EQ(k.typed, 0);
        // A late focus loss finds no box.
        k.clickElsewhere();
        EXPECT_DOUBLE_EQ(k.knob.getValue(), 0.3);
    }
    {
        KnobOnScreen k;
        k.open(0.3);
        k.type("64");
        k.clickElsewhere();
        EXPECT_EQ(k.knob.typedEditor, nullptr);
        EXPECT_DOUBLE_EQ(k.knob.getValue(), 0.64);
        EXPECT_EQ(k.typed, 1);
    }
}

TEST(TypeableSlider, ASecondDoubleClickReplacesTheBox)
{
    KnobOnScreen k;
    auto* first = k.open(0.2);
    k.type("11");
    juce::Component::SafePointer<juce::TextEditor> old(first);
    auto* second = k.open(0.2);
    EXPECT_EQ(old, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(k.knob.getNumChildComponents(), 1);
    k.type("77");
    k.press(juce::KeyPress::returnKey);
    EXPECT_DOUBLE_EQ(k.knob.getValue(), 0.77);
    EXPECT_EQ(k.typed, 1);
}

TEST(TypeableSlider, PerCentOrRawAndTwoDecimalForms)
{
    // The per-cent-or-raw form clamps to the knob's own range.
    TypedEntryStyle t2{TypedEntryStyle::Units::percentOrRaw, 44, juce::Colours::white, juce::Colours::black,
                       std::nullopt};
    struct Case
    {
        bool raw;
        double min, max, start;
        const char* shown;
        const char* text;
        double value;
    };
    for (const auto c : {Case{false, 0.0, 1.0, 0.5, "50", "35", 0.35}, Case{true, 0.0, 10.0, 4.0, "4", "7", 7.0},
                         Case{true, 0.0, 10.0, 4.0, "4", "12", 10.0}, Case{true, 2.0, 10.0, 4.0, "4", "-3", 2.0}})
    {
        SCOPED_TRACE(c.text);
        KnobOnScreen k(t2, c.min, c.max);
        k.knob.rawEntry = c.raw;
        EXPECT_EQ(k.open(c.start)->getText(), c.shown);
        k.type(c.text);
        k.press(juce::KeyPress::returnKey);
        EXPECT_DOUBLE_EQ(k.knob.getValue(), c.value);
        EXPECT_EQ(k.typed, 1);
    }

    // The two-decimal form: a 52-wide box, the value as it is, clamped to the range.
    TypedEntryStyle t3{TypedEntryStyle::Units::raw2dp, 52, juce::Colours::white, juce::Colours::black,
                       juce::Colours::red};
    for (const auto c :
         {Case{false, -12.0, 12.0, 0.7, "0.70", "-3.25", -3.25}, Case{false, -12.0, 12.0, 7.0, "7.00", "40", 12.0},
          Case{false, -12.0, 12.0, -12.0, "-12.00", "abc", 0.0}})
    {
        SCOPED_TRACE(c.text);
        KnobOnScreen k(t3, c.min, c.max);
        auto* box = k.open(c.start);
        EXPECT_EQ(box->getText(), c.shown);
        EXPECT_EQ(box->getBounds(), juce::Rectangle<int>(6, 23, 52, 18));
        EXPECT_EQ(box->findColour(juce::TextEditor::outlineColourId), juce::Colours::red);
        k.type(c.text);
        k.press(juce::KeyPress::returnKey);
        EXPECT_DOUBLE_EQ(k.knob.getValue(), c.value);
    }
}

TEST(TypeableSlider, ReadsTheLeadingNumber)
{
    struct Case
    {
        const char* text;
        std::optional<double> value;
    };
    for (const auto& c :
         {Case{"42", 42.0}, Case{"  -7.5", -7.5}, Case{"3e2", 300.0}, Case{"3e", 3.0}, Case{"3e+", 3.0},
          Case{".5", 0.5}, Case{"5.", 5.0}, Case{".", 0.0}, Case{"", 0.0}, Case{"x12", 0.0}, Case{"12abc", 12.0},
          Case{"1e-999", 0.0}, Case{"0x10", 0.0}, Case{"+inf", std::nullopt}, Case{" NaN", std::nullopt}, Case{"1e400", std::nullopt}})
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tolvane::parseTypedNumber(c.text), c.value);
    }
}
