#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tolvane::test
{

/** Sets (or, with no value, unsets) an environment variable for one scope and puts the old value back. */
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* variable, std::optional<std::string> value) : name(variable)
    {
        if (const char* old = std::getenv(variable))
            previous = old;
        apply(value);
    }

    ~ScopedEnvironment() { apply(previous); }

    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    std::string name;
    std::optional<std::string> previous;
};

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
