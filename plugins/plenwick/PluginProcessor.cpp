#include "plugins/plenwick/PluginProcessor.h"

#include "pedal/state/PedalParams.h"
#include "plugins/plenwick/RoarSample.h"

#include <algorithm>
#include <cmath>

namespace plenwick
{
namespace
{
const juce::Identifier kRoarSample{"roarSample"};
const juce::Identifier kRoarName{"roarName"};
} // namespace

juce::String encodeRoarState(const std::vector<float>& samples)
{
    juce::MemoryBlock pcm(samples.size() * 2);
    auto* bytes = static_cast<juce::uint8*>(pcm.getData());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const float v = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        const auto s = static_cast<int>(std::clamp(std::lround(v * 32767.0f), -32767L, 32767L));
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
        bytes[2 * i] = static_cast<juce::uint8>(u & 0xff);
        bytes[2 * i + 1] = static_cast<juce::uint8>(u >> 8);
    }
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zlib(packed, 9); // window bits 0: the zlib wrapping
        zlib.write(pcm.getData(), pcm.getSize());
        zlib.flush();
    }
    return packed.getMemoryBlock().toBase64Encoding();
}

std::optional<std::vector<float>> decodeRoarState(const juce::String& text)
{
    // JUCE's reader sizes its block by the count before the dot: a count the characters cannot hold is refused
    // here, so a hostile state cannot ask for gigabytes.
    const int dot = text.indexOfChar('.');
    if (dot <= 0 || dot > 9 || !text.substring(0, dot).containsOnly("0123456789"))
        return std::nullopt;
    const auto claimed = text.substring(0, dot).getLargeIntValue();
    const auto characters = static_cast<juce::int64>(text.length() - dot - 1);
    if (claimed > characters * 3 / 4 + 3)
        return std::nullopt;
    juce::MemoryBlock packed;
    if (!packed.fromBase64Encoding(text))
        return std::nullopt;

    juce::GZIPDecompressorInputStream zlib(new juce::MemoryInputStream(packed, false), true,
                                           juce::GZIPDecompressorInputStream::zlibFormat);
    std::vector<juce::uint8> pcm(static_cast<size_t>(kRoarStateBytes));
    int got = 0;
    while (got < kRoarStateBytes)
    {
        const int n = zlib.read(pcm.data() + got, kRoarStateBytes - got);
        if (n <= 0)
            break;
        got += n;
    }
    std::vector<float> samples(static_cast<size_t>(got / 2));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto u = static_cast<std::uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        samples[i] = static_cast<float>(static_cast<std::int16_t>(u)) / 32767.0f;
    }
    return samples;
}

PlenwickAudioProcessor::PlenwickAudioProcessor()
    : PedalShell({"Plenwick", TOLVANE_PEDAL_VERSION, kParams, tolvane::pedal::makePrograms(kParams, kFactoryPresets),
                  tolvane::pedal::BypassMode::engine, 8.0})
{
    bank->fill(mutableEngine().views);
}

PlenwickAudioProcessor::~PlenwickAudioProcessor() = default;

// ---------------------------------------------------------------------------------------------------------------
// The roar sample (message thread)

void PlenwickAudioProcessor::adoptRoarBuffer(const float* samples,
                                             int numSamples,
                                             double sampleRate,
                                             const juce::String& name)
{
    auto made = tolvane::plenwick::makeRoarSample(samples, numSamples, sampleRate);
    if (made.size() < 9)
    {
        clearRoarSample();
        return;
    }
    const int filled = 1 - activeRoar;
    roarBuffers[static_cast<size_t>(filled)] = std::move(made);
    swapRoar(filled, name);
    roarState = encodeRoarState(roarBuffers[static_cast<size_t>(filled)]);
}

void PlenwickAudioProcessor::clearRoarSample()
{
    suspendProcessing(true);
    mutableEngine().views.roar = {nullptr, 0, static_cast<float>(tolvane::plenwick::kRoarRate)};
    mutableEngine().restartRoar();
    activeRoar = 0;
    suspendProcessing(false);
    // Freed only once the engine no longer reads them.
    roarBuffers = {};
    roarLabel = {};
    roarState = {};
}

void PlenwickAudioProcessor::swapRoar(int active, const juce::String& name)
{
    const auto& buffer = roarBuffers[static_cast<size_t>(active)];
    suspendProcessing(true);
    activeRoar = active;
    mutableEngine().views.roar = {buffer.data(), static_cast<int>(buffer.size()),
                                  static_cast<float>(tolvane::plenwick::kRoarRate)};
    mutableEngine().restartRoar();
    suspendProcessing(false);
    roarLabel = name;
}

tolvane::pedal::StateHooks PlenwickAudioProcessor::stateHooks()
{
    tolvane::pedal::StateHooks hooks;
    hooks.decorate = [this](juce::XmlElement& root)
    {
        // The tree may still carry what a restored state held: only the sample held now is written.
        root.removeAttribute(kRoarSample);
        root.removeAttribute(kRoarName);
        if (hasRoarSample() && roarState.isNotEmpty())
        {
            root.setAttribute(kRoarSample, roarState);
            root.setAttribute(kRoarName, roarLabel);
        }
    };
    hooks.afterReplace = [this](const juce::XmlElement& root) { restoreRoar(root); };
    return hooks;
}

void PlenwickAudioProcessor::restoreRoar(const juce::XmlElement& root)
{
    apvts.state.removeProperty(kRoarSample, nullptr);
    apvts.state.removeProperty(kRoarName, nullptr);
    const auto text = root.getStringAttribute(kRoarSample);
    const auto name = root.getStringAttribute(kRoarName);
    const auto samples = text.isEmpty() ? std::nullopt : decodeRoarState(text);
    if (!samples.has_value() || samples->size() <= 8)
    {
        clearRoarSample();
        return;
    }
    adoptRoarBuffer(samples->data(), static_cast<int>(samples->size()), tolvane::plenwick::kRoarRate, name);
}

// ---------------------------------------------------------------------------------------------------------------
// The block (audio thread)

void PlenwickAudioProcessor::readParams(tolvane::plenwick::PlenwickEngine::Params& p) noexcept
{
    p.adulation = blockValue(Param::adulation);
    p.heckle = blockValue(Param::heckle);
    p.encore = blockValue(Param::encore);
    p.feedback = blockValue(Param::feedback);
    p.enabled = blockValue(Param::bypass) <= 0.5f;
}

} // namespace plenwick
