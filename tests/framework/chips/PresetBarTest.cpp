#include "framework/materials/PresetBarLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvane::materials;

TEST (HouseIndexText, NumbersFactoryThenUserPresets)
{
    const auto indexText = houseIndexText (10, 100, 9000);
    juce::ComboBox box;
    for (const int id : { 3, 10, 11, 100, 101, 8999, 9000, 9001 })
        box.addItem ("preset " + juce::String (id), id);

    const std::vector<std::pair<int, const char*>> cases {
        { 3, "03" },    { 10, "10" },   { 101, "11" }, { 8999, "8909" },
        { 11, "--" },   { 100, "--" },  { 9000, "--" }, { 9001, "--" },
    };
    for (const auto& [id, expected] : cases)
    {
        box.setSelectedId (id, juce::dontSendNotification);
        EXPECT_EQ (indexText (box), expected) << "item " << id;
    }
    box.setSelectedId (0, juce::dontSendNotification);
    EXPECT_EQ (indexText (box), "--") << "no selection";

    EXPECT_EQ (houseIndexFor (1095, 10, 100, 100000), "1005") << "three or more digits are shown whole";
    EXPECT_EQ (houseIndexFor (-3, 10, 100, 9000), "--");
}

TEST (PresetBarLook, IndexChipShowsDashesWithoutAnIndexFunction)
{
    PresetBarLookAndFeel look;
    juce::ComboBox box;
    box.addItem ("A", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    EXPECT_EQ (look.indexLabel (box), "--");
    look.indexText = houseIndexText (10, 100, 9000);
    EXPECT_EQ (look.indexLabel (box), "01");
}

TEST (PresetBarLook, NamedColoursAreTheLastEightSlots)
{
    PresetBarLookAndFeel look;
    EXPECT_EQ (look.indexOutline, juce::Colour (0xff3a3346));
    EXPECT_EQ (look.indexFill, juce::Colour (0x59000000));
    EXPECT_EQ (look.menuInk, juce::Colour (0xff9b6be6));

    // Filled by position, read by role; and the other way round.
    std::array<juce::Colour, 13> colours;
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = juce::Colour (0xff000000u + (juce::uint32) i);
    look.palette = colours;
    EXPECT_EQ (look.indexOutline, colours[5]);
    EXPECT_EQ (look.nameInk, colours[8]);
    EXPECT_EQ (look.menuInk, colours[12]);
    look.stepFill = juce::Colour (0xff123456);
    EXPECT_EQ (look.palette[9], juce::Colour (0xff123456));
}

// The box's label, as the box lays it out under the look.
juce::Label& labelOf (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;
    throw std::runtime_error ("combo box without a label");
}

struct LookedBox
{
    PresetBarLookAndFeel look;
    juce::ComboBox box;

    LookedBox() { box.setLookAndFeel (&look); }
    ~LookedBox() { box.setLookAndFeel (nullptr); }

    juce::Rectangle<int> labelBounds()
    {
        box.setBounds (0, 0, 200, 28);
        look.positionComboBoxText (box, labelOf (box));
        return labelOf (box).getBounds();
    }
};

TEST (PresetBarLook, LabelMakesRoomForTheTagOnlyWhenThereIsOne)
{
    LookedBox bar;
    EXPECT_EQ (bar.labelBounds(), juce::Rectangle<int> (40, 1, 158, 26)) << "no tag function: W - 42";
    EXPECT_EQ (bar.look.tagWidth (bar.box), 0);

    bar.look.tagText = [] (juce::ComboBox&) { return juce::String(); };
    EXPECT_EQ (bar.look.tagWidth (bar.box), 0);
    EXPECT_EQ (bar.labelBounds(), juce::Rectangle<int> (40, 1, 158, 26)) << "an empty tag takes no room";

    bar.look.tagText = [] (juce::ComboBox&) { return juce::String ("LIVE"); };
    const int t = bar.look.tagWidth (bar.box);
    const float textWidth = PresetBarLookAndFeel::tagFont().getStringWidthFloat ("LIVE");
    EXPECT_GE (t, textWidth + 2.0f);
    EXPECT_LT (t, textWidth + 3.0f);
    EXPECT_EQ (bar.labelBounds(), juce::Rectangle<int> (40, 1, 200 - 48 - t, 26));

    auto& label = labelOf (bar.box);
    EXPECT_EQ (label.getFont().getHeight(), 14.0f);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), bar.look.nameInk);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
}

