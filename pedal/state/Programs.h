#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>
#include <vector>

namespace tolvane::pedal
{

/** One factory program: its name and the parameters it sets, in the order they are written. A value is in the
    parameter's own units: the knob value for a float (clamped to its range), the index for a choice, 0 or 1 for
    a switch. */
struct Program
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

/** The factory programs a pedal shows its host. "bypass" is never written by a program, whatever a row says:
    choosing a sound must not switch the pedal on or off.

    Threads: built once before the processor; `write` runs on the message thread. */
class ProgramTable
{
public:
    ProgramTable() = default;
    explicit ProgramTable(std::vector<Program> rows);

    /** Number of programs. */
    int size() const noexcept { return static_cast<int>(rows.size()); }
    /** True for an index within 0..size() - 1. */
    bool contains(int index) const noexcept { return index >= 0 && index < size(); }
    /** The program's name, or empty text out of range. */
    juce::String name(int index) const;

    /** The value program `index` gives parameter `id`, or nothing when it sets none (or out of range). */
    std::optional<float> value(int index, const juce::String& id) const;

    /** Writes the row's values, in order, through `setValueNotifyingHost`, so the host and the face hear of each
        change. Does nothing out of range; IDs the tree does not know are skipped. */
    void write(int index, juce::AudioProcessorValueTreeState& tree) const;

private:
    std::vector<Program> rows;
};

} // namespace tolvane::pedal
