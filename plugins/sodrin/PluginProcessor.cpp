#include "plugins/sodrin/PluginProcessor.h"

#include "dsp/Engine.h"
#include "pedal/state/PedalParams.h"
#include "pedal/processor/UserAudioFile.h"

#include "neural/audio/ResponseBounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sodrin
{
namespace
{
/** The convolver drops leading and trailing samples quieter than −80 dB; we do the same first, so we know
    the length the installed response will have. */
const float kTrimThreshold = juce::Decibels::decibelsToGain(-80.0f);

/** The first and one-past-last sample index that any channel holds at or above the trim threshold; begin ==
    end when none does. */
std::pair<int, int> audibleRange(const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    int begin = n;
    int end = 0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* data = buffer.getReadPointer(channel);
        for (int i = 0; i < n; ++i)
            if (std::abs(data[i]) >= kTrimThreshold)
            {
                begin = std::min(begin, i);
                break;
            }
        for (int i = n; i > 0; --i)
            if (std::abs(data[i - 1]) >= kTrimThreshold)
            {
                end = std::max(end, i);
                break;
            }
    }
    return begin < end ? std::pair{begin, end} : std::pair{0, 0};
}

/** `buffer` at `from` Hz read again at `to` Hz by JUCE's resampling source, `length / (from / to)` samples long
    (rounded, at least one). Takes the decoded samples over: the source reads them in place, with no copy. */
juce::AudioBuffer<float> resampled(juce::AudioBuffer<float> buffer, double from, double to)
{
    const double ratio = from / to;
    juce::MemoryAudioSource memory(buffer, false);
    juce::ResamplingAudioSource resampler(&memory, false, buffer.getNumChannels());
    const int length = juce::roundToInt(std::max(1.0, buffer.getNumSamples() / ratio));
    resampler.setResamplingRatio(ratio);
    resampler.prepareToPlay(length, from);
    juce::AudioBuffer<float> result(buffer.getNumChannels(), length);
    resampler.getNextAudioBlock({&result, 0, length});
    return result;
}

/** The gain that brings the louder channel's energy (its sum of squares, added in order in single precision) to
    0.125²; 1 for a response with almost none. */
float normalisation(const juce::AudioBuffer<float>& buffer)
{
    float loudest = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* data = buffer.getReadPointer(channel);
        float energy = 0.0f;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            energy += data[i] * data[i];
        loudest = std::max(loudest, energy);
    }
    return loudest < 1e-8f ? 1.0f : 0.125f / std::sqrt(loudest);
}
} // namespace

SodrinAudioProcessor::SodrinAudioProcessor()
    : PedalShell({"Sodrin", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kPrograms),
                 tolvane::pedal::BypassMode::dryCopy})
{
}

SodrinAudioProcessor::~SodrinAudioProcessor() = default;

juce::String SodrinAudioProcessor::currentIrPath() const
{
    const std::lock_guard<std::mutex> lock(irPathLock);
    return irPath;
}

tolvane::pedal::StateHooks SodrinAudioProcessor::stateHooks()
{
    return sodrin::stateHooks([this] { return currentIrPath(); },
                              [this](const juce::String& path)
                              {
                                  {
                                      const std::lock_guard<std::mutex> lock(irPathLock);
                                      irPath = path;
                                  }
                                  reloadIRForCurrentSpec();
                              });
}

// ---------------------------------------------------------------------------------------------------------------
// Preparing

void SodrinAudioProcessor::prepared(double sampleRate, int maxBlock)
{
    const int outs = std::max(1, getTotalNumOutputChannels());
    preparedRate = tolvane::dsp::usableRate(sampleRate);
    preparedBlock = std::max(1, maxBlock);
    preparedChannels = std::min(2, outs);
    convolution.prepare(static_cast<int>(0.05 * preparedRate), preparedBlock);
    irShadowBuffer.setSize(preparedChannels, preparedBlock);
    irShadowBuffer.clear();

    // No block runs now: the response made for this rate is taken at once, without a fade from the last one.
    reloadIRForCurrentSpec();
    convolution.installOffered();
}

// ---------------------------------------------------------------------------------------------------------------
// The user impulse response (message thread)

