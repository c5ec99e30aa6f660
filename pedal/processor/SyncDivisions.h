#pragma once

#include <array>

/** The tempo divisions a synced time knob steps through, for the pedals that follow the host's tempo. */
namespace tolvane::pedal
{

/** One tempo division: its label and its length in beats. */
struct SyncDiv
{
    const char* label;
    float beats;
};

/** The eleven divisions, shortest first; the triplets are held as four-digit decimals (0.3333 and 0.6667). */
inline constexpr std::array<SyncDiv, 11> kSyncDivs{{{"1/16", 0.25f},
                                                    {"1/8T", 0.3333f},
                                                    {"1/16.", 0.375f},
                                                    {"1/8", 0.5f},
                                                    {"1/4T", 0.6667f},
                                                    {"1/8.", 0.75f},
                                                    {"1/4", 1.0f},
                                                    {"1/4.", 1.5f},
                                                    {"1/2", 2.0f},
                                                    {"1/2.", 3.0f},
                                                    {"1/1", 4.0f}}};

} // namespace tolvane::pedal
