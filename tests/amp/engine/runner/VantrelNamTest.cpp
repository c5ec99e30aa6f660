// The neural amp model runner on rendered buffers: reference renders at the trained rate, the same model in a host
// at another rate, the offset at silence and its tracking for knob captures, quality steps and an allocation-free
// audio path.

#include "amp/engine/runner/VantrelNam.h"

#include "amp/engine/resampling/AntiAliasFir.h"
#include "neural/audio/WavFile.h"
#include "neural/nam/Dsp.h"
#include "neural/nam/ImpulseResponseDsp.h"
#include "neural/nam/ModelBuilder.h"
#include "neural/resample/ResamplingContainer.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace vantrel::test
{
namespace
{
namespace fs = std::filesystem;
using neural::nam::Dsp;

fs::path model(const std::string& name)
{
    return tolvane::test::testdataDir() / "models" / name;
}

std::vector<float> readMono(const fs::path& file)
{
    neural::WavData wav;
    std::string error;
    EXPECT_TRUE(neural::readWav(file, wav, error)) << file << ": " << error;
    return wav.channel(0);
}

std::vector<float> testSignal48k()
{
    return readMono(tolvane::test::testdataDir() / "test_signal_48k.wav");
}

std::vector<float> reference(const std::string& render)
{
    return readMono(tolvane::test::testdataDir() / "renders" / render);
}

double offsetFromMetadata(const std::string& modelName, bool smallest)
{
    std::ifstream stream(tolvane::test::testdataDir() / "metadata.json");
    const auto root = nlohmann::json::parse(stream);
    const auto& entry = root.at("models").at(modelName);
    return (smallest ? entry.at("slim0") : entry).at("offset_at_silence_exact_tanh").get<double>();
}

/** A file's network with the exact tanh of the reference renders; a ".wav" becomes a cabinet network. */
std::unique_ptr<Dsp> network(const std::string& name)
{
    if (fs::path(name).extension() == ".wav")
    {
        std::string error;
        auto ir = neural::nam::ImpulseResponseDsp::fromFile(model(name), error);
        EXPECT_NE(ir, nullptr) << error;
        return ir;
    }
    return neural::nam::loadModel(model(name), {false});
}

/** Plays `input` through `m` in host blocks of `block`. */
std::vector<float> play(Model& m, const std::vector<float>& input, int block)
{
    std::vector<float> out(input.size());
    for (std::size_t pos = 0; pos < input.size(); pos += (std::size_t)block)
        m.process(input.data() + pos, out.data() + pos,
                  (int)std::min<std::size_t>((std::size_t)block, input.size() - pos));
    return out;
}

/** Runs a raw network over `input` at `rate` in blocks of 64, feeding every further input channel the constant
    `knobs[c - 1]`; with knobs, 256 samples of silence settle the network first. */
std::vector<float>
renderRaw(Dsp& dsp, const std::vector<float>& input, double rate, const std::vector<float>& knobs = {})
{
    constexpr int block = 64;
    dsp.reset(rate, block);
    std::vector<std::vector<float>> channels((std::size_t)dsp.numInputChannels(), std::vector<float>(block));
    for (std::size_t c = 1; c < channels.size(); ++c)
        std::fill(channels[c].begin(), channels[c].end(), c - 1 < knobs.size() ? knobs[c - 1] : 0.0f);
    std::vector<std::vector<float>> outs((std::size_t)dsp.numOutputChannels(), std::vector<float>(block));
    std::vector<const float*> in;
    std::vector<float*> out;
    for (auto& c : channels)
        in.push_back(c.data());
    for (auto& o : outs)
        out.push_back(o.data());
    if (!knobs.empty())
        for (int i = 0; i < 256 / block; ++i)
            dsp.process(in.data(), out.data(), block);
    std::vector<float> result(input.size());
    for (std::size_t pos = 0; pos < input.size(); pos += block)
    {
        const int n = (int)std::min<std::size_t>(block, input.size() - pos);
        std::copy_n(input.data() + pos, n, channels[0].data());
        dsp.process(in.data(), out.data(), n);
        std::copy_n(outs[0].data(), n, result.data() + pos);
    }
    return result;
}

float maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b, float addToA = 0.0f)
{
    EXPECT_EQ(a.size(), b.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::fabs(a[i] + addToA - b[i]));
    return worst;
}

/** `x` at `fromRate` as a container hands it to its callback at `toRate`: the stream a host at `toRate` would get
    from a source at `fromRate`. Two signals converted alike carry the same conversion delay. */
std::vector<float> converted(const std::vector<float>& x, double fromRate, double toRate)
{
    neural::resample::ResamplingContainer container(toRate);
    container.reset(fromRate, 64);
    std::vector<float> stream, discard(64);
    auto capture = [&stream](const float* in, float* out, int n)
    {
        stream.insert(stream.end(), in, in + n);
        std::copy_n(in, n, out);
    };
    for (std::size_t pos = 0; pos < x.size(); pos += 64)
        container.process(x.data() + pos, discard.data(), (int)std::min<std::size_t>(64, x.size() - pos), capture);
    return stream;
}

/** `x` at `hostRate` through a resampler to `renderRate` and back with nothing in between: the resampling a
    resampled model adds to whatever its network does, with the same delay. */
std::vector<float> roundTrip(const std::vector<float>& x, double renderRate, double hostRate)
{
    StreamResampler resampler(renderRate);
    resampler.Reset(hostRate, 64);
    std::vector<float> in(x), out(x.size());
    for (std::size_t pos = 0; pos < x.size(); pos += 64)
    {
        float* i[] = {in.data() + pos};
        float* o[] = {out.data() + pos};
        resampler.ProcessBlock(i, o, (int)std::min<std::size_t>(64, x.size() - pos),
                               [](float** ri, float** ro, int n) { std::copy_n(ri[0], n, ro[0]); });
    }
    return out;
}

/** `x` through a linear-phase low-pass (Blackman-windowed sinc, 1023 taps) with its cut-off at `cutoff` Hz of 48 kHz;
    the filter's delay is left in. */
std::vector<float> lowPassed(const std::vector<float>& x, double cutoff)
{
    constexpr int taps = 1023, middle = taps / 2;
    std::vector<double> h(taps);
    double sum = 0.0;
    for (int i = 0; i < taps; ++i)
    {
        const double t = i - middle, fc = cutoff / 48000.0;
        const double sinc = t == 0.0 ? 2.0 * fc : std::sin(2.0 * std::numbers::pi * fc * t) / (std::numbers::pi * t);
        const double w = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (taps - 1)) +
                         0.08 * std::cos(4.0 * std::numbers::pi * i / (taps - 1));
        sum += h[(std::size_t)i] = sinc * w;
    }
    std::vector<float> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        for (int k = 0; k < taps && (std::size_t)k <= n; ++k)
            acc += h[(std::size_t)k] / sum * x[n - (std::size_t)k];
        y[n] = (float)acc;
    }
    return y;
}

