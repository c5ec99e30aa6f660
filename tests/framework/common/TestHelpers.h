#pragma once

#include "tests/support/ScopedEnvironment.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tolvane::test
{

/** Runs the message loop for `ms` milliseconds, so posted messages and notifications arrive. */
inline void settle(int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

/** Runs the message loop until `done()` holds or `timeoutMs` has passed; returns whether it held. */
template <typename Predicate>
bool runMessagesUntil(Predicate done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

/** Runs the message loop for `ms` milliseconds (to let anything posted arrive, or show that nothing does). */
inline void runMessagesFor(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

} // namespace tolvane::test
