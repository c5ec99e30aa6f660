#pragma once

// Tresk's animal calls, embedded by the library `tresk_samples`, found by resource name ("goat_wav").

#include "pedal/processor/ResourceTable.h"

#include <cstddef>

namespace tresk::samples
{

extern const unsigned char goat_wav[];
extern const std::size_t goat_wav_size;
extern const unsigned char horse_wav[];
extern const std::size_t horse_wav_size;
extern const unsigned char dog_wav[];
extern const std::size_t dog_wav_size;
extern const unsigned char cow_wav[];
extern const std::size_t cow_wav_size;
extern const unsigned char pig_wav[];
extern const std::size_t pig_wav_size;
extern const unsigned char cat_wav[];
extern const std::size_t cat_wav_size;
extern const unsigned char crow_wav[];
extern const std::size_t crow_wav_size;
extern const unsigned char donkey_wav[];
extern const std::size_t donkey_wav_size;

/** Every recording of the bank, in its stored order. */
inline const tolvane::pedal::ResourceTable& resources() noexcept
{
    static const tolvane::pedal::Resource entries[] = {
        {"goat_wav", goat_wav, goat_wav_size}, {"horse_wav", horse_wav, horse_wav_size},
        {"dog_wav", dog_wav, dog_wav_size},    {"cow_wav", cow_wav, cow_wav_size},
        {"pig_wav", pig_wav, pig_wav_size},    {"cat_wav", cat_wav, cat_wav_size},
        {"crow_wav", crow_wav, crow_wav_size}, {"donkey_wav", donkey_wav, donkey_wav_size},
    };
    static const tolvane::pedal::ResourceTable table(entries);
    return table;
}

} // namespace tresk::samples
