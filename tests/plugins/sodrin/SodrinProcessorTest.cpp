// Sodrin's processor on rendered buffers: the block's parameter rules, the built-in and the user cabinet, the
// loading of impulse responses (decoded ourselves, so failures are known) and the audio thread's allocations.
#include "plugins/sodrin/PluginProcessor.h"
#include "tests/plugins/sodrin/EngineSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/FileTraps.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/TestData.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace
{
using sodrin::SodrinAudioProcessor;
using Set = juce::AudioChannelSet;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

void setParam(SodrinAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

/** A processor with the given buses, prepared as the wrapper does. */
std::unique_ptr<SodrinAudioProcessor>
makeProcessor(const Set& out = Set::stereo(), int block = kBlock, const Set& in = Set::stereo())
{
    auto p = std::make_unique<SodrinAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    EXPECT_TRUE(p->setBusesLayout(layout));
    p->setRateAndBufferSizeDetails(kRate, block);
    p->prepareToPlay(kRate, block);
    return p;
}

/** Guitar-like plucks: decaying noise bursts every 150 ms. */
std::vector<float> plucks(std::size_t n)
{
    std::vector<float> out = tolvane::test::noise(n, 0.5f, 77);
    for (std::size_t i = 0; i < n; ++i)
        out[i] *= float(std::exp(-double(i % 7200) / 2400.0));
    return out;
}

/** Runs `in` (both channels) through the processor in host blocks of `block`; returns the outputs. */
tolvane::test::Stereo run(SodrinAudioProcessor& p,
                          const std::vector<float>& in,
                          int block = kBlock,
                          std::function<void(std::size_t)> betweenBlocks = {})
{
    const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    tolvane::test::Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < in.size(); start += std::size_t(block))
    {
        if (betweenBlocks)
            betweenBlocks(start);
        const int n = int(std::min<std::size_t>(std::size_t(block), in.size() - start));
        buffer.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom(c, 0, in.data() + start, n);
        p.processBlock(buffer, midi);
        std::copy_n(buffer.getReadPointer(0), n, out.left.begin() + long(start));
        std::copy_n(buffer.getReadPointer(std::min(1, channels - 1)), n, out.right.begin() + long(start));
    }
    return out;
}

/** Writes a WAV file of 24-bit samples. */
juce::File writeWav(const juce::String& name, const std::vector<std::vector<float>>& channels, double rate = kRate)
{
    const juce::File file(juce::String(tolvane::test::temporaryFolder().string()) + "/" + name);
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, unsigned(channels.size()), 24, {}, 0));
    EXPECT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(int(channels.size()), int(channels[0].size()));
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom(c, 0, channels[std::size_t(c)].data(), buffer.getNumSamples());
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    return file;
}

std::vector<float> delta(std::size_t length, std::size_t at, float value)
{
    std::vector<float> out(length, 0.0f);
    out[at] = value;
    return out;
}

void setIrPath(SodrinAudioProcessor& p, const juce::String& path)
{
    {
        const std::lock_guard<std::mutex> lock(p.irPathLock);
        p.irPath = path;
    }
    p.reloadIRForCurrentSpec();
}

double maxAbs(const std::vector<float>& x, std::size_t from = 0)
{
    double m = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        m = std::max(m, double(std::abs(x[i])));
    return m;
}

