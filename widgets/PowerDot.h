#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace tolvane::widgets
{

/** The colours of a power lamp. */
struct PowerDotStyle
{
    /** The lit lamp's radial gradient: (position 0..1, colour) pairs, in order. */
    std::vector<std::pair<float, juce::Colour>> litStops;
    juce::Colour dark0; ///< unlit lamp, centre
    juce::Colour dark1; ///< unlit lamp, edge
    juce::Colour halo;  ///< ring around the lit lamp (with its alpha); fully transparent draws none
    juce::Colour rim;   ///< the fine outline in both states

    /** The violet lamp: dark 0xFF3D3350 to 0xFF1E1828 when unlit, rim 0xFF2E2540, lit in `lit` with `halo`. */
    static PowerDotStyle violet(std::vector<std::pair<float, juce::Colour>> lit, juce::Colour halo)
    {
        return {std::move(lit), juce::Colour(0xff3d3350), juce::Colour(0xff1e1828), halo, juce::Colour(0xff2e2540)};
    }

    /** The brown lamp: dark 0xFF433A2C to 0xFF1C1811 when unlit, rim 0xFF342C21, lit in `litStops` with `halo`. */
    static PowerDotStyle brown(std::vector<std::pair<float, juce::Colour>> litStops, juce::Colour halo)
    {
        return {std::move(litStops), juce::Colour(0xff433a2c), juce::Colour(0xff1c1811), halo,
                juce::Colour(0xff342c21)};
    }

    /** A lamp that goes slate grey when unlit (0xFF5B6070 to 0xFF1C1E24, rim 0xFF39424A), for light pedals. */
    static PowerDotStyle grey(std::vector<std::pair<float, juce::Colour>> litStops, juce::Colour halo)
    {
        return {std::move(litStops), juce::Colour(0xff5b6070), juce::Colour(0xff1c1e24), halo,
                juce::Colour(0xff39424a)};
    }
};

/** A small round lamp that is also a button. Its toggle state picks the picture: off draws the lit lamp with
    its halo, on the dark lamp (a face binds the toggle state to "bypass", so the lamp burns while the effect
    runs). Only the toggle state matters; the press and hover flags draw nothing. Message thread only. */
class PowerDot : public juce::Button
{
public:
    explicit PowerDot(PowerDotStyle style, const juce::String& name = {});

    PowerDotStyle style;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PowerDot)
};

} // namespace tolvane::widgets
