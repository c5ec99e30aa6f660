#include "neural/ir/ImpulseResponse.h"

#include "neural/audio/Denormals.h"

#include "neural/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace neural::ir
{
namespace
{
constexpr double kReferenceRate = 48000.0;
constexpr double kMinus18Db = 0.12589254117941673; // 10^(-18/20)


double usableRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0 ? rate : kReferenceRate; }

std::string formatNumber (const char* format, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), format, value);
    return text;
}

std::string rateRefusal (double rate)
{
    return "That impulse response is recorded at " + formatNumber ("%.0f", rate)
           + " Hz; cabinets are played at rates up to " + formatNumber ("%.0f", ImpulseResponse::maxSampleRate)
           + " Hz.";
}

std::string lengthRefusal (std::uint64_t frames, double rate)
{
    const double seconds = (double) frames / rate;
    return "That impulse response lasts " + formatNumber ("%.2f", seconds) + " seconds (" + std::to_string (frames)
           + " samples at " + formatNumber ("%.0f", rate) + " Hz); a cabinet may last at most 2 seconds ("
           + formatNumber ("%.0f", std::floor (ImpulseResponse::maxSeconds * rate)) + " samples).";
}
} // namespace

ImpulseResponse::ImpulseResponse (std::vector<float> samples, double sampleRate)
    : taps (std::move (samples)), rate (sampleRate), outputGain (cabinetGain (sampleRate))
{
}

float ImpulseResponse::cabinetGain (double rate) noexcept
{
    return (float) (kMinus18Db * kReferenceRate / usableRate (rate));
}

std::unique_ptr<ImpulseResponse> ImpulseResponse::fromFile (const std::filesystem::path& file, std::string& error)
{
    // Judged from the header first: a file stating a longer response costs no memory for its samples.
    WavHeader header;
    if (! readWavHeader (file, header, error))
        return nullptr;
    const double rate = usableRate (header.sampleRate);
    if (rate > maxSampleRate)
    {
        error = rateRefusal (rate);
        return nullptr;
    }
    if ((double) header.frames / rate > maxSeconds)
    {
        error = lengthRefusal (header.frames, rate);
        return nullptr;
    }
    WavData wav;
    if (! readWav (file, wav, error, (std::size_t) std::floor (maxSeconds * rate)))
        return nullptr;
    return fromWav (wav, error);
}

std::unique_ptr<ImpulseResponse> ImpulseResponse::fromWav (const WavData& wav, std::string& error)
{
    // A cabinet is a mono filter: the first channel is the impulse response, any others are ignored.
    return fromSamples (wav.channel (0), wav.sampleRate, error);
}

std::unique_ptr<ImpulseResponse> ImpulseResponse::fromSamples (std::vector<float> samples, double sampleRate,
                                                               std::string& error)
{
    const double rate = usableRate (sampleRate);
    if (samples.empty())
    {
        error = "That impulse response holds no samples.";
        return nullptr;
    }
    if (rate > maxSampleRate)
    {
        error = rateRefusal (rate);
        return nullptr;
    }
    if ((double) samples.size() / rate > maxSeconds)
    {
        error = lengthRefusal (samples.size(), rate);
        return nullptr;
    }
    if (! std::all_of (samples.begin(), samples.end(), [] (float v) { return std::isfinite (v); }))
    {
        error = "That impulse response holds samples that are not finite numbers.";
        return nullptr;
    }
    error.clear();
    return std::unique_ptr<ImpulseResponse> (new ImpulseResponse (std::move (samples), rate));
}

void ImpulseResponse::reset (double /*sampleRate*/, int /*maxBlockSize*/)
{
    convolver.prepare (taps.data(), length(), outputGain, requestedPartition);
}

void ImpulseResponse::process (const float* in, float* out, int numSamples) noexcept
{
    const neural::ScopedFlushDenormals noDenormals;
    convolver.process (in, out, numSamples);
}

} // namespace neural::ir