/** Error energy of `actual` (plus `offset`) against `expected` relative to the energy of `expected`, in dB, over
    the middle of the signals (away from the conversions' start and end). */
double errorToSignalDb(const std::vector<float>& actual, float offset, const std::vector<float>& expected)
{
    double error = 0.0, signal = 0.0;
    for (std::size_t i = 2048; i + 2048 < std::min(actual.size(), expected.size()); ++i)
    {
        const double d = (double)actual[i] + offset - expected[i];
        error += d * d;
        signal += (double)expected[i] * expected[i];
    }
    return 10.0 * std::log10(error / signal);
}

/** The lag (0 to 63 samples) at which `delayed` correlates best with `original`. */
int bestLag(const std::vector<float>& delayed, const std::vector<float>& original)
{
    int best = 0;
    double bestSum = -std::numeric_limits<double>::infinity();
    for (int lag = 0; lag < 64; ++lag)
    {
        double sum = 0.0;
        for (std::size_t i = 2048; i + 2048 < original.size(); ++i)
            sum += (double)delayed[i + (std::size_t)lag] * original[i];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

// --- A small knob capture made here: a WaveNet taking the audio and two knob channels. ------------------------

nlohmann::json knobCaptureFile()
{
    auto config = nlohmann::json::parse(R"({"in_channels": 3, "layers": [{"input_size": 3, "condition_size": 3,
        "head_size": 1, "channels": 2, "kernel_size": 2, "dilations": [1, 2], "activation": "Tanh",
        "gated": false, "head_bias": true}], "head": null})");
    // rechannel 2*3; per layer conv 2*2*2+2, input mixin 2*3, 1x1 2*2+2; head 2+1; head scale 1
    constexpr int weightCount = 6 + 2 * (10 + 6 + 6) + 3 + 1;
    nlohmann::json weights = nlohmann::json::array();
    std::uint32_t seed = 12345;
    for (int i = 0; i < weightCount; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        weights.push_back(1.4 * ((double)(seed >> 8) / 16777216.0 - 0.5));
    }
    return {{"version", "0.7.0"},
            {"architecture", "WaveNet"},
            {"config", config},
            {"weights", weights},
            {"sample_rate", 48000}};
}

