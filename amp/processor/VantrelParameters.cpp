// The parameter layout, the percent texts of "pickup" and "auto", and the parameter dump.
#include "amp/processor/VantrelPlugin.h"

#include "framework/platform/ParameterDump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vantrel
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

constexpr int kVersionHint = 1;

/** 100 v rounded to the nearest integer (halves to even) followed by "%". Worked in float so that values
    stored as floats keep their halves (0.015 shows 2%). */
juce::String percentText(float value, int)
{
    const float rounded = std::nearbyint(100.0f * value);
    const int whole = std::isfinite(rounded) ? static_cast<int>(rounded) : 0;
    return juce::String(whole) + "%";
}

/** The number at the start of `text` (leading white space, a sign, decimals and an exponent allowed; anything
    after it ignored); 0 when there is none or it is not finite. */
double leadingNumber(const juce::String& text)
{
    const std::string s = text.toStdString();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])) != 0)
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    {
        negative = s[i] == '-';
        ++i;
    }
    // Only a digit or a decimal point may start the number: from_chars would also take "inf" and "nan".
    if (i >= s.size() || (std::isdigit(static_cast<unsigned char>(s[i])) == 0 && s[i] != '.'))
        return 0.0;
    double value = 0.0;
    const auto [end, error] = std::from_chars(s.data() + i, s.data() + s.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

/** The percent text read back: the leading number divided by 100, limited to `lowest`..1. */
auto percentReader(float lowest)
{
    return [lowest](const juce::String& text)
    { return std::clamp(static_cast<float>(leadingNumber(text) / 100.0), lowest, 1.0f); };
}

/** A linear range in steps of `step`, whose values are whole multiples of the step worked out in double
    precision. The framework's own snapping (start + step · n in float, often fused into one multiply-add) turns
    a default of 0 on a −12..12 range into −2.68e-7, which a control shows as "-0.00 dB". */
juce::NormalisableRange<float> steppedRange(float lowest, float highest, float step)
{
    // Steps are decimal fractions (0.01, 0.001): n ÷ 100 in double is the decimal value to the last bit,
    // where n · 0.01f carries the float step's own error.
    const double perUnit = std::round(1.0 / static_cast<double>(step));
    const bool fraction = step < 1.0f && std::abs(perUnit * step - 1.0) < 1e-6;
    const auto snap = [perUnit, fraction, stepSize = static_cast<double>(step)](float start, float end, float value)
    {
        const double snapped =
            fraction ? std::floor(value * perUnit + 0.5) / perUnit : std::floor(value / stepSize + 0.5) * stepSize;
        // Casting the exact multiple lands on the float nearest the decimal value, and 0 stays exactly 0.
        return std::clamp(static_cast<float>(snapped), start, end);
    };
    const auto from0to1 = [snap](float start, float end, float proportion)
    { return snap(start, end, static_cast<float>(start + (static_cast<double>(end) - start) * proportion)); };
    const auto to0to1 = [](float start, float end, float value)
    { return static_cast<float>((static_cast<double>(value) - start) / (static_cast<double>(end) - start)); };
    juce::NormalisableRange<float> range(lowest, highest, from0to1, to0to1, snap);
    range.interval = step; // read by hosts and sliders for their step; the functions above do the snapping
    return range;
}

void addFloat(Layout& layout,
              const char* id,
              const char* name,
              float lowest,
              float highest,
              float step,
              float defaultValue,
              juce::AudioParameterFloatAttributes attributes = {})
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, kVersionHint}, name, steppedRange(lowest, highest, step), defaultValue, attributes));
}

void addDecibels(Layout& layout, const char* id, const char* name)
{
    addFloat(layout, id, name, -12.0f, 12.0f, 0.01f, 0.0f, juce::AudioParameterFloatAttributes().withLabel("dB"));
}

void addSwitch(Layout& layout, const char* id, const char* name, bool defaultValue, bool automatable)
{
    layout.add(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, kVersionHint}, name, defaultValue,
                                                   juce::AudioParameterBoolAttributes().withAutomatable(automatable)));
}

void addChoice(Layout& layout, const char* id, const char* name, const juce::StringArray& items, int defaultIndex)
{
    layout.add(
        std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, kVersionHint}, name, items, defaultIndex));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VantrelProcessor::layout()
{
    using Attributes = juce::AudioParameterFloatAttributes;
    Layout layout;
    addFloat(layout, "input", "Input", 0.0f, 1.0f, 0.001f, 0.5f);
    addFloat(layout, "output", "Output", 0.0f, 1.0f, 0.001f, 0.5f);
    addFloat(layout, "mix", "Mix", 0.0f, 1.0f, 0.001f, 1.0f);
    addSwitch(layout, "engaged", "Engaged", true, true);
    addChoice(layout, "gate", "Gate", {"Off", "Soft", "Tight"}, 1);
    addSwitch(layout, "normalise", "Level match", true, false);
    addSwitch(layout, "cabon", "Cabinet", true, false);
    addSwitch(layout, "ampon", "Amp", true, false);
    addDecibels(layout, "bass", "Bass");
    addDecibels(layout, "mid", "Mid");
    addDecibels(layout, "treble", "Treble");
    addChoice(layout, "second", "Second", {"One amp", "Two amps", "Two players"}, 0);
    addFloat(layout, "spread", "Spread", 0.0f, 1.0f, 0.001f, 0.7f);
    addFloat(layout, "time", "Time", 4.0f, 30.0f, 0.01f, 8.0f, Attributes().withLabel("ms"));
    addFloat(layout, "feel", "Feel", 0.0f, 20.0f, 0.01f, 4.0f, Attributes().withLabel("ms"));
    addFloat(layout, "tune", "Tune", 0.0f, 20.0f, 0.01f, 5.0f, Attributes().withLabel("cents"));
    addFloat(layout, "attack", "Attack", 0.0f, 6.0f, 0.01f, 1.2f, Attributes().withLabel("dB"));
    addDecibels(layout, "hand", "Hand");
    addFloat(layout, "pickup", "Pickup", -1.0f, 1.0f, 0.01f, 0.0f,
             Attributes().withStringFromValueFunction(percentText).withValueFromStringFunction(percentReader(-1.0f)));
    addDecibels(layout, "levelb", "Second level");
    addFloat(layout, "auto", "Auto", 0.0f, 1.0f, 0.001f, 0.0f,
             Attributes().withStringFromValueFunction(percentText).withValueFromStringFunction(percentReader(0.0f)));
    addSwitch(layout, "amponb", "Second amp", true, false);
    addSwitch(layout, "cabonb", "Second cabinet", true, false);
    addDecibels(layout, "bassb", "Second bass");
    addDecibels(layout, "midb", "Second mid");
    addDecibels(layout, "trebleb", "Second treble");
    addSwitch(layout, "split", "Separate tracks", false, false);
    return layout;
}

void VantrelProcessor::dumpParameters() const
{
    tolvane::dumpParameterList(*this);
}

} // namespace vantrel
