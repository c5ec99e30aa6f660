#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

namespace t3k::ui
{

/** The outcome of one asynchronous TONE3000 operation: a value, or an error. The error is a short lower-case
    code ("not_authenticated", "token_refresh_failed", a code the service sent) or a sentence made of a
    request label, " failed: " and the status. A result is successful exactly when it holds a value; then its
    error is empty. Nothing in the client throws: every failure travels as a failed result. */
template <typename T>
struct Result
{
    std::optional<T> value;
    juce::String error;

    bool ok() const noexcept { return value.has_value(); }

    static Result success(T v) { return Result{std::optional<T>(std::move(v)), {}}; }

    /** A failure; an empty text would read as no error, so it becomes "unknown_error". */
    static Result failure(juce::String message)
    {
        return Result{std::nullopt, message.isNotEmpty() ? std::move(message) : juce::String("unknown_error")};
    }
};

} // namespace t3k::ui
