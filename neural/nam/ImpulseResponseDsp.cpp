#include "neural/nam/ImpulseResponseDsp.h"

#include "neural/ir/ImpulseResponse.h"

namespace neural::nam
{

ImpulseResponseDsp::ImpulseResponseDsp (std::unique_ptr<ir::ImpulseResponse> ir) : Dsp (1, 1), response (std::move (ir))
{
    setExpectedSampleRate (response->sampleRate());
}

ImpulseResponseDsp::~ImpulseResponseDsp() = default;

std::unique_ptr<ImpulseResponseDsp> ImpulseResponseDsp::fromFile (const std::filesystem::path& file, std::string& error)
{
    auto ir = ir::ImpulseResponse::fromFile (file, error);
    if (ir == nullptr)
        return nullptr;
    return std::make_unique<ImpulseResponseDsp> (std::move (ir));
}

void ImpulseResponseDsp::prepare (double rate, int maxBlock)
{
    response->reset (rate, maxBlock);
}

void ImpulseResponseDsp::processBlock (const float* const* inputs, float* const* outputs, int n) noexcept
{
    response->process (inputs[0], outputs[0], n);
}

} // namespace neural::nam
