#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace neural::nam
{

/** Switches every network built afterwards to the fast tanh approximation (the one NAM captures are usually
    played with). Once set it stays set for the process; safe to call from several threads. Networks built
    before the call keep the form they were built with. */
void enableFastTanh() noexcept;

/** Whether enableFastTanh() has been called. */
bool fastTanhEnabled() noexcept;

/** An elementwise activation as a model file names it: "Tanh", "Sigmoid", "ReLU", "LeakyReLU", "PReLU",
    "Hardtanh", "LeakyHardtanh", "SiLU", "Hardswish", "Softsign", "Fasttanh" (and the identity), as a string or
    an object {"type": ..., parameters}. */
struct Activation
{
    enum class Kind
    {
        identity,
        tanh,
        fastTanh,
        sigmoid,
        relu,
        leakyRelu,
        prelu,
        hardtanh,
        leakyHardtanh,
        silu,
        hardswish,
        softsign
    };

    Kind kind = Kind::identity;
    float slope = 0.01f;                     // LeakyReLU; PReLU with one slope
    std::vector<float> slopes;               // PReLU per channel
    float minValue = -1.0f, maxValue = 1.0f; // Hardtanh, LeakyHardtanh
    float minSlope = 0.0f, maxSlope = 0.0f;  // LeakyHardtanh: slopes outside the range

    /** Parses a name or object; "Tanh" becomes the fast form when `fastTanh` is set. Throws ModelError for a name
        it does not know or parameters that do not fit. */
    static Activation fromJson (const nlohmann::json& value, bool fastTanh);

    /** Applies the activation in place to `rows` rows of `n` samples, row r starting at data + r * stride
        (`firstChannel` is the channel index of row 0, for per-channel slopes). */
    void apply (float* data, int rows, long stride, int n, int firstChannel = 0) const noexcept;

    /** Checks that per-channel parameters fit `channels`; throws ModelError otherwise. */
    void checkChannels (int channels) const;

    bool isIdentity() const noexcept { return kind == Kind::identity; }
};

} // namespace neural::nam