std::vector<KnobSpec> knobCaptureSpecs()
{
    return {{"Gain", 0.0f, 10.0f, 5.0f, ""}, {"Tone", 0.0f, 1.0f, 0.5f, ""}};
}

std::unique_ptr<VantrelNam> knobCapture(bool withProbe)
{
    ModelInfo info;
    info.format = "Parametric NAM";
    info.knobs = knobCaptureSpecs();
    auto m = std::make_unique<VantrelNam>(neural::nam::buildModel(knobCaptureFile(), {false}), std::move(info));
    if (withProbe)
        m->setProbe(neural::nam::buildModel(knobCaptureFile(), {false}));
    return m;
}

/** The knob capture's network output at silence with its knob channels held at the normalised `knobs`. */
float rawSilenceOutput(const std::vector<float>& knobs)
{
    auto dsp = neural::nam::buildModel(knobCaptureFile(), {false});
    return renderRaw(*dsp, std::vector<float>(64, 0.0f), 48000.0, knobs).back();
}

// ---------------------------------------------------------------------------------------------------------------

TEST(VantrelNam, AtTheTrainedRatePlaysTheReferenceRenderLessItsOffsetAndAddsNoLatency)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto input = testSignal48k();
    const auto expected = reference("BossWN-standard.wav");
    VantrelNam m(network("BossWN-standard.nam"), ModelInfo{});
    for (const int block : {64, 37, 512})
    {
        m.reset(48000.0, block);
        EXPECT_FALSE(m.info().resampled);
        EXPECT_EQ(m.latencySamples(), 0);
        EXPECT_NEAR(m.silenceOffset(), offsetFromMetadata("BossWN-standard.nam", false), 1e-6);
        EXPECT_LT(maxAbsDifference(play(m, input, block), expected, m.silenceOffset()), 1e-5f) << "block " << block;
    }
    // Without knobs the same offset is removed for good: once the signal has died away, silence stays silent.
    const auto tail = play(m, std::vector<float>(48000, 0.0f), 512);
    EXPECT_LT(*std::max_element(tail.begin() + 8192, tail.end(),
                                [](float a, float b) { return std::fabs(a) < std::fabs(b); }),
              1e-7f);
}

struct RateCase
{
    const char* file;
    double hostRate;
    int block;
    bool resampled;
    int chunk; // network samples per call
};

TEST(VantrelNam, ResamplesOnlyANetworkWithATrainedRateAwayFromTheHostRate)
{
    TOLVANE_REQUIRE_TESTDATA();
    const RateCase cases[] = {
        {"BossWN-standard.nam", 48000.0, 64, false, 64},
        {"BossWN-standard.nam", 48000.6, 64, false, 64},      // within 1 Hz
        {"BossWN-standard.nam", 44100.0, 64, true, 70 + 8},   // ceil(48000 / 44100 * 64) + 8
        {"BossWN-standard.nam", 96000.0, 128, true, 128 + 8}, // a lower trained rate needs no more than a block
        {"BossWN-feather.nam", 44100.0, 64, false, 64},       // no trained rate: plays at the host's
        {"synthetic_cab_96k_f32.wav", 48000.0, 256, true, 512 + 8},
        {"synthetic_cab_48k_pcm24.wav", 48000.0, 256, false, 256},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.hostRate));
        auto dsp = network(c.file);
        const double trained = dsp->expectedSampleRate();
        VantrelNam m(std::move(dsp), ModelInfo{});
        m.reset(c.hostRate, c.block);
        EXPECT_EQ(m.info().sampleRate, c.hostRate);
        EXPECT_EQ(m.info().resampled, c.resampled);
        EXPECT_EQ(m.latencySamples(), c.resampled ? measuredResamplerLatency(trained, c.hostRate) : 0);
        EXPECT_EQ(m.networkChunkSize(), c.chunk);
        const auto out = play(m, std::vector<float>(4096, 0.1f), c.block);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
    }
}

