#include "framework/cursor/Cursor.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{
using Cursor = juce::MouseCursor::StandardCursorType;

void markClickable (juce::Component& c, bool clickable)
{
    c.getProperties().set (tolvane::kClickable, clickable);
}

// The leaf widgets the faces mark clickable themselves; stand-ins with the same marking.
struct SegChip : juce::Component
{
    SegChip() { markClickable (*this, true); }
};
struct SegSelector : juce::Component
{
    SegSelector() { markClickable (*this, true); }
};
struct Seg : juce::Component
{
    Seg() { markClickable (*this, true); }
};
struct BareSlider : juce::Slider
{
    BareSlider()
    {
        setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        markClickable (*this, true);
    }
};

// The other reading some faces were described with: the property also counts when a parent carries it.
// For leaf widgets marked on themselves it must give the same cursor as the look.
Cursor parentWalkReading (juce::Component& c)
{
    if (c.getMouseCursor() != Cursor::NormalCursor && c.getMouseCursor() != Cursor::ParentCursor)
        return Cursor::NormalCursor; // not asked about here
    if (! c.isEnabled())
        return Cursor::NormalCursor;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (const auto* v = p->getProperties().getVarPointer (tolvane::kClickable))
            return static_cast<bool> (*v) ? Cursor::PointingHandCursor : Cursor::NormalCursor;
    const bool button = dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::ComboBox*> (&c) != nullptr;
    return button ? Cursor::PointingHandCursor : Cursor::NormalCursor;
}

// A face-like panel inside a window-like root; each case puts one component into the panel.
struct Scene
{
    juce::Component root;
    juce::Component panel;
    std::unique_ptr<juce::Component> widget;

    Scene()
    {
        root.setBounds (0, 0, 400, 300);
        panel.setBounds (10, 10, 380, 280);
        root.addAndMakeVisible (panel);
    }

    juce::Component& put (std::unique_ptr<juce::Component> c)
    {
        widget = std::move (c);
        widget->setBounds (20, 20, 120, 28);
        panel.addAndMakeVisible (*widget);
        return *widget;
    }
};

struct CursorCase
{
    const char* name;
    std::function<std::unique_ptr<juce::Component>()> make;
    std::function<void (Scene&)> arrange; // may be empty
    Cursor expected;
};

TEST (WithHandCursor, ChoosesTheCursorByTheRule)
{
    const std::vector<CursorCase> cases {
        { "text button", [] { return std::make_unique<juce::TextButton> ("Go"); }, {}, Cursor::PointingHandCursor },
        { "text button in a disabled panel", [] { return std::make_unique<juce::TextButton> ("Go"); },
          [] (Scene& s) { s.panel.setEnabled (false); }, Cursor::NormalCursor },
        { "disabled text button", [] { return std::make_unique<juce::TextButton> ("Go"); },
          [] (Scene& s) { s.widget->setEnabled (false); }, Cursor::NormalCursor },
        { "combo box", [] { return std::make_unique<juce::ComboBox>(); }, {}, Cursor::PointingHandCursor },
        { "slider with a text box", [] { return std::make_unique<juce::Slider>(); }, {}, Cursor::NormalCursor },
        { "plain component", [] { return std::make_unique<juce::Component>(); }, {}, Cursor::NormalCursor },
        { "plain component marked clickable",
          [] {
              auto c = std::make_unique<juce::Component>();
              markClickable (*c, true);
              return c;
          },
          {}, Cursor::PointingHandCursor },
        { "marked component in a disabled panel",
          [] {
              auto c = std::make_unique<juce::Component>();
              markClickable (*c, true);
              return c;
          },
          [] (Scene& s) { s.panel.setEnabled (false); }, Cursor::NormalCursor },
        { "button marked not clickable",
          [] {
              auto c = std::make_unique<juce::TextButton> ("Go");
              markClickable (*c, false);
              return c;
          },
          {}, Cursor::NormalCursor },
        { "button with a text beam of its own",
          [] {
              auto c = std::make_unique<juce::TextButton> ("Go");
              c->setMouseCursor (Cursor::IBeamCursor);
              return c;
          },
          {}, Cursor::IBeamCursor },
        { "plain component using its parent's cursor",
          [] {
              auto c = std::make_unique<juce::Component>();
              c->setMouseCursor (Cursor::ParentCursor);
              return c;
          },
          [] (Scene& s) { s.panel.setMouseCursor (Cursor::CrosshairCursor); }, Cursor::CrosshairCursor },
        { "marked component using its parent's cursor",
          [] {
              auto c = std::make_unique<juce::Component>();
              c->setMouseCursor (Cursor::ParentCursor);
              markClickable (*c, true);
              return c;
          },
          [] (Scene& s) { s.panel.setMouseCursor (Cursor::CrosshairCursor); }, Cursor::PointingHandCursor },
        { "unmarked child of a marked panel (no inheritance)", [] { return std::make_unique<juce::Component>(); },
          [] (Scene& s) { markClickable (s.panel, true); }, Cursor::NormalCursor },
        { "seg chip", [] { return std::make_unique<SegChip>(); }, {}, Cursor::PointingHandCursor },
        { "seg selector", [] { return std::make_unique<SegSelector>(); }, {}, Cursor::PointingHandCursor },
        { "seg", [] { return std::make_unique<Seg>(); }, {}, Cursor::PointingHandCursor },
        { "slider without a text box", [] { return std::make_unique<BareSlider>(); }, {}, Cursor::PointingHandCursor },
    };

    tolvane::HandCursorLook look;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scene scene;
        auto& widget = scene.put (c.make());
        if (c.arrange)
            c.arrange (scene);
        EXPECT_TRUE (look.getMouseCursorFor (widget) == c.expected);
    }
}

