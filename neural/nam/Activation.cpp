#include "neural/nam/Activation.h"

#include "neural/nam/ModelError.h"
#include "neural/nam/Simd.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>

namespace neural::nam
{
namespace
{
std::atomic<bool> fastTanhSwitch{false};

float numberOr (const nlohmann::json& object, const char* key, float fallback)
{
    const auto it = object.find (key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_number())
        throw ModelError (std::string ("activation parameter '") + key + "' is not a number");
    const double v = it->get<double>();
    if (!std::isfinite (v))
        throw ModelError (std::string ("activation parameter '") + key + "' is not finite");
    return (float)v;
}

template <typename Function>
void forEachVector (float* data, int rows, long stride, int n, Function&& f) noexcept
{
    for (int r = 0; r < rows; ++r)
    {
        float* row = data + r * stride;
        for (int t = 0; t < n; t += simd::width)
            simd::store (row + t, f (simd::load (row + t), r));
    }
}
} // namespace

void enableFastTanh() noexcept
{
    fastTanhSwitch.store (true, std::memory_order_release);
}

bool fastTanhEnabled() noexcept
{
    return fastTanhSwitch.load (std::memory_order_acquire);
}

Activation Activation::fromJson (const nlohmann::json& value, bool fastTanh)
{
    Activation a;
    std::string name;
    const nlohmann::json* params = nullptr;
    if (value.is_string())
        name = value.get<std::string>();
    else if (value.is_object())
    {
        const auto type = value.find ("type");
        if (type == value.end() || !type->is_string())
            throw ModelError ("an activation object has no \"type\"");
        name = type->get<std::string>();
        params = &value;
    }
    else if (value.is_null())
        name = "";
    else
        throw ModelError ("an activation is neither a name nor an object");

    static const nlohmann::json noParams = nlohmann::json::object();
    const nlohmann::json& p = params != nullptr ? *params : noParams;

    if (name == "Tanh")
        a.kind = fastTanh ? Kind::fastTanh : Kind::tanh;
    else if (name == "Fasttanh" || name == "FastTanh")
        a.kind = Kind::fastTanh;
    else if (name == "Sigmoid")
        a.kind = Kind::sigmoid;
    else if (name == "ReLU")
        a.kind = Kind::relu;
    else if (name == "LeakyReLU")
    {
        a.kind = Kind::leakyRelu;
        a.slope = numberOr (p, "negative_slope", 0.01f);
    }
    else if (name == "PReLU")
    {
        a.kind = Kind::prelu;
        a.slope = numberOr (p, "negative_slope", 0.25f);
        if (const auto it = p.find ("negative_slopes"); it != p.end() && !it->is_null())
        {
            if (!it->is_array() || it->empty() || it->size() > 4096)
                throw ModelError ("PReLU \"negative_slopes\" must be a non-empty array");
            for (const auto& s : *it)
            {
                if (!s.is_number() || !std::isfinite (s.get<double>()))
                    throw ModelError ("PReLU \"negative_slopes\" holds something that is not a finite number");
                a.slopes.push_back (s.get<float>());
            }
        }
    }
    else if (name == "Hardtanh")
    {
        a.kind = Kind::hardtanh;
        a.minValue = numberOr (p, "min_val", -1.0f);
        a.maxValue = numberOr (p, "max_val", 1.0f);
    }
    else if (name == "LeakyHardtanh")
    {
        a.kind = Kind::leakyHardtanh;
        a.minValue = numberOr (p, "min_val", -1.0f);
        a.maxValue = numberOr (p, "max_val", 1.0f);
        a.minSlope = numberOr (p, "min_slope", 0.01f);
        a.maxSlope = numberOr (p, "max_slope", 0.01f);
    }
    else if (name == "SiLU" || name == "Swish")
        a.kind = Kind::silu;
    else if (name == "Hardswish")
        a.kind = Kind::hardswish;
    else if (name == "Softsign")
        a.kind = Kind::softsign;
    else if (name.empty() || name == "Identity" || name == "Linear")
        a.kind = Kind::identity;
    else
        throw ModelError ("unknown activation \"" + name + "\"");

    if ((a.kind == Kind::hardtanh || a.kind == Kind::leakyHardtanh) && !(a.minValue <= a.maxValue))
        throw ModelError ("activation \"" + name + "\" has min_val above max_val");
    return a;
}

void Activation::checkChannels (int channels) const
{
    if (kind == Kind::prelu && !slopes.empty() && (int)slopes.size() != channels)
        throw ModelError ("PReLU has " + std::to_string (slopes.size()) + " slopes for " + std::to_string (channels) +
                          " channels");
}

void Activation::apply (float* data, int rows, long stride, int n, int firstChannel) const noexcept
{
    using simd::Vec;
    switch (kind)
    {
    case Kind::identity:
        return;
    case Kind::tanh:
        return forEachVector (data, rows, stride, n, [] (Vec x, int) { return simd::tanh (x); });
    case Kind::fastTanh:
        return forEachVector (data, rows, stride, n, [] (Vec x, int) { return simd::fastTanh (x); });
    case Kind::sigmoid:
        return forEachVector (data, rows, stride, n, [] (Vec x, int) { return simd::sigmoid (x); });
    case Kind::relu:
        return forEachVector (data, rows, stride, n, [] (Vec x, int) { return simd::max (x, Vec{}); });
    case Kind::leakyRelu:
    {
        const float s = slope;
        return forEachVector (data, rows, stride, n, [s] (Vec x, int) { return x > 0.0f ? x : x * s; });
    }
    case Kind::prelu:
    {
        const float* perChannel = slopes.empty() ? nullptr : slopes.data();
        const float s = slope;
        return forEachVector (data, rows, stride, n,
                              [=] (Vec x, int r)
                              {
                                  const float k = perChannel != nullptr ? perChannel[firstChannel + r] : s;
                                  return x > 0.0f ? x : x * k;
                              });
    }
    case Kind::hardtanh:
    {
        const Vec lo = simd::splat (minValue), hi = simd::splat (maxValue);
        return forEachVector (data, rows, stride, n, [=] (Vec x, int) { return simd::min (simd::max (x, lo), hi); });
    }
    case Kind::leakyHardtanh:
    {
        const float lo = minValue, hi = maxValue, ls = minSlope, hs = maxSlope;
        return forEachVector (data, rows, stride, n,
                              [=] (Vec x, int)
                              {
                                  const Vec below = (x - lo) * ls + lo;
                                  const Vec above = (x - hi) * hs + hi;
                                  return x < lo ? below : (x > hi ? above : x);
                              });
    }
    case Kind::silu:
        return forEachVector (data, rows, stride, n, [] (Vec x, int) { return x * simd::sigmoid (x); });
    case Kind::hardswish:
        return forEachVector (data, rows, stride, n,
                              [] (Vec x, int)
                              { return x * simd::min (simd::max (x + 3.0f, Vec{}), simd::splat (6.0f)) / 6.0f; });
    case Kind::softsign:
        return forEachVector (data, rows, stride, n, [] (Vec x, int) { return x / (1.0f + simd::abs (x)); });
    }
}

} // namespace neural::nam