TEST(VantrelNam, InA44kHostA48kCabinetPlaysItsReferenceRenderResampled)
{
    TOLVANE_REQUIRE_TESTDATA();
    // The player's 44.1 kHz signal is the 48 kHz test signal converted; the expected output is the 48 kHz reference
    // render converted alike and sent through the resampling the model adds (which delays it by the same amount).
    const auto input44 = converted(testSignal48k(), 48000.0, 44100.0);
    const auto expected44 = converted(reference("synthetic_cab_48k_pcm24.host48k.wav"), 48000.0, 44100.0);
    VantrelNam m(network("synthetic_cab_48k_pcm24.wav"), ModelInfo{});
    m.reset(44100.0, 64);
    ASSERT_TRUE(m.info().resampled);
    const int latency = m.latencySamples();
    EXPECT_EQ(latency, measuredResamplerLatency(48000.0, 44100.0));

    const auto out = play(m, input44, 64);
    // The output lags the expected signal by the latency the model reports.
    EXPECT_EQ(bestLag(out, expected44), latency);
    // A linear network commutes with the resampling: what remains is the resampler's own error, measured at about
    // -80 dB of the signal and 3.6e-4 at the peaks (of a 0.5 peak signal).
    const auto expected = roundTrip(expected44, 48000.0, 44100.0);
    EXPECT_LT(errorToSignalDb(out, 0.0f, expected), -70.0);
    EXPECT_LT(maxAbsDifference(out, expected), 1e-3f);

    // The same cabinet played straight at 44.1 kHz would be off by 9 % in frequency: about -10 dB.
    auto wrong = network("synthetic_cab_48k_pcm24.wav");
    wrong->setExpectedSampleRate(-1.0);
    VantrelNam unresampled(std::move(wrong), ModelInfo{});
    unresampled.reset(44100.0, 64);
    EXPECT_GT(errorToSignalDb(play(unresampled, input44, 64), 0.0f, expected44), -20.0);
}

TEST(VantrelNam, InA44kHostA48kAmpPlaysItsTrainedRateRenderResampled)
{
    TOLVANE_REQUIRE_TESTDATA();
    // A distorting network run at 48 kHz makes harmonics above 24 kHz that fold back into its output; folded
    // components do not follow the sub-sample shift a resampler brings, so a resampled run can only match where
    // little folds back. The test signal is therefore limited to 1 kHz first (the harmonics the network makes of it
    // then stay mostly below 24 kHz). The expected output is the network's own render at 48 kHz, which matches the
    // shared reference render to 1e-5 (the test above), converted to 44.1 kHz and sent through the resampling the model
    // adds.
    const auto x48 = lowPassed(testSignal48k(), 1000.0);
    auto raw = network("BossWN-standard.nam");
    const auto expected44 = converted(renderRaw(*raw, x48, 48000.0), 48000.0, 44100.0);
    const auto input44 = converted(x48, 48000.0, 44100.0);

    VantrelNam m(network("BossWN-standard.nam"), ModelInfo{});
    m.reset(44100.0, 64);
    ASSERT_TRUE(m.info().resampled);
    EXPECT_EQ(m.latencySamples(), measuredResamplerLatency(48000.0, 44100.0));
    const auto out = play(m, input44, 64);
    EXPECT_EQ(bestLag(out, expected44), m.latencySamples());
    // Measured: -57 dB of the signal, at worst 0.010 (of a 0.8 peak signal), falling further as the input's band
    // narrows (-65 dB at 500 Hz), as folding would. The same network played at the host's rate lands at -17 dB.
    const auto expected = roundTrip(expected44, 48000.0, 44100.0);
    EXPECT_LT(errorToSignalDb(out, m.silenceOffset(), expected), -50.0);
    EXPECT_LT(maxAbsDifference(out, expected, m.silenceOffset()), 0.02f);

    auto wrong = network("BossWN-standard.nam");
    wrong->setExpectedSampleRate(-1.0);
    VantrelNam unresampled(std::move(wrong), ModelInfo{});
    unresampled.reset(44100.0, 64);
    EXPECT_GT(errorToSignalDb(play(unresampled, input44, 64), unresampled.silenceOffset(), expected44), -25.0);
}

TEST(VantrelNam, OutputGainScalesTheSignalAndItsOffset)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto input = testSignal48k();
    VantrelNam plain(network("wavenet.nam"), ModelInfo{});
    VantrelNam halved(network("wavenet.nam"), ModelInfo{}, 0.5f);
    plain.reset(48000.0, 64);
    halved.reset(48000.0, 64);
    EXPECT_NE(plain.silenceOffset(), 0.0f);
    EXPECT_FLOAT_EQ(halved.silenceOffset(), 0.5f * plain.silenceOffset());
    const auto a = play(plain, input, 64);
    const auto b = play(halved, input, 64);
    for (std::size_t i = 0; i < a.size(); i += 97)
        EXPECT_NEAR(b[i], 0.5f * a[i], 1e-6f) << i;
}