TEST(SodrinProcessor, BlockParametersFollowTheCabinetAndOutputRules)
{
    const juce::File ir = writeWav("rules.wav", {delta(64, 0, 0.9f)});
    struct Case
    {
        Set out;
        int cab, dbl;
        bool withIr;
        int engineCab, engineDbl;
    };
    const Case cases[]{
        {Set::stereo(), 3, 2, true, 0, 2}, {Set::stereo(), 3, 1, false, 2, 1}, {Set::mono(), 3, 2, true, 0, 0},
        {Set::mono(), 1, 1, false, 1, 0},  {Set::stereo(), 0, 0, true, 0, 0},  {Set::stereo(), 2, 2, true, 2, 2},
    };
    for (const Case& c : cases)
    {
        auto p = std::make_unique<SodrinAudioProcessor>();
        if (c.withIr)
            setIrPath(*p, ir.getFullPathName());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.out); // a mono output takes a mono input
        layout.outputBuses.add(c.out);
        ASSERT_TRUE(p->setBusesLayout(layout));
        p->setRateAndBufferSizeDetails(kRate, kBlock);
        p->prepareToPlay(kRate, kBlock);
        setParam(*p, "cab", float(c.cab));
        setParam(*p, "dbl", float(c.dbl));
        setParam(*p, "mode", 3.0f);
        run(*p, plucks(256));
        EXPECT_EQ(p->engine().params.cab, c.engineCab) << "cab " << c.cab << (c.withIr ? " with IR" : "");
        EXPECT_EQ(p->engine().params.dbl, c.engineDbl) << c.out.getDescription();
        EXPECT_EQ(p->engine().params.mode, 3);
        EXPECT_EQ(p->userCabinetHeard(), c.cab == 3 && c.withIr);
    }
}

TEST(SodrinProcessor, IrWithoutAFileIsBritAndOffRemovesEveryCabinet)
{
    const std::vector<float> in = plucks(24000);

    auto brit = makeProcessor();
    setParam(*brit, "cab", 2.0f);
    auto irWithoutFile = makeProcessor();
    setParam(*irWithoutFile, "cab", 3.0f);
    const auto a = run(*brit, in);
    const auto b = run(*irWithoutFile, in);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_FALSE(irWithoutFile->irLoaded.load());

    // "Off" with a response loaded: exactly the bare engine without a cabinet.
    auto off = std::make_unique<SodrinAudioProcessor>();
    setIrPath(*off, writeWav("off.wav", {delta(16, 0, 0.5f)}).getFullPathName());
    off->setRateAndBufferSizeDetails(kRate, kBlock);
    off->prepareToPlay(kRate, kBlock);
    setParam(*off, "cab", 0.0f);
    const auto c = run(*off, in);

    sodrin::SodrinEngine engine; // prepared as the processor's: with the defaults, then the block's record
    engine.prepare(kRate, 64);
    engine.params.cab = 0;
    const auto bare = tolvane::test::render(engine, in, in, kBlock);
    EXPECT_EQ(c.left, bare.left);
    EXPECT_EQ(c.right, bare.right);
}

TEST(SodrinProcessor, DeltaResponseGivesTheBareAmpAtTheConvolversLevelTimesTheMakeUp)
{
    const std::vector<float> in = plucks(24000);
    auto reference = makeProcessor();
    setParam(*reference, "cab", 0.0f);
    const auto raw = run(*reference, in);

    // Mono and stereo responses: JUCE scales the larger channel's energy to 0.125²; the stereo one's right
    // channel is half as loud and 5 samples late.
    for (const bool stereo : {false, true})
    {
        std::vector<std::vector<float>> channels{delta(32, 0, 0.8f)};
        if (stereo)
            channels.push_back(delta(32, 5, 0.4f));
        auto p = std::make_unique<SodrinAudioProcessor>();
        setIrPath(*p, writeWav(stereo ? "delta2.wav" : "delta1.wav", channels).getFullPathName());
        p->setRateAndBufferSizeDetails(kRate, kBlock);
        p->prepareToPlay(kRate, kBlock);
        setParam(*p, "cab", 3.0f);
        const auto out = run(*p, in);
        ASSERT_TRUE(p->irLoaded.load());
        ASSERT_TRUE(p->userCabinetHeard());

        const double gain = 1.995 * 0.125;
        const double tolerance = 1e-5 * maxAbs(raw.left);
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_NEAR(out.left[i], gain * raw.left[i], tolerance) << i;
            const double right = stereo ? (i < 5 ? 0.0 : 0.5 * raw.right[i - 5]) : raw.right[i];
            ASSERT_NEAR(out.right[i], gain * right, tolerance) << i << (stereo ? " stereo" : " mono");
        }
    }
}

