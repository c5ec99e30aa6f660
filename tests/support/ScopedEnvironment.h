#pragma once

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

    /** A null `value` unsets the variable. */
    ScopedEnvironment(const char* variable, const char* value)
        : ScopedEnvironment(variable, value != nullptr ? std::optional<std::string>(value) : std::nullopt)
    {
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

} // namespace tolvane::test
