// Keyboard focus after a pop-up menu, on a real window: a menu's own window takes the system's focus, and the tuner
// sheet and the acknowledgements viewer must get it back so that Escape closes them. The focus belongs to the whole
// display, so this suite runs alone (see CMakeLists.txt).
#include "board/BoardEditor.h"
#include "tests/board/face/FaceSupport.h"
#include "tests/support/ScopedEnvironment.h"

#include <memory>

namespace
{
using namespace board::test;
using board::BoardEditor;
using board::BoardProcessor;
using tolvane::test::ScopedEnvironment;

using FocusAfterMenu = BoardFaceTest;

TEST_F(FocusAfterMenu, EscapeStillClosesTheTunerAndTheAcknowledgements)
{
    // On a real window: a pop-up menu's own window takes the system's focus, and the overlay must get it back.
    ScopedEnvironment noCoach{"QUORREL_BOARD_COACH", "0"};
    BoardProcessor processor;
    auto editor = make(processor);
    editor->addToDesktop(0);
    editor->setVisible(true);
    editor->toFront(true);
    const auto settle = [](int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); };
    settle(200);

    // The one desktop window that is not the board: the open menu. Picks its first item, or dismisses it.
    const auto answerMenu = [&](bool pick)
    {
        settle(200);
        juce::Component* menu = nullptr;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent(i); c != editor.get() && c->isShowing())
                menu = c;
        ASSERT_NE(menu, nullptr) << "the menu is open";
        // A click on the menu brings its window to the front with the system's focus, and the board's window hears
        // that it lost it, as the window system tells it.
        if (auto* peer = menu->getPeer())
            peer->toFront(true);
        editor->getPeer()->handleFocusLoss();
        settle(200);
        if (pick)
        {
            menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
            menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        }
        else
            juce::PopupMenu::dismissAllActiveMenus();
        settle(1500);
    };

    editor->openTuner();
    settle(100);
    for (const bool pick : {true, false})
    {
        editor->tunerSheet.showTuningMenu();
        answerMenu(pick);
        ASSERT_TRUE(editor->tunerSheet.isVisible());
        EXPECT_TRUE(editor->tunerSheet.hasKeyboardFocus(true)) << (pick ? "after a choice" : "after a dismissal");
    }
    EXPECT_TRUE(editor->tunerSheet.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(editor->tunerSheet.isVisible());

    // The acknowledgements come from the board's own menu (a right click on the cork).
    editor->mouseUp(tolvane::test::mouseFrom(*editor, {600.0f, 20.0f}, {600.0f, 20.0f},
                                             juce::ModifierKeys::rightButtonModifier, false));
    answerMenu(true);
    ASSERT_TRUE(editor->acknowledgements.isVisible());
    EXPECT_TRUE(editor->acknowledgements.hasKeyboardFocus(true));
    editor->removeFromDesktop();
}

} // namespace
