#include "plugins/plenwick/PlenwickSampleBank.h"

namespace plenwick
{

namespace
{

/** Decodes `name` from `table` with the formats of `formats`, each tried in turn on the same bytes (rewound after
    a refusal). Returns the length, or 0 (leaving `entry` as it was) when nothing can be read or it holds 8 samples
    or fewer. */
int load(juce::AudioFormatManager& formats,
         const tolvane::pedal::ResourceTable& table,
         const char* name,
         PlenwickSampleBank::Entry& entry)
{
    int size = 0;
    const char* data = table.getNamedResource(name, size);
    if (data == nullptr || size < 1)
        return 0;
    auto stream = std::make_unique<juce::MemoryInputStream>(data, static_cast<size_t>(size), false);
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        reader.reset(formats.getKnownFormat(i)->createReaderFor(stream.get(), false));
        if (reader != nullptr)
            stream.release(); // the reader owns it now
        else
            stream->setPosition(0);
    }
    if (reader == nullptr || reader->lengthInSamples <= 8 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return 0;
    const auto length = static_cast<int>(reader->lengthInSamples);
    entry.buffer.setSize(1, length, false, false, true);
    reader->read(&entry.buffer, 0, length, 0, true, false);
    entry.rate = reader->sampleRate;
    return length;
}

} // namespace

PlenwickSampleBank::PlenwickSampleBank() : PlenwickSampleBank(samples::resources()) {}

PlenwickSampleBank::PlenwickSampleBank(const tolvane::pedal::ResourceTable& table)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    formats.registerFormat(new juce::OggVorbisAudioFormat(), false);
    for (const Recording which : {cheer, boo, murmur, clap, whistles, gasp, sigh, letdown, affirm})
    {
        auto& e = entries[static_cast<size_t>(which)];
        e.length = load(formats, table, resourceName(which), e);
    }
}

tolvane::plenwick::SampleView PlenwickSampleBank::view(Recording which) const noexcept
{
    const auto& e = entries[static_cast<size_t>(which)];
    if (e.length <= 8)
        return {};
    return {e.buffer.getReadPointer(0), e.length, static_cast<float>(e.rate)};
}

void PlenwickSampleBank::fill(tolvane::plenwick::PlenwickEngine::Views& views) const noexcept
{
    views.cheer = view(cheer);
    views.boo = view(boo);
    views.murmur = view(murmur);
    views.clap = view(clap);
    views.oneShots = {view(whistles), view(gasp), view(sigh), view(letdown), view(affirm)};
}

const char* PlenwickSampleBank::resourceName(Recording which) noexcept
{
    static constexpr std::array<const char*, kCount> names{"cheer_ogg",    "boo_ogg",    "clap_ogg",
                                                           "whistles_ogg", "gasp_ogg",   "sigh_ogg",
                                                           "letdown_ogg",  "affirm_ogg", "murmur_ogg"};
    return names[static_cast<size_t>(which)];
}

} // namespace plenwick