TEST (PresetBarLook, MenuTextStaysInsideTheBar)
{
    PresetBarLookAndFeel look;
    juce::Component face;
    juce::TextButton menu ("Save");
    face.setBounds (0, 0, 400, 60);

    menu.setBounds (300, 18, 120, 28);
    EXPECT_EQ (look.menuTextArea (menu).getWidth(), 120.0f) << "no bar area yet";

    look.barArea = { 10.0f, 12.0f, 360.0f, 40.0f };
    EXPECT_EQ (look.menuTextArea (menu).getWidth(), 120.0f) << "a button without a parent is not limited";

    face.addChildComponent (menu);
    EXPECT_EQ (look.menuTextArea (menu), juce::Rectangle<float> (0.0f, 0.0f, 62.0f, 28.0f)) << "370 - 8 - 300";
    menu.setTopLeftPosition (350, 18);
    EXPECT_EQ (look.menuTextArea (menu).getWidth(), 20.0f) << "never narrower than 20";
    menu.setBounds (292, 18, 60, 28);
    EXPECT_EQ (look.menuTextArea (menu).getWidth(), 60.0f) << "a button inside the limit keeps its width";
}

juce::Image paint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

TEST (PresetBarLook, AnyOtherTextButtonReadsPresetsRightAlignedWithoutBackground)
{
    PresetBarLookAndFeel look;
    look.menuInk = juce::Colour (0xffff0000);
    juce::TextButton save ("Save");
    save.setLookAndFeel (&look);
    save.setBounds (0, 0, 160, 28);
    const auto image = paint (save);
    save.setLookAndFeel (nullptr);

    int left = image.getWidth(), right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() != 0)
            {
                ASSERT_GT (p.getRed(), p.getGreen()) << "only the caption is drawn (" << x << ", " << y << ")";
                left = std::min (left, x);
                right = std::max (right, x);
            }
    EXPECT_GE (right, 155) << "right-aligned";
    EXPECT_GT (left, 80) << "a short caption, not a full-width background";

    // The caption is the same whatever the button says.
    juce::TextButton other ("Menu");
    other.setLookAndFeel (&look);
    other.setBounds (0, 0, 160, 28);
    const auto otherImage = paint (other);
    other.setLookAndFeel (nullptr);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y), otherImage.getPixelAt (x, y));
}

TEST (PresetBarLook, StepPillBrightensWhenHoveredAndMoreWhenPressed)
{
    PresetBarLookAndFeel look;
    juce::TextButton previous ("<");
    previous.setBounds (0, 0, 26, 28);

    auto draw = [&] (bool over, bool down)
    {
        juce::Image image (juce::Image::ARGB, 26, 28, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, previous, juce::Colours::black, over, down);
        return image;
    };
    const auto idle = draw (false, false), hovered = draw (true, false), pressed = draw (true, true);

    // Inside the pill, clear of the glyph; and just outside its top edge, where only the outline reaches.
    auto fill = [] (const juce::Image& i) { return i.getPixelAt (5, 14).getPerceivedBrightness(); };
    EXPECT_LT (fill (idle), fill (hovered));
    EXPECT_LT (fill (hovered), fill (pressed));
    EXPECT_EQ (idle.getPixelAt (13, 3), hovered.getPixelAt (13, 3));
    EXPECT_EQ (idle.getPixelAt (13, 3), pressed.getPixelAt (13, 3));
    EXPECT_NE (idle.getPixelAt (13, 3).getAlpha(), 0) << "the outline is there";

    EXPECT_EQ (look.stepFillFor (false, true), tolvane::materials::PresetBarLookAndFeel().stepFillFor (true, true))
        << "pressed wins over hovered";
}

