#include "plugins/halvenor/HalvenorSampleBank.h"

#include <atomic>

namespace halvenor
{

namespace
{
std::atomic<int> built{0};
}

HalvenorSampleBank::HalvenorSampleBank() : HalvenorSampleBank(samples::resources()) {}

HalvenorSampleBank::HalvenorSampleBank(const tolvane::pedal::ResourceTable& table)
{
    built.fetch_add(1);
    entries[kClap].rate = 48000.0;
    tolvane::pedal::RecordingDecoder decoder;
    for (int i = 0; i < kCount; ++i)
        decoder.load(table, resourceName(i), entries[static_cast<std::size_t>(i)]);
}

int HalvenorSampleBank::banksBuilt() noexcept
{
    return built.load();
}

tolvane::halvenor::SampleView HalvenorSampleBank::view(int index) const noexcept
{
    const Entry& e = entries[static_cast<std::size_t>(index)];
    if (e.length <= 8)
        return {};
    return {e.buffer.getReadPointer(0), e.length, static_cast<float>(e.rate)};
}

void HalvenorSampleBank::fill(tolvane::halvenor::HalvenorEngine::Views& views) const noexcept
{
    for (int j = 0; j < tolvane::halvenor::HalvenorEngine::kNoises; ++j)
        views.noises[static_cast<std::size_t>(j)] = view(j);
    views.crickets = view(kCrickets);
    views.rain = view(kRain);
    views.murmur = view(kMurmur);
    views.clap = view(kClap);
}

const char* HalvenorSampleBank::resourceName(int index) noexcept
{
    static constexpr std::array<const char*, kCount> names{
        "glasses_ogg", "door_ogg",     "cough_ogg",      "bottle_ogg",     "vomit_ogg",   "burp_ogg",
        "freebird_ogg", "toilet_ogg",  "phone_buzz_ogg", "phone_ring_ogg", "harley_ogg",  "dog_ogg",
        "zapper_ogg",  "thunder_ogg",  "pans_ogg",       "dishes_ogg",     "bell_ogg",    "chair_ogg",
        "dogs_ogg",    "growl_ogg",    "siren_ogg",      "crickets_ogg",   "rain_ogg",    "murmur_ogg",
        "clap_ogg"};
    return index >= 0 && index < kCount ? names[static_cast<std::size_t>(index)] : "";
}

} // namespace halvenor
