#pragma once

#include "pedal/processor/RecordingDecoder.h"
#include "plugins/plenwick/PlenwickEngine.h"
#include "resources/plenwick/PlenwickSamples.h"

#include <array>

namespace plenwick
{

/** The pedal's embedded recordings by resource name ("cheer_ogg"): null and size 0 for any other name. */
struct BinaryData
{
    static const char* getNamedResource(const char* name, int& size) noexcept
    {
        return samples::resources().getNamedResource(name, size);
    }
};

/** The crowd's nine recordings, decoded once into memory and shared by every processor of the process (hold it
    through `juce::SharedResourcePointer<PlenwickSampleBank>`: the first holder decodes, the last one frees). A
    recording that is missing, cannot be decoded or decodes to 8 samples or fewer has length 0; the engine's
    fallbacks then apply. After construction nothing changes, so any thread may read. */
class PlenwickSampleBank
{
public:
    /** The recordings, in the order the table stores them. */
    enum Recording
    {
        cheer,
        boo,
        clap,
        whistles,
        gasp,
        sigh,
        letdown,
        affirm,
        murmur,
        kCount
    };

    using Entry = tolvane::pedal::DecodedRecording;

    /** Decodes from the embedded table. */
    PlenwickSampleBank();
    /** Decodes from `table` (tests hand in their own). */
    explicit PlenwickSampleBank(const tolvane::pedal::ResourceTable& table);

    const Entry& entry(Recording which) const noexcept { return entries[static_cast<size_t>(which)]; }

    /** The engine's view of a recording: empty unless it decoded to more than 8 samples. */
    tolvane::plenwick::SampleView view(Recording which) const noexcept;

    /** Hands every recording to the engine's views: cheer, boo, murmur, clap and the one-shots whistles, gasp,
        sigh, letdown, affirm (the roar view is the processor's). */
    void fill(tolvane::plenwick::PlenwickEngine::Views& views) const noexcept;

    /** The resource name of a recording ("cheer_ogg"). */
    static const char* resourceName(Recording which) noexcept;

private:
    std::array<Entry, kCount> entries;
};

} // namespace plenwick
