#include "plugins/tinsmor/TinsmorParams.h"

#include <algorithm>
#include <cmath>

namespace tinsmor_ui
{
namespace
{
/** Rounded to the nearest integer, ties to even. */
int roundEven(double v)
{
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

juce::String valueText(int kind, float value)
{
    switch (kind)
    {
    case 1:
    {
        if (value >= tinsmor::kSyncZone)
            return "SYNC";
        const float r = std::clamp(value, 0.0f, tinsmor::kSyncZone);
        const float d = r < 0.5f ? (r - 0.5f) * 2.0f : (r - 0.5f) / 0.46f;
        const double multiplier = d == 0.0f ? 1.0 : std::exp2(2.0 * static_cast<double>(d));
        return juce::String(multiplier, 2) + "x";
    }
    case 3:
    {
        const int n = roundEven((static_cast<double>(value) - 0.5) * 200.0);
        if (n == 0)
            return "OFF";
        return n > 0 ? "TAPE " + juce::String(n) : "CHOP " + juce::String(-n);
    }
    case 4:
        if (!(value > 0.0f))
            return "OFF";
        return juce::String(1.5 * std::exp2(3.0 * std::min(static_cast<double>(value), 1.0)), 1) + " s";
    case 5:
        if (value >= 1.0f)
            return "WET";
        [[fallthrough]];
    default:
        return juce::String(roundEven(static_cast<double>(value) * 100.0));
    }
}

} // namespace tinsmor_ui

namespace tinsmor_state
{

V05 V05::factory(int index)
{
    const auto& row = tinsmor_ui::kFactoryPresets.rows[static_cast<std::size_t>(std::clamp(index, 0, 15))].values;
    V05 v;
    v.blend = row[0];
    v.rate = row[1];
    v.spread = row[2];
    v.warp = row[3];
    v.space = row[4];
    v.mix = row[5];
    v.mode = static_cast<int>(row[6]);
    v.character = static_cast<int>(row[7]);
    v.cavern = static_cast<int>(row[8]);
    v.bloom = row[9] == 1.0f;
    return v;
}

} // namespace tinsmor_state
