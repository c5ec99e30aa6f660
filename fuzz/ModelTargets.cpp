// The model files a player loads: every reader is reached through the one entry point the amp uses, so the
// extension test and the JSON sniffing run first, as they do in the program.

#include "fuzz/Targets.h"

#include "amp/engine/loading/ModelLoading.h"

#include <array>
#include <cmath>

namespace tolvane::fuzz
{
namespace
{
/** Loads the bytes as a file of the given name and plays what comes out for one block at the usual rate. */
int loadAndPlay(const char* fileName, const std::uint8_t* data, std::size_t size)
{
    const auto file = detail::scratchFolder() / fileName;
    detail::writeBytes(file, data, size);
    vantrel::LoadResult result = vantrel::loadModelUnmeasured(file);
    if (result.status == vantrel::LoadResult::kBuilt && result.model == nullptr)
        __builtin_trap(); // success without a model: the caller would play nothing and say nothing
    if (result.model != nullptr)
    {
        constexpr int kBlock = 64;
        std::array<float, kBlock> in{};
        std::array<float, kBlock> out{};
        for (int i = 0; i < kBlock; ++i)
            in[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.07f * static_cast<float>(i));
        result.model->reset(48000.0, kBlock);
        result.model->process(in.data(), out.data(), kBlock);
    }
    return 0;
}
} // namespace

int fuzzNam(const std::uint8_t* data, std::size_t size)
{
    return loadAndPlay("capture.nam", data, size);
}

int fuzzAida(const std::uint8_t* data, std::size_t size)
{
    return loadAndPlay("model.aidax", data, size);
}

int fuzzProteus(const std::uint8_t* data, std::size_t size)
{
    return loadAndPlay("model.json", data, size);
}

int fuzzWav(const std::uint8_t* data, std::size_t size)
{
    return loadAndPlay("cabinet.wav", data, size);
}

std::vector<Target> coreTargets()
{
    return {{"nam", fuzzNam}, {"aida", fuzzAida}, {"proteus", fuzzProteus}, {"wav", fuzzWav}};
}

} // namespace tolvane::fuzz
