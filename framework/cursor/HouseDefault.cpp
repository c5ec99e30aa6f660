#include "framework/cursor/HouseDefault.h"

#include "framework/cursor/WithHandCursor.h"
#include "framework/fonts/Fonts.h"

#include <memory>

namespace tolvane::cursor
{
namespace
{
// Touched only on the message thread, so neither needs a lock.
int liveHolders = 0;

// Owns the installed look; a look still held at exit is deleted with the slot.
std::unique_ptr<juce::LookAndFeel>& sharedLook()
{
    static std::unique_ptr<juce::LookAndFeel> slot;
    return slot;
}
} // namespace

HouseDefault::HouseDefault()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (liveHolders++ == 0)
    {
        auto& slot = sharedLook();
        // The house look keeps the embedded fonts: JUCE asks only the default look for typefaces.
        slot = std::make_unique<HandCursorLook>();
        fonts::setDefaultLook (slot.get());
    }
}

HouseDefault::~HouseDefault()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (liveHolders-- == 1)
    {
        // Back to the framework's own fonts look, never JUCE's, so text keeps its fonts after the face closes.
        fonts::setDefaultLook (nullptr);
        sharedLook().reset();
    }
}

int HouseDefault::holders() noexcept
{
    return liveHolders;
}

} // namespace tolvane::cursor