TEST(VantrelNam, KnobCaptureFeedsKnobsAsInputChannelsAndRemovesTheirOffset)
{
    auto m = knobCapture(true);
    EXPECT_TRUE(m->hasProbe());
    m->reset(48000.0, 64);
    // Defaults 5 of 0..10 and 0.5 of 0..1 are the middle: 0 on the -1..1 scale the network sees.
    EXPECT_NEAR(m->silenceOffset(), rawSilenceOutput({0.0f, 0.0f}), 1e-7f);

    // Offline rendering plays the knob targets, without offset removal, like the raw network fed constants.
    m->setKnob(0, 7.5f, false);
    std::vector<float> input(3000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.4f * std::sin(0.03f * (float)i);
    std::vector<float> native(input.size());
    ASSERT_TRUE(m->renderNative(input.data(), native.data(), (int)input.size()));
    auto raw = neural::nam::buildModel(knobCaptureFile(), {false});
    EXPECT_LT(maxAbsDifference(native, renderRaw(*raw, input, 48000.0, {0.5f, 0.0f})), 1e-6f);

    // Reset again, the model plays from the knob where it was left, and silence is silent.
    m->reset(48000.0, 64);
    EXPECT_NEAR(m->silenceOffset(), rawSilenceOutput({0.5f, 0.0f}), 1e-7f);
    const auto quiet = play(*m, std::vector<float>(1024, 0.0f), 64);
    EXPECT_LT(std::fabs(quiet.back()), 1e-7f);
}

/** Plays silence in blocks of 64 until the offset target changes or `limit` samples have passed; returns the
    samples played. */
int samplesUntilTheTargetMoves(VantrelNam& m, int limit)
{
    const float before = m.offsetTarget();
    std::vector<float> in(64, 0.0f), out(64);
    int played = 0;
    while (played < limit && m.offsetTarget() == before)
    {
        m.process(in.data(), out.data(), 64);
        played += 64;
    }
    return played;
}

TEST(VantrelNam, KnobCaptureReMeasuresTheOffsetFiftyMillisecondsAfterTheLastMove)
{
    auto m = knobCapture(true);
    m->reset(48000.0, 64);
    const float atDefaults = rawSilenceOutput({0.0f, 0.0f});
    const float gainUp = rawSilenceOutput({1.0f, 0.0f});
    const float gainDown = rawSilenceOutput({-1.0f, 0.0f});
    ASSERT_GT(std::fabs(gainUp - atDefaults), 1e-3f) << "the fixture's offset must depend on its knobs";
    ASSERT_GT(std::fabs(gainDown - gainUp), 1e-3f);

    // 2400 samples of stillness (50 ms at 48 kHz), then a probe run of 4 (prewarm) + 64 samples, in blocks of 64.
    constexpr int settle = 2400, probeRun = 4 + 64;
    m->setKnob(0, 10.0f, false);
    const int first = samplesUntilTheTargetMoves(*m, 48000);
    EXPECT_GE(first, settle + probeRun);
    EXPECT_LE(first, settle + probeRun + 2 * 64);
    EXPECT_NEAR(m->offsetTarget(), gainUp, 1e-7f);

    // A second move 30 ms after the first restarts the wait, and the first setting is never measured.
    m->setKnob(0, 5.0f, false);
    std::vector<float> in(64, 0.0f), out(64);
    for (int i = 0; i < 22; ++i) // 1408 samples
        m->process(in.data(), out.data(), 64);
    EXPECT_NEAR(m->offsetTarget(), gainUp, 1e-7f);
    m->setKnob(0, 0.0f, false);
    const int second = samplesUntilTheTargetMoves(*m, 48000);
    EXPECT_GE(second, settle + probeRun);
    EXPECT_LE(second, settle + probeRun + 2 * 64);
    EXPECT_NEAR(m->offsetTarget(), gainDown, 1e-7f);

    // The subtracted offset glides there (0.2 s); after 3 s silence is silent again. A model without a probe keeps
    // subtracting the offset it measured at its reset.
    auto fixed = knobCapture(false);
    EXPECT_FALSE(fixed->hasProbe());
    fixed->reset(48000.0, 64);
    fixed->setKnob(0, 0.0f, false);
    const auto tracked = play(*m, std::vector<float>(3 * 48000, 0.0f), 64);
    const auto untracked = play(*fixed, std::vector<float>(3 * 48000, 0.0f), 64);
    EXPECT_LT(std::fabs(tracked.back()), 1e-6f);
    EXPECT_NEAR(untracked.back(), gainDown - atDefaults, 1e-6f);
}

TEST(VantrelNam, AModelWithoutKnobsDropsTheProbe)
{
    TOLVANE_REQUIRE_TESTDATA();
    VantrelNam m(network("wavenet.nam"), ModelInfo{});
    m.setProbe(network("wavenet.nam"));
    EXPECT_FALSE(m.hasProbe());
}

TEST(VantrelNam, QualityPicksTheSubmodelOfASlimmableContainerAtItsBreakpoints)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto input = testSignal48k();
    const auto full = reference("A2.wav");
    const auto smallest = reference("A2.slim0.wav");
    VantrelNam m(network("A2.nam"), ModelInfo{});
    ASSERT_TRUE(m.hasQuality());
    EXPECT_EQ(m.qualityBreakpoints(), std::vector<double>{0.5});
    m.reset(48000.0, 64);

    const std::pair<double, bool> steps[] = {{0.0, true},  {0.5, true},  {0.5000001, false}, {1.0, false},
                                             {-3.0, true}, {7.0, false}, {0.25, true}};
    for (const auto& [quality, small] : steps)
    {
        // The model prepares itself again for the new size: its offset follows the submodel.
        m.setQuality(quality);
        EXPECT_EQ(m.currentQuality(), std::clamp(quality, 0.0, 1.0));
        EXPECT_NEAR(m.silenceOffset(), offsetFromMetadata("A2.nam", small), 1e-6) << quality;
        EXPECT_LT(maxAbsDifference(play(m, input, 64), small ? smallest : full, m.silenceOffset()), 1e-5f) << quality;
    }
}