// With the mix at 0 the engine hands the convolver its input 23 samples late, so an impulse in reads the response
// back out: a response recorded at another rate is resampled to the session's length, its louder channel keeps
// the energy of 0.125² (times the make-up), the quieter one its share, and nothing is delayed beyond the dry path.
TEST(SodrinProcessor, AResponseAtAnotherRateIsResampledAndKeepsItsLevelWithoutLatency)
{
    struct Case
    {
        double rate;
        bool stereo;
    };
    for (const Case c : {Case{96000.0, true}, Case{44100.0, false}, Case{kRate, true}})
    {
        SCOPED_TRACE(c.rate);
        constexpr std::size_t kLength = 4000;
        std::vector<std::vector<float>> channels{tolvane::test::noise(kLength, 0.5f, 31)};
        if (c.stereo)
            channels.push_back(tolvane::test::noise(kLength, 0.25f, 32));
        for (auto& channel : channels)
            for (std::size_t i = 0; i < kLength; ++i)
                channel[i] *= float(std::exp(-double(i) / 800.0));
        auto p = std::make_unique<SodrinAudioProcessor>();
        setIrPath(*p, writeWav("rate.wav", channels, c.rate).getFullPathName());
        p->setRateAndBufferSizeDetails(kRate, kBlock);
        p->prepareToPlay(kRate, kBlock);
        setParam(*p, "cab", 3.0f);
        setParam(*p, "mix", 0.0f);
        const auto out = run(*p, delta(std::size_t(kRate * 0.2), 0, 1.0f));
        ASSERT_TRUE(p->userCabinetHeard());

        constexpr std::size_t kDry = 23;
        const auto energy = [](const std::vector<float>& x)
        {
            double e = 0.0;
            for (const float s : x)
                e += double(s) * s;
            return e / (1.995 * 1.995);
        };
        const auto lastSound = [](const std::vector<float>& x)
        {
            std::size_t last = 0;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (std::abs(x[i]) > 1e-6f)
                    last = i;
            return last;
        };
        EXPECT_EQ(maxAbs(std::vector<float>(out.left.begin(), out.left.begin() + kDry)), 0.0);
        EXPECT_GT(std::abs(out.left[kDry]), 0.0f);
        const double expectedLength = double(kLength) * kRate / c.rate;
        EXPECT_NEAR(double(lastSound(out.left) - kDry), expectedLength, 0.01 * expectedLength);
        EXPECT_NEAR(energy(out.left), 0.125 * 0.125, 1e-4 * 0.125 * 0.125);
        EXPECT_NEAR(energy(out.right) / energy(out.left), c.stereo ? 0.25 : 1.0, 0.03);
    }
}