TEST (PresetBarLook, StepGlyphsPointTheWayTheyStep)
{
    PresetBarLookAndFeel look;
    look.stepFill = juce::Colours::transparentBlack;
    look.stepOutline = juce::Colours::transparentBlack;
    for (const auto* text : { "<", ">" })
    {
        SCOPED_TRACE (text);
        juce::TextButton step (text);
        step.setLookAndFeel (&look);
        step.setBounds (0, 0, 26, 28);
        const auto image = paint (step);
        step.setLookAndFeel (nullptr);

        // cx = 12.5 for "<" (13.5 for ">"), cy = 14: the point is at cx -/+ 2.5, the base 3.5 above and below.
        const bool left = juce::String (text) == "<";
        EXPECT_GT (image.getPixelAt (left ? 11 : 14, 14).getAlpha(), 200) << "near the point";
        EXPECT_EQ (image.getPixelAt (left ? 10 : 15, 11).getAlpha(), 0) << "beside the point, off the base's height";
        EXPECT_GT (image.getPixelAt (left ? 14 : 11, 11).getAlpha(), 100) << "near the base";
    }
}

TEST (PresetBarLook, EmptySelectionTextIsNameInkAtThreeQuartersAlphaInTheLabelsPlace)
{
    LookedBox bar;
    bar.look.nameInk = juce::Colour (0xffffffff);
    bar.look.indexFill = bar.look.indexOutline = juce::Colours::transparentBlack;
    bar.look.indexText = [] (juce::ComboBox&) { return juce::String(); };
    bar.box.setTextWhenNothingSelected ("PICK ONE");
    bar.box.setBounds (0, 0, 200, 28);
    const auto image = paint (bar.box);

    int strongest = 0, left = image.getWidth();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const int alpha = image.getPixelAt (x, y).getAlpha(); alpha > 0)
            {
                strongest = std::max (strongest, alpha);
                left = std::min (left, x);
            }
    EXPECT_EQ (strongest, 191);
    EXPECT_GE (left, 40) << "the text starts where the label does, clear of the index chip";
}

TEST (PresetBarLook, AttachCopiesThePopupColoursAndSetsTheLook)
{
    juce::LookAndFeel_V4 faceLook;
    const int ids[] { juce::PopupMenu::backgroundColourId, juce::PopupMenu::textColourId,
                      juce::PopupMenu::headerTextColourId, juce::PopupMenu::highlightedBackgroundColourId,
                      juce::PopupMenu::highlightedTextColourId };
    for (int i = 0; i < 5; ++i)
        faceLook.setColour (ids[i], juce::Colour (0xff101010u + (juce::uint32) i));

    juce::Component face;
    face.setLookAndFeel (&faceLook);
    juce::ComboBox box;
    juce::TextButton previous ("<"), next (">"), menu ("Presets");
    for (auto* c : std::initializer_list<juce::Component*> { &box, &previous, &next, &menu })
        face.addAndMakeVisible (c);

    PresetBarLookAndFeel look;
    attachPresetBar (look, { &box, &previous, &next, &menu });

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (look.findColour (ids[i]), juce::Colour (0xff101010u + (juce::uint32) i));
    for (auto* c : std::initializer_list<juce::Component*> { &box, &previous, &next, &menu })
    {
        EXPECT_EQ (&c->getLookAndFeel(), &look);
        EXPECT_TRUE (look.getMouseCursorFor (*c) == juce::MouseCursor::PointingHandCursor);
        c->setLookAndFeel (nullptr);
    }
    face.setLookAndFeel (nullptr);

    attachPresetBar (look, {}); // nothing to do
}

} // namespace