SodrinAudioProcessor::DecodedIR SodrinAudioProcessor::decode(const juce::File& file)
{
    DecodedIR result;
    const auto opened =
        tolvane::pedal::openUserAudioFile(file, {neural::kLowestResponseRate, neural::kHighestResponseRate});
    if (opened.reader == nullptr)
    {
        result.missing = opened.missing;
        result.problem = opened.problem;
        return result;
    }
    const auto& reader = opened.reader;
    // Judged from the header before a sample is read: the cap in seconds only bounds memory at a sane rate.
    const auto stated = opened.header.frames;
    switch (neural::checkResponseHeader(opened.header.sampleRate, stated, kIrMaxSeconds))
    {
    case neural::ResponseHeaderCheck::accepted:
        break;
    case neural::ResponseHeaderCheck::empty:
        result.problem = "That file holds no sound.";
        return result;
    case neural::ResponseHeaderCheck::rateOutOfRange:
        result.problem = "That file's sample rate is outside 8 to 768 kHz.";
        return result;
    case neural::ResponseHeaderCheck::tooLong:
        result.problem = "That file is longer than 10 seconds.";
        return result;
    }

    const int channels = static_cast<int>(std::min<unsigned int>(2, reader->numChannels));
    // At most 10 seconds at 768 kHz after the check above: the count fits an int.
    const int length = static_cast<int>(
        std::min<std::uint64_t>(stated, neural::responseFrameCap(opened.header.sampleRate, kIrMaxSeconds)));
    juce::AudioBuffer<float> buffer(channels, length);
    if (!reader->read(buffer.getArrayOfWritePointers(), channels, 0, length))
    {
        result.problem = "That file could not be read as audio.";
        return result;
    }
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* data = buffer.getReadPointer(channel);
        if (!std::all_of(data, data + length, [](float s) { return std::isfinite(s); }))
        {
            result.problem = "That file holds broken samples.";
            return result;
        }
    }

    const auto [begin, end] = audibleRange(buffer);
    if (begin == end)
    {
        result.problem = "That file holds no sound.";
        return result;
    }
    result.buffer.setSize(channels, end - begin);
    for (int channel = 0; channel < channels; ++channel)
        result.buffer.copyFrom(channel, 0, buffer, channel, begin, end - begin);
    result.sampleRate = opened.header.sampleRate;
    return result;
}

void SodrinAudioProcessor::install(DecodedIR&& decoded)
{
    if (preparedRate <= 0.0)
    {
        irLoaded.store(true);
        return;
    }
    juce::AudioBuffer<float> response = decoded.sampleRate != preparedRate
                                            ? resampled(std::move(decoded.buffer), decoded.sampleRate, preparedRate)
                                            : std::move(decoded.buffer);
    convolution.offer(std::make_unique<neural::ir::ChannelResponse>(response.getArrayOfReadPointers(),
                                                                    response.getNumChannels(), response.getNumSamples(),
                                                                    normalisation(response), preparedChannels));
    // Only now: a block that saw the flag before the offer would play what the convolver held (at first nothing,
    // the raw amp) while the response was being made.
    irLoaded.store(true);
}

void SodrinAudioProcessor::reloadIRForCurrentSpec()
{
    const juce::String path = currentIrPath();
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
    {
        irLoaded.store(false);
        irProblem = {};
        return;
    }

    DecodedIR decoded = decode(juce::File(path));
    if (decoded.problem.isNotEmpty())
    {
        // A file that is gone falls back quietly; one that is there but unusable says why.
        irLoaded.store(false);
        irProblem = decoded.missing ? juce::String() : decoded.problem;
        return;
    }
    irProblem = {};
    install(std::move(decoded));
}

juce::String SodrinAudioProcessor::tryLoadIR(const juce::File& file)
{
    DecodedIR decoded = decode(file);
    if (decoded.problem.isNotEmpty())
        return decoded.problem;
    {
        const std::lock_guard<std::mutex> lock(irPathLock);
        irPath = file.getFullPathName();
    }
    irProblem = {};
    install(std::move(decoded));
    return {};
}

// ---------------------------------------------------------------------------------------------------------------
// The block (audio thread)

void SodrinAudioProcessor::readParams(SodrinEngine::Params& p) noexcept
{
    p.drive = blockValue(Param::drive);
    p.low = blockValue(Param::low);
    p.mid = blockValue(Param::mid);
    p.high = blockValue(Param::high);
    p.weight = blockValue(Param::weight);
    p.presence = blockValue(Param::presence);
    p.depth = blockValue(Param::depth);
    p.mix = blockValue(Param::mix);
    p.mode = blockIndex(Param::mode);
    p.gate = blockIndex(Param::gate);
    p.dbl = getTotalNumOutputChannels() < 2 ? 0 : blockIndex(Param::dbl);
    p.dblmode = blockIndex(Param::dblmode);

    // A newly handed response is held back, and the built-in cabinet heard, until the convolver has faded over to it.
    const int cabIndex = blockIndex(Param::cab);
    irActive = false;
    irShadow = false;
    if (cabIndex == 3)
    {
        if (irLoaded.load(std::memory_order_acquire))
        {
            irShadow = convolution.update();
            irActive = !irShadow;
        }
        p.cab = irActive ? 0 : 2;
    }
    else
        p.cab = std::clamp(cabIndex, 0, 2);
}

void SodrinAudioProcessor::afterRender(juce::AudioBuffer<float>& buffer, int channels, int start, int n) noexcept
{
    const int convolved = std::min({channels, buffer.getNumChannels(), preparedChannels});
    if (n < 1 || convolved < 1)
        return;

    if (irActive)
    {
        float* io[2]{buffer.getWritePointer(0, start), convolved > 1 ? buffer.getWritePointer(1, start) : nullptr};
        convolution.process(io, convolved, n);
        for (int channel = 0; channel < channels; ++channel)
            buffer.applyGain(channel, start, n, kIrMakeUp);
        return;
    }
    if (!irShadow)
        return;

    // Unheard: the convolver runs on a copy so that it takes up the new response and fades over to it.
    float* io[2]{};
    for (int channel = 0; channel < convolved; ++channel)
    {
        irShadowBuffer.copyFrom(channel, 0, buffer, channel, start, n);
        io[channel] = irShadowBuffer.getWritePointer(channel);
    }
    convolution.process(io, convolved, n);
}

} // namespace sodrin