/** Renders until the processor hears the user cabinet (the loader thread installs it in the background). */
bool waitUntilHeard(SodrinAudioProcessor& p, const std::vector<float>& block)
{
    for (int i = 0; i < 3000 && !p.userCabinetHeard(); ++i)
    {
        run(p, block);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return p.userCabinetHeard();
}

TEST(SodrinProcessor, ALoadWhilePlayingHoldsTheBuiltInCabinetUntilTheResponseIsIn)
{
    // A dark response: a 2 kHz one-pole decay. The raw amp's fizz above 6 kHz must not pass while it loads.
    // Unheld, the convolver plays what it held before the load: on a first load JUCE's unnormalised unit
    // impulse, so the raw amp comes through at 1.995 times (+6 dB) for the 50 ms or more until the response is
    // in, carrying more treble than Brit 4x12 does over the whole 100 ms (measured: 1.6 times its energy). Held,
    // the output is Brit 4x12 until the dark response takes over.
    std::vector<float> dark(2048);
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = 0.2f * float(std::exp(-double(i) * 2.0 * std::numbers::pi * 2000.0 / kRate));
    const juce::File ir = writeWav("dark.wav", {dark});

    const std::vector<float> in = plucks(std::size_t(0.1 * kRate) + 4800);
    auto brit = makeProcessor();
    setParam(*brit, "cab", 2.0f);
    const auto britOut = run(*brit, in);

    auto p = makeProcessor();
    setParam(*p, "cab", 3.0f);
    run(*p, std::vector<float>(4800, 0.0f)); // playing, no response yet: Brit 4x12
    ASSERT_EQ(p->tryLoadIR(ir), juce::String());
    const auto out = run(*p, std::vector<float>(in.begin() + 4800, in.end()), kBlock,
                         [](std::size_t) { std::this_thread::sleep_for(std::chrono::microseconds(300)); });

    // Energy above 6 kHz of the first 100 ms after the load, against Brit 4x12 over the same input.
    const auto highEnergy = [](const std::vector<float>& x)
    {
        double e = 0.0, hp = 0.0, previous = 0.0;
        for (const float s : x)
        {
            hp = 0.45 * (hp + s - previous); // a steep enough first-order high-pass near 6 kHz for a ratio
            previous = s;
            e += hp * hp;
        }
        return e;
    };
    const std::vector<float> britPart(britOut.left.begin() + 4800, britOut.left.end());
    EXPECT_LT(highEnergy(out.left), 1.02 * highEnergy(britPart)) << "no uncabinetted burst after a load";
    EXPECT_TRUE(waitUntilHeard(*p, std::vector<float>(kBlock, 0.0f)));
}

TEST(SodrinProcessor, BrokenOrMissingFilesLeaveTheResponseUnloadedAndSayWhy)
{
    const juce::File folder(juce::String(tolvane::test::temporaryFolder().string()));
    const juce::File text = folder.getChildFile("notes.wav");
    text.replaceWithText("this is not audio\n");
    const juce::File silent = writeWav("silent.wav", {std::vector<float>(256, 0.0f)});
    const juce::File good = writeWav("good.wav", {delta(64, 0, 0.7f)});
    const juce::File removed = writeWav("removed.wav", {delta(64, 0, 0.7f)});
    ASSERT_TRUE(removed.deleteFile());

    struct Case
    {
        juce::File file;
        bool problem;
    };
    for (const Case& c : {Case{text, true}, Case{silent, true}, Case{removed, false}, Case{folder, false}})
    {
        auto p = makeProcessor();
        setIrPath(*p, c.file.getFullPathName());
        EXPECT_FALSE(p->irLoaded.load()) << c.file.getFileName();
        EXPECT_EQ(p->irProblem.isNotEmpty(), c.problem) << c.file.getFileName() << ": " << p->irProblem;
        EXPECT_EQ(p->currentIrPath(), c.file.getFullPathName()) << "the path is kept for the state";

        // Through the chooser nothing changes: the previous response and path stay.
        ASSERT_EQ(p->tryLoadIR(good), juce::String());
        EXPECT_TRUE(p->irLoaded.load());
        EXPECT_NE(p->tryLoadIR(c.file), juce::String()) << c.file.getFileName();
        EXPECT_TRUE(p->irLoaded.load());
        EXPECT_EQ(p->currentIrPath(), good.getFullPathName());
    }

    // A state naming a file that is gone: "IR" plays Brit 4x12, and the state still names it.
    auto source = makeProcessor();
    setIrPath(*source, removed.getFullPathName());
    juce::MemoryBlock state;
    source->getStateInformation(state);
    auto restored = makeProcessor();
    restored->setStateInformation(state.getData(), int(state.getSize()));
    EXPECT_FALSE(restored->irLoaded.load());
    EXPECT_EQ(restored->currentIrPath(), removed.getFullPathName());

    // And one naming a file that is there loads it.
    setIrPath(*source, good.getFullPathName());
    source->getStateInformation(state);
    restored->setStateInformation(state.getData(), int(state.getSize()));
    EXPECT_TRUE(restored->irLoaded.load());
}

// Frames larger than JUCE's readers take at a time made them loop for ever: such a file is refused from its header,
// whether a saved state names it or the chooser hands it in, and "IR" stays on the built-in cabinet.
TEST(SodrinProcessor, FilesWhoseFramesOutgrowTheReadersAreRefusedFromStateAndChooser)
{
    const auto folder = tolvane::test::temporaryFolder() / "huge frames";
    std::filesystem::create_directories(folder);
    const auto files = tolvane::test::writeHugeFrameFiles(folder);
    const juce::String why[] = {
        "That file has 3000 channels; files of 1 to 64 channels are read.",
        "That file has 2000 channels; files of 1 to 64 channels are read.",
        "That file's samples are 1024-bit; 8, 16, 24 and 32-bit files (float only as 32) are read."};
    const juce::File good = writeWav("held.wav", {delta(64, 0, 0.7f)});
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        const juce::File file(juce::String(files[i].string()));
        SCOPED_TRACE(file.getFileName());
        auto source = makeProcessor();
        setIrPath(*source, file.getFullPathName());
        juce::MemoryBlock state;
        source->getStateInformation(state);
        auto restored = makeProcessor();
        restored->setStateInformation(state.getData(), int(state.getSize()));
        EXPECT_FALSE(restored->irLoaded.load());
        EXPECT_EQ(restored->irProblem, why[i]);
        EXPECT_EQ(restored->currentIrPath(), file.getFullPathName());

        ASSERT_EQ(restored->tryLoadIR(good), juce::String());
        EXPECT_EQ(restored->tryLoadIR(file), why[i]);
        EXPECT_TRUE(restored->irLoaded.load());
        EXPECT_EQ(restored->currentIrPath(), good.getFullPathName());
    }
}

