// The libFuzzer entry of one target; the build names the target's function in TOLVANE_FUZZ_TARGET.

#include "fuzz/Targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return tolvane::fuzz::TOLVANE_FUZZ_TARGET(data, size);
}
