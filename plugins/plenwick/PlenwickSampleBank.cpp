#include "plugins/plenwick/PlenwickSampleBank.h"

namespace plenwick
{

PlenwickSampleBank::PlenwickSampleBank() : PlenwickSampleBank(samples::resources()) {}

PlenwickSampleBank::PlenwickSampleBank(const tolvane::pedal::ResourceTable& table)
{
    tolvane::pedal::RecordingDecoder decoder;
    for (const Recording which : {cheer, boo, murmur, clap, whistles, gasp, sigh, letdown, affirm})
        decoder.load(table, resourceName(which), entries[static_cast<size_t>(which)]);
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