// An impulse response is judged from its header before a sample is read: a rate outside 8 to 768 kHz or more
// than 10 seconds is refused at the cost of the header (the lying headers kept for the fuzzers among them, and
// sparse files standing for a 300-second recording and a 2 GiB file); what the file really holds never matters.
TEST(SodrinProcessor, AnImpulseResponseIsJudgedFromItsHeaderWithLittleMemory)
{
    const auto folder = tolvane::test::temporaryFolder();
    struct Case
    {
        std::string name;
        std::string header;
        std::uint64_t fileBytes;
        juce::String problem;
    };
    const juce::String rate = "That file's sample rate is outside 8 to 768 kHz.";
    const juce::String tooLong = "That file is longer than 10 seconds.";
    std::vector<Case> cases = {
        {"300s.wav", tolvane::test::wavHeader(3, 2, 48000, 32, 300u * 48000u * 8u), 44 + 300ull * 48000 * 8, tooLong},
        {"2gib.wav", tolvane::test::wavHeader(3, 2, 48000, 32, 0xFFFFFFF0u), std::uint64_t(2) << 30, tooLong},
        {"400mhz.wav", tolvane::test::wavHeader(1, 1, 400000000, 16, 0x7FFFFFFEu), 108, rate},
        {"2ghz.wav", tolvane::test::wavHeader(1, 1, 2000000000, 8, 0x80000000u), 108, rate},
        {"4khz.wav", tolvane::test::wavHeader(1, 1, 4000, 16, 64), 108, rate},
    };
    for (const auto& entry : std::filesystem::directory_iterator(tolvane::test::fixturesDir() / "fuzz" / "wav"))
        if (entry.path().filename().string().rfind("lying-header", 0) == 0)
        {
            std::string name = entry.path().filename().string();
            name += ".wav";
            cases.push_back({name, {}, 0, {}});
        }

    auto p = makeProcessor();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder / c.name;
        if (c.header.empty())
            std::filesystem::copy_file(
                tolvane::test::fixturesDir() / "fuzz" / "wav" / c.name.substr(0, c.name.size() - 4), file);
        else
        {
            std::ofstream(file, std::ios::binary) << c.header;
            std::filesystem::resize_file(file, c.fileBytes);
        }
        const tolvane::test::PeakMemory peak;
        const juce::String problem = p->tryLoadIR(juce::File(file.string()));
        EXPECT_LT(peak.growthBytes(), std::size_t(64) << 20);
        if (c.problem.isNotEmpty())
        {
            EXPECT_EQ(problem, c.problem);
        }
        std::filesystem::remove(file);
    }
}