TEST (WithHandCursor, LeafWidgetsGiveTheSameCursorUnderBothReadings)
{
    tolvane::HandCursorLook look;
    std::vector<std::function<std::unique_ptr<juce::Component>()>> makers {
        [] { return std::make_unique<SegChip>(); }, [] { return std::make_unique<SegSelector>(); },
        [] { return std::make_unique<Seg>(); }, [] { return std::make_unique<BareSlider>(); }
    };
    for (const bool panelEnabled : { true, false })
        for (auto& make : makers)
        {
            Scene scene;
            auto& widget = scene.put (make());
            scene.panel.setEnabled (panelEnabled);
            SCOPED_TRACE (typeid (widget).name());

            // The widget itself is what the mouse finds over it: nothing inside it takes the pointer.
            const auto centre = widget.getBounds().getCentre();
            ASSERT_EQ (scene.panel.getComponentAt (centre), &widget);
            EXPECT_TRUE (look.getMouseCursorFor (widget) == parentWalkReading (widget));
            EXPECT_TRUE (look.getMouseCursorFor (widget)
                         == (panelEnabled ? Cursor::PointingHandCursor : Cursor::NormalCursor));
        }
}

TEST (WithHandCursor, ComboBoxShowsOneCursorOverItsTextToo)
{
    tolvane::HandCursorLook look;
    Scene scene;
    auto& box = dynamic_cast<juce::ComboBox&> (scene.put (std::make_unique<juce::ComboBox>()));
    box.addItem ("Clean", 1);
    box.setSelectedId (1, juce::dontSendNotification);

    // Over the text the mouse finds the box's label, which must answer as the box does.
    auto* text = box.getComponentAt (box.getLocalBounds().getCentre().withX (10));
    ASSERT_NE (dynamic_cast<juce::Label*> (text), nullptr);
    EXPECT_TRUE (look.getMouseCursorFor (*text) == Cursor::PointingHandCursor);

    markClickable (box, false);
    EXPECT_TRUE (look.getMouseCursorFor (*text) == Cursor::NormalCursor);
    markClickable (box, true);
    scene.panel.setEnabled (false);
    EXPECT_TRUE (look.getMouseCursorFor (*text) == Cursor::NormalCursor);

    // A label anywhere else is just a label.
    juce::Label plain;
    scene.root.addAndMakeVisible (plain);
    EXPECT_TRUE (look.getMouseCursorFor (plain) == Cursor::NormalCursor);
}

TEST (HouseDefault, InstallsTheHandLookWhileAnyHolderLives)
{
    using tolvane::cursor::HouseDefault;
    auto currentHandLook = [] { return dynamic_cast<tolvane::HandCursorLook*> (&juce::LookAndFeel::getDefaultLookAndFeel()); };

    ASSERT_EQ (HouseDefault::holders(), 0);
    ASSERT_EQ (currentHandLook(), nullptr);

    auto first = std::make_unique<HouseDefault>();
    auto* installed = currentHandLook();
    ASSERT_NE (installed, nullptr);
    auto second = std::make_unique<HouseDefault>();
    EXPECT_EQ (HouseDefault::holders(), 2);
    EXPECT_EQ (currentHandLook(), installed) << "a second face shares the look";

    // A component without a look of its own now follows the rule.
    juce::TextButton button ("Go");
    EXPECT_TRUE (button.getLookAndFeel().getMouseCursorFor (button) == Cursor::PointingHandCursor);

    first.reset();
    EXPECT_EQ (HouseDefault::holders(), 1);
    EXPECT_EQ (currentHandLook(), installed) << "closing one of two faces keeps the look";

    // The last face resets the default (and deletes the look).
    second.reset();
    EXPECT_EQ (HouseDefault::holders(), 0);
    EXPECT_EQ (currentHandLook(), nullptr);
    EXPECT_TRUE (button.getLookAndFeel().getMouseCursorFor (button) == Cursor::NormalCursor);

    {
        HouseDefault again;
        EXPECT_EQ (HouseDefault::holders(), 1);
        EXPECT_NE (currentHandLook(), nullptr) << "opening a face again installs a fresh look";
    }
    EXPECT_EQ (currentHandLook(), nullptr);
}

} // namespace
