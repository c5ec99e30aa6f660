#pragma once

#include "neural/nam/Dsp.h"

#include <filesystem>
#include <memory>
#include <string>

namespace neural::ir
{
class ImpulseResponse;
}

namespace neural::nam
{

/** A cabinet impulse response as a network: one input, one output, at the response's own rate, playing
    neural::ir::ImpulseResponse (zero-latency convolution, output already at the cabinet gain
    10^(-18/20) * 48000 / rate). */
class ImpulseResponseDsp : public Dsp
{
public:
    explicit ImpulseResponseDsp (std::unique_ptr<ir::ImpulseResponse> response);
    ~ImpulseResponseDsp() override;

    /** Reads a WAV impulse response; nothing (with a sentence in `error`) when it cannot be read or is refused. */
    static std::unique_ptr<ImpulseResponseDsp> fromFile (const std::filesystem::path& file, std::string& error);

    const ir::ImpulseResponse& impulseResponse() const noexcept { return *response; }

protected:
    void prepare (double rate, int maxBlock) override;
    void processBlock (const float* const* inputs, float* const* outputs, int numFrames) noexcept override;
    int prewarmFrames() const noexcept override { return 0; } // a convolution starts settled

private:
    std::unique_ptr<ir::ImpulseResponse> response;
};

} // namespace neural::nam
