#pragma once

// Halvenor's bar noises, beds and claps, embedded by the library `halvenor_samples`, found by resource name
// ("glasses_ogg").

#include "pedal/processor/ResourceTable.h"

#include <cstddef>

namespace halvenor::samples
{

extern const unsigned char glasses_ogg[];
extern const std::size_t glasses_ogg_size;
extern const unsigned char door_ogg[];
extern const std::size_t door_ogg_size;
extern const unsigned char cough_ogg[];
extern const std::size_t cough_ogg_size;
extern const unsigned char bottle_ogg[];
extern const std::size_t bottle_ogg_size;
extern const unsigned char vomit_ogg[];
extern const std::size_t vomit_ogg_size;
extern const unsigned char burp_ogg[];
extern const std::size_t burp_ogg_size;
extern const unsigned char freebird_ogg[];
extern const std::size_t freebird_ogg_size;
extern const unsigned char toilet_ogg[];
extern const std::size_t toilet_ogg_size;
extern const unsigned char phone_buzz_ogg[];
extern const std::size_t phone_buzz_ogg_size;
extern const unsigned char phone_ring_ogg[];
extern const std::size_t phone_ring_ogg_size;
extern const unsigned char harley_ogg[];
extern const std::size_t harley_ogg_size;
extern const unsigned char dog_ogg[];
extern const std::size_t dog_ogg_size;
extern const unsigned char zapper_ogg[];
extern const std::size_t zapper_ogg_size;
extern const unsigned char thunder_ogg[];
extern const std::size_t thunder_ogg_size;
extern const unsigned char pans_ogg[];
extern const std::size_t pans_ogg_size;
extern const unsigned char dishes_ogg[];
extern const std::size_t dishes_ogg_size;
extern const unsigned char bell_ogg[];
extern const std::size_t bell_ogg_size;
extern const unsigned char chair_ogg[];
extern const std::size_t chair_ogg_size;
extern const unsigned char dogs_ogg[];
extern const std::size_t dogs_ogg_size;
extern const unsigned char growl_ogg[];
extern const std::size_t growl_ogg_size;
extern const unsigned char siren_ogg[];
extern const std::size_t siren_ogg_size;
extern const unsigned char crickets_ogg[];
extern const std::size_t crickets_ogg_size;
extern const unsigned char rain_ogg[];
extern const std::size_t rain_ogg_size;
extern const unsigned char murmur_ogg[];
extern const std::size_t murmur_ogg_size;
extern const unsigned char clap_ogg[];
extern const std::size_t clap_ogg_size;

/** Every recording of the bank, in its stored order. */
inline const tolvane::pedal::ResourceTable& resources() noexcept
{
    static const tolvane::pedal::Resource entries[] = {
        {"glasses_ogg", glasses_ogg, glasses_ogg_size},
        {"door_ogg", door_ogg, door_ogg_size},
        {"cough_ogg", cough_ogg, cough_ogg_size},
        {"bottle_ogg", bottle_ogg, bottle_ogg_size},
        {"vomit_ogg", vomit_ogg, vomit_ogg_size},
        {"burp_ogg", burp_ogg, burp_ogg_size},
        {"freebird_ogg", freebird_ogg, freebird_ogg_size},
        {"toilet_ogg", toilet_ogg, toilet_ogg_size},
        {"phone_buzz_ogg", phone_buzz_ogg, phone_buzz_ogg_size},
        {"phone_ring_ogg", phone_ring_ogg, phone_ring_ogg_size},
        {"harley_ogg", harley_ogg, harley_ogg_size},
        {"dog_ogg", dog_ogg, dog_ogg_size},
        {"zapper_ogg", zapper_ogg, zapper_ogg_size},
        {"thunder_ogg", thunder_ogg, thunder_ogg_size},
        {"pans_ogg", pans_ogg, pans_ogg_size},
        {"dishes_ogg", dishes_ogg, dishes_ogg_size},
        {"bell_ogg", bell_ogg, bell_ogg_size},
        {"chair_ogg", chair_ogg, chair_ogg_size},
        {"dogs_ogg", dogs_ogg, dogs_ogg_size},
        {"growl_ogg", growl_ogg, growl_ogg_size},
        {"siren_ogg", siren_ogg, siren_ogg_size},
        {"crickets_ogg", crickets_ogg, crickets_ogg_size},
        {"rain_ogg", rain_ogg, rain_ogg_size},
        {"murmur_ogg", murmur_ogg, murmur_ogg_size},
        {"clap_ogg", clap_ogg, clap_ogg_size},
    };
    static const tolvane::pedal::ResourceTable table(entries);
    return table;
}

} // namespace halvenor::samples