TEST(SodrinProcessor, LongHostBlocksReachTheConvolverInPreparedChunks)
{
    std::vector<float> ir(3000);
    for (std::size_t i = 0; i < ir.size(); ++i)
        ir[i] = float(std::exp(-double(i) / 400.0) * std::sin(double(i) * 0.3));
    const juce::File file = writeWav("long.wav", {ir});
    const std::vector<float> in = plucks(12000);

    std::vector<tolvane::test::Stereo> outs;
    for (const int hostBlock : {kBlock, 1000})
    {
        auto p = std::make_unique<SodrinAudioProcessor>();
        setIrPath(*p, file.getFullPathName());
        p->setRateAndBufferSizeDetails(kRate, kBlock);
        p->prepareToPlay(kRate, kBlock); // the device promised 64
        setParam(*p, "cab", 3.0f);
        outs.push_back(run(*p, in, hostBlock));
    }
    const double tolerance = 1e-5 * maxAbs(outs[0].left);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(outs[0].left[i], outs[1].left[i], tolerance) << i;
}

TEST(SodrinProcessor, NoAllocationOnTheAudioThreadInAnyConfiguration)
{
    const juce::File first = writeWav("alloc1.wav", {delta(512, 0, 0.5f)});
    const juce::File second = writeWav("alloc2.wav", {delta(700, 3, 0.5f), delta(700, 9, 0.3f)});
    const std::vector<float> in = plucks(std::size_t(kBlock));
    for (const Set& out : {Set::mono(), Set::stereo()})
    {
        auto p = std::make_unique<SodrinAudioProcessor>();
        setIrPath(*p, first.getFullPathName());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(out); // a mono output takes a mono input
        layout.outputBuses.add(out);
        ASSERT_TRUE(p->setBusesLayout(layout));
        p->setRateAndBufferSizeDetails(kRate, kBlock);
        p->prepareToPlay(kRate, kBlock);
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        const auto block = [&]
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, in.data(), kBlock);
            tolvane::test::AllocationGuard guard;
            p->processBlock(buffer, midi);
            return guard.allocations();
        };
        for (int cab = 0; cab < 4; ++cab)
            for (int dbl = 0; dbl < 3; ++dbl)
                for (int dblmode = 0; dblmode < 3; ++dblmode)
                {
                    setParam(*p, "cab", float(cab));
                    setParam(*p, "dbl", float(dbl));
                    setParam(*p, "dblmode", float(dblmode));
                    for (int i = 0; i < 4; ++i)
                        EXPECT_EQ(block(), 0u)
                            << out.getDescription() << " cab " << cab << " dbl " << dbl << "/" << dblmode;
                }

        // The block where JUCE swaps responses, and the crossfade after it.
        setParam(*p, "cab", 3.0f);
        ASSERT_EQ(p->tryLoadIR(second), juce::String());
        std::size_t allocations = 0;
        for (int i = 0; i < 1500 && !p->userCabinetHeard(); ++i)
        {
            allocations += block();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        EXPECT_TRUE(p->userCabinetHeard());
        for (int i = 0; i < 100; ++i)
            allocations += block();
        EXPECT_EQ(allocations, 0u) << out.getDescription() << ": while the response was swapped";
    }
}
} // namespace