TEST(VantrelNam, QualityLeavesAnOrdinaryNetworkAlone)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto input = testSignal48k();
    VantrelNam steady(network("wavenet.nam"), ModelInfo{});
    VantrelNam touched(network("wavenet.nam"), ModelInfo{});
    EXPECT_FALSE(touched.hasQuality());
    EXPECT_TRUE(touched.qualityBreakpoints().empty());
    steady.reset(48000.0, 64);
    touched.reset(48000.0, 64);
    const std::vector<float> half(input.begin(), input.begin() + 12000), rest(input.begin() + 12000, input.end());
    auto a = play(steady, half, 64), b = play(touched, half, 64);
    touched.setQuality(0.1);
    EXPECT_EQ(touched.currentQuality(), 1.0);
    const auto a2 = play(steady, rest, 64), b2 = play(touched, rest, 64);
    a.insert(a.end(), a2.begin(), a2.end());
    b.insert(b.end(), b2.begin(), b2.end());
    EXPECT_EQ(a, b); // not even reset: the stream goes on sample for sample
}

TEST(VantrelNam, ProcessAllocatesNothing)
{
    TOLVANE_REQUIRE_TESTDATA();
    VantrelNam resampled(network("BossWN-standard.nam"), ModelInfo{});
    resampled.reset(44100.0, 128);
    auto knobs = knobCapture(true);
    knobs->reset(96000.0, 128); // resampled too, and probing
    std::vector<float> in(128), out(128);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * std::sin(0.05f * (float)i);

    tolvane::test::AllocationGuard guard;
    for (int block = 0; block < 400; ++block)
    {
        if (block % 150 == 0)
            knobs->setKnob(block / 150 % 2, 0.8f * (float)(block / 150), false);
        const int n = block % 3 == 0 ? 128 : 57;
        resampled.process(in.data(), out.data(), n);
        knobs->process(in.data(), out.data(), n);
    }
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(VantrelNam, SilentBeforeResetAndUntouchedByEmptyBlocks)
{
    auto m = knobCapture(true);
    std::vector<float> in(64, 0.5f), out(64, 9.0f);
    m->process(in.data(), out.data(), 64);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));

    m->reset(48000.0, 64);
    std::fill(out.begin(), out.end(), 9.0f);
    m->process(in.data(), out.data(), 0);
    m->process(in.data(), out.data(), -5);
    EXPECT_EQ(out, std::vector<float>(64, 9.0f));

    // In place gives what separate buffers give.
    auto other = knobCapture(true);
    other->reset(48000.0, 64);
    m->process(in.data(), out.data(), 64);
    other->process(in.data(), in.data(), 64);
    EXPECT_EQ(in, out);
}

} // namespace
} // namespace vantrel::test
