#pragma once

// Plenwick's crowd, embedded by the library `plenwick_samples`, found by resource name ("cheer_ogg").

#include "pedal/processor/ResourceTable.h"

#include <cstddef>

namespace plenwick::samples
{

extern const unsigned char cheer_ogg[];
extern const std::size_t cheer_ogg_size;
extern const unsigned char boo_ogg[];
extern const std::size_t boo_ogg_size;
extern const unsigned char clap_ogg[];
extern const std::size_t clap_ogg_size;
extern const unsigned char whistles_ogg[];
extern const std::size_t whistles_ogg_size;
extern const unsigned char gasp_ogg[];
extern const std::size_t gasp_ogg_size;
extern const unsigned char sigh_ogg[];
extern const std::size_t sigh_ogg_size;
extern const unsigned char letdown_ogg[];
extern const std::size_t letdown_ogg_size;
extern const unsigned char affirm_ogg[];
extern const std::size_t affirm_ogg_size;
extern const unsigned char murmur_ogg[];
extern const std::size_t murmur_ogg_size;
extern const unsigned char example_ogg[];
extern const std::size_t example_ogg_size;

/** Every recording of the bank, in its stored order. */
inline const tolvane::pedal::ResourceTable& resources() noexcept
{
    static const tolvane::pedal::Resource entries[] = {
        {"cheer_ogg", cheer_ogg, cheer_ogg_size},       {"boo_ogg", boo_ogg, boo_ogg_size},
        {"clap_ogg", clap_ogg, clap_ogg_size},          {"whistles_ogg", whistles_ogg, whistles_ogg_size},
        {"gasp_ogg", gasp_ogg, gasp_ogg_size},          {"sigh_ogg", sigh_ogg, sigh_ogg_size},
        {"letdown_ogg", letdown_ogg, letdown_ogg_size}, {"affirm_ogg", affirm_ogg, affirm_ogg_size},
        {"murmur_ogg", murmur_ogg, murmur_ogg_size},    {"example_ogg", example_ogg, example_ogg_size},
    };
    static const tolvane::pedal::ResourceTable table(entries);
    return table;
}

} // namespace plenwick::samples
