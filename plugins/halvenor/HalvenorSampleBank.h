#pragma once

#include "pedal/processor/RecordingDecoder.h"
#include "plugins/halvenor/HalvenorEngine.h"
#include "resources/halvenor/HalvenorSamples.h"

#include <array>

namespace halvenor
{

/** The pedal's embedded recordings by resource name ("glasses_ogg"): null and size 0 for any other name. */
struct BinaryData
{
    static const char* getNamedResource(const char* name, int& size) noexcept
    {
        return samples::resources().getNamedResource(name, size);
    }
};

/** The venue's 25 recordings (21 bar noises, the crickets, rain and murmur beds, the claps), decoded once into
    memory and shared by every processor of the process: hold it through
    `juce::SharedResourcePointer<HalvenorSampleBank>` (the first holder decodes, the last one frees). A recording
    that is missing, cannot be decoded or holds 8 frames or fewer has length 0 and its engine slot stays empty.
    After construction nothing changes, so any thread may read. */
class HalvenorSampleBank
{
public:
    static constexpr int kCount = 25;
    static constexpr int kCrickets = 21;
    static constexpr int kRain = 22;
    static constexpr int kMurmur = 23;
    static constexpr int kClap = 24;

    using Entry = tolvane::pedal::DecodedRecording;

    /** Decodes from the embedded table. */
    HalvenorSampleBank();
    /** Decodes from `table` (tests hand in their own). */
    explicit HalvenorSampleBank(const tolvane::pedal::ResourceTable& table);

    const Entry& entry(int index) const noexcept { return entries[static_cast<std::size_t>(index)]; }

    /** How many times this process has built a bank (a second processor must not decode again). */
    static int banksBuilt() noexcept;

    /** The engine's view of entry `index`: empty unless it holds more than 8 frames. */
    tolvane::halvenor::SampleView view(int index) const noexcept;

    /** Hands every recording to the engine's slots: bank entries 0..20 to the bar noises (in bank order), then
        the beds and the claps. */
    void fill(tolvane::halvenor::HalvenorEngine::Views& views) const noexcept;

    /** The resource name of entry `index` ("glasses_ogg"). */
    static const char* resourceName(int index) noexcept;

private:
    std::array<Entry, kCount> entries;
};

} // namespace halvenor
