#pragma once

#include "pedal/face/FaceDimming.h"
#include "pedal/face/PedalFace.h"
#include "pedal/state/PedalParams.h"
#include "pedal/processor/TapTempo.h"

#include "widgets/ChipRow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

/** Small pieces the faces of the tempo-synced pedals with a tap foot share: fading controls, the dimmed mask their
    cached static layer follows, and the tap foot that writes "tempo". Message thread only. */
namespace tolvane::pedal::tempoface
{

inline juce::Font plain(float height)
{
    return juce::Font(height, juce::Font::plain);
}

// The faces' fading takes the one rounding and "moved" rule the other dark faces use.
using tolvane::pedal::alphaOf;
using tolvane::pedal::fadeTo;

/** Bits 0.. for the knobs, and the bit after them for the tap foot, set where the opacity is below 0.99: the
    enclosure draws each well and foot at its opacity, so the face drops its static cache when this changes. */
template <typename Knobs>
std::uint64_t dimmedMask(const Knobs& knobs, const juce::Component& tapFoot)
{
    std::uint64_t mask = 0;
    std::size_t bit = 0;
    for (const auto& knob : knobs)
    {
        if (knob.getAlpha() < 0.99f)
            mask |= std::uint64_t{1} << bit;
        ++bit;
    }
    if (tapFoot.getAlpha() < 0.99f)
        mask |= std::uint64_t{1} << bit;
    return mask;
}

/** A tap at `nowMs` on the tempo foot: from a run's second tap on it sets `tempo` (may be null); while the host
    gives the tempo the tap is ignored, since the host's figure would override it on the next block anyway. */
inline void tapIntoTempo(TapTempo& taps, juce::RangedAudioParameter* tempo, bool hostGivesTempo, double nowMs)
{
    if (hostGivesTempo)
        return;
    const auto bpm = taps.tap(nowMs);
    if (!bpm)
        return;
    if (tempo != nullptr)
        tempo->setValueNotifyingHost(tempo->convertTo0to1(static_cast<float>(*bpm)));
}

/** The labels of a chip row: one per choice of its parameter's table row, in the table's order, so the chips and the
    stored index can never disagree. */
template <typename Spec>
std::vector<juce::String> choiceLabels(const Spec& spec)
{
    std::vector<juce::String> labels;
    for (std::size_t c = 0; c < spec.choiceCount; ++c)
        labels.push_back(text(spec.choices[c]));
    return labels;
}

/** Makes the preset bar's opening match look at the factory rows only: a user preset that happens to hold the same
    values must not be named in place of the factory program the pedal started on. */
inline void matchFactoryRowsOnly(PresetBar& bar)
{
    auto rules = bar.policy();
    rules.matchUsers = false;
    bar.setPolicy(rules);
}

/** The faces' 360 x 686 body, lit from its top left: `light` there, `mid` at 0.55 of the diagonal, `dark` at
    the bottom right. */
inline juce::ColourGradient bodyGradient(juce::Colour light, juce::Colour mid, juce::Colour dark)
{
    juce::ColourGradient body(light, 0.0f, 0.0f, dark, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight,
                              false);
    body.addColour(0.55, mid);
    return body;
}

/** Fills the rounded body with `body` and lays each of `blooms` over it, clipped to the body's outline so a
    bloom's soft edge never spills past the corners. */
inline void
paintBody(juce::Graphics& g, const juce::ColourGradient& body, std::initializer_list<juce::ColourGradient> blooms)
{
    juce::Path outline;
    outline.addRoundedRectangle(0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight, 26.0f);
    g.setGradientFill(body);
    g.fillPath(outline);
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(outline);
    const juce::Rectangle<float> all{0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight};
    for (const auto& bloom : blooms)
    {
        g.setGradientFill(bloom);
        g.fillRect(all);
    }
}

/** Adds the part of `area` inside `bounds` to the plan's repaint areas; nothing when they do not meet, so a face
    shrunk below its live areas asks for no empty repaint. */
inline void addDamage(RepaintPlan& plan, juce::Rectangle<int> area, juce::Rectangle<int> bounds)
{
    if (const auto r = area.getIntersection(bounds); !r.isEmpty())
        plan.areas.push_back(r);
}

} // namespace tolvane::pedal::tempoface
