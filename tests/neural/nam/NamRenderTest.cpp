// Our NAM engine against the reference renders in the shared test data: every model, both tanh forms, the
// smallest size of slimmable models, the figures in metadata.json, block-size independence and an audio thread
// free of allocations.

#include "neural/audio/WavFile.h"
#include "neural/nam/Dsp.h"
#include "neural/nam/ImpulseResponseDsp.h"
#include "neural/nam/ModelBuilder.h"
#include "neural/nam/Slimmable.h"
#include "neural/nam/WideSimd.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/Signals.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using neural::nam::Dsp;

std::vector<float> readMono (const fs::path& file)
{
    neural::WavData wav;
    std::string error;
    EXPECT_TRUE (neural::readWav (file, wav, error)) << file << ": " << error;
    return wav.channel (0);
}

nlohmann::json metadata()
{
    std::ifstream stream (tolvane::test::testdataDir() / "metadata.json");
    return nlohmann::json::parse (stream);
}

std::unique_ptr<Dsp> load (const std::string& name, bool fast, bool slim0)
{
    auto dsp = neural::nam::loadModel (tolvane::test::testdataDir() / "models" / name, {fast});
    if (slim0)
    {
        auto* slimmable = dynamic_cast<neural::nam::SlimmableModel*> (dsp.get());
        EXPECT_NE (slimmable, nullptr) << name;
        if (slimmable != nullptr)
            slimmable->setSlimmableSize (0.0);
    }
    return dsp;
}

/** Calls play (label) once for each vector width this CPU runs, that width forced (" AVX2", then " AVX-512" where
    the CPU has it): each width runs kernels of its own. The machine's own pick is back afterwards. */
template <typename Play>
void onEachWidth (Play&& play)
{
    std::vector<neural::nam::wide::Width> widths{neural::nam::wide::Width::base};
    if (neural::nam::wide::cpuRunsAvx512())
        widths.push_back (neural::nam::wide::Width::wide);
    for (const auto width : widths)
    {
        neural::nam::wide::chooseWidth (width);
        play (std::string (width == neural::nam::wide::Width::wide ? " AVX-512" : " AVX2"));
    }
    neural::nam::wide::chooseWidth (neural::nam::wide::Width::fastest);
}

/** The render conventions of the reference data: the model's own rate (48 kHz without one), reset with blocks of
    `block`, the signal in blocks of `block`, channel 0 of the raw output. */
std::vector<float> render (Dsp& dsp, const std::vector<float>& input, int block = 64)
{
    const double rate = dsp.expectedSampleRate() > 0.0 ? dsp.expectedSampleRate() : 48000.0;
    dsp.reset (rate, block);
    std::vector<float> output (input.size());
    std::vector<std::vector<float>> outs ((std::size_t)dsp.numOutputChannels(),
                                          std::vector<float> ((std::size_t)block));
    std::vector<float*> outPointers;
    for (auto& o : outs)
        outPointers.push_back (o.data());
    for (std::size_t done = 0; done < input.size();)
    {
        const int n = (int)std::min<std::size_t> ((std::size_t)block, input.size() - done);
        const float* in[] = {input.data() + done};
        dsp.process (in, outPointers.data(), n);
        std::copy (outPointers[0], outPointers[0] + n, output.begin() + (long)done);
        done += (std::size_t)n;
    }
    return output;
}

/** The renders compared here must also be of one length. */
double maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ (a.size(), b.size());
    return tolvane::test::maxAbsDifference (a, b);
}

struct RenderCase
{
    const char* model;
    double tolerance; // 1e-5 for convolutional networks, 1e-4 where a recurrence accumulates error
};

const RenderCase renderCases[] = {
    {"BossWN-standard.nam", 1e-5},
    {"BossWN-feather.nam", 1e-5},
    {"BossWN-nano.nam", 1e-5},
    {"BossLSTM-1x16.nam", 1e-4},
    {"BossLSTM-2x8.nam", 1e-4},
    {"BossWN-a2.nam", 1e-5},
    {"wavenet_a1_standard.nam", 1e-5},
    {"lstm.nam", 1e-4},
    {"wavenet.nam", 1e-5},
    {"A2.nam", 1e-5},
    {"slimmable_container.nam", 1e-5},
    {"slimmable_wavenet.nam", 1e-5},
    {"wavenet_condition_dsp.nam", 1e-5},
};

TEST (NamRender, EveryModelMatchesItsReferenceRenderInBothTanhFormsAndSizes)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto dir = tolvane::test::testdataDir();
    const auto meta = metadata()["models"];
    const auto input = readMono (dir / "test_signal_48k.wav");

    for (const auto& c : renderCases)
    {
        const auto& entry = meta.at (c.model);
        for (const bool slim0 : {false, true})
        {
            if (slim0 && !entry.contains ("slim0"))
                continue;
            const auto& figures = slim0 ? entry.at ("slim0") : entry;
            for (const bool fast : {false, true})
            {
                SCOPED_TRACE (std::string (c.model) + (slim0 ? " slim0" : "") + (fast ? " fast tanh" : " exact tanh"));
                const auto reference = readMono (
                    dir / "renders" / figures.at (fast ? "render_fast_tanh" : "render_exact_tanh").get<std::string>());
                auto dsp = load (c.model, fast, slim0);
                EXPECT_LE (maxAbsDifference (render (*dsp, input), reference), c.tolerance);
            }
        }
    }
}

// The recurrent networks run on AVX-512 kernels where the CPU has them; the baseline ones must match as well.
TEST (NamRender, RecurrentModelsMatchTheirReferenceRendersOnTheBaselineKernels)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto dir = tolvane::test::testdataDir();
    const auto meta = metadata()["models"];
    const auto input = readMono (dir / "test_signal_48k.wav");
    neural::nam::wide::allowAvx512 (false);
    for (const char* model : {"BossLSTM-1x16.nam", "BossLSTM-2x8.nam", "lstm.nam"})
        for (const bool fast : {false, true})
        {
            SCOPED_TRACE (std::string (model) + (fast ? " fast tanh" : " exact tanh"));
            const auto reference =
                readMono (dir / "renders" /
                          meta.at (model).at (fast ? "render_fast_tanh" : "render_exact_tanh").get<std::string>());
            auto dsp = load (model, fast, false);
            EXPECT_LE (maxAbsDifference (render (*dsp, input), reference), 1e-4);
        }
    neural::nam::wide::chooseWidth (neural::nam::wide::Width::fastest);
}

// Each vector width on its own (players' CPUs often have only the 8-float one), every model, both tanh forms and
// the smallest slimmable sizes, recurrent networks included, held to 1e-5 of the reference renders. BossLSTM-1x16
// magnifies rounding about a hundredfold: a plain float LSTM in the simplest summation order lands 0.7e-5 to
// 1.1e-5 from its renders, and the register kernels 1.2e-5 to 1.6e-5 depending on the build's flags, so it is
// held to 2e-5.
TEST (NamRender, EveryModelStaysWithin1e5OfItsReferenceOnEachVectorWidth)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto dir = tolvane::test::testdataDir();
    const auto meta = metadata()["models"];
    const auto input = readMono (dir / "test_signal_48k.wav");
    onEachWidth ([&] (const std::string& label) {
        for (const auto& c : renderCases)
        {
            const auto& entry = meta.at (c.model);
            for (const bool slim0 : {false, true})
            {
                if (slim0 && !entry.contains ("slim0"))
                    continue;
                const auto& figures = slim0 ? entry.at ("slim0") : entry;
                for (const bool fast : {false, true})
                {
                    const std::string name = std::string (c.model) + (slim0 ? " slim0" : "") + (fast ? " fast" : " exact");
                    SCOPED_TRACE (name + label);
                    const auto reference = readMono (
                        dir / "renders" / figures.at (fast ? "render_fast_tanh" : "render_exact_tanh").get<std::string>());
                    auto dsp = load (c.model, fast, slim0);
                    const double worst = maxAbsDifference (render (*dsp, input), reference);
                    EXPECT_LE (worst, std::string (c.model) == "BossLSTM-1x16.nam" ? 2e-5 : 1e-5);
                    RecordProperty (name + label, testing::PrintToString (worst));
                }
            }
        }
        for (const bool fast : {false, true})
        {
            SCOPED_TRACE (std::string ("wavenet_a2_max") + (fast ? " fast" : " exact") + label);
            auto dsp = load ("wavenet_a2_max.nam", fast, false);
            const auto reference =
                readMono (dir / "renders" / (fast ? "wavenet_a2_max.fasttanh.wav" : "wavenet_a2_max.wav"));
            const double worst = maxAbsDifference (render (*dsp, input), reference);
            EXPECT_LE (worst, 1e-5);
            RecordProperty (std::string ("wavenet_a2_max") + (fast ? " fast" : " exact") + label, testing::PrintToString (worst));
        }
    });
}

// The fixture with every newer WaveNet feature at once (FiLM in all eight places, gated and blended layers with
// secondary activations, grouped convolutions, head 1x1s, a condition network). Its layer 1x1 modulation acts in the
// blended layer only; applied everywhere, the output lands about 1.2 away.
TEST (NamRender, EveryFeatureFixtureMatchesItsReferenceRender)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto dir = tolvane::test::testdataDir();
    const auto input = readMono (dir / "test_signal_48k.wav");
    for (const bool fast : {false, true})
    {
        auto dsp = load ("wavenet_a2_max.nam", fast, false);
        const auto reference =
            readMono (dir / "renders" / (fast ? "wavenet_a2_max.fasttanh.wav" : "wavenet_a2_max.wav"));
        EXPECT_LE (maxAbsDifference (render (*dsp, input), reference), 1e-5);
    }
}

TEST (NamRender, ModelFiguresMatchMetadata)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto meta = metadata()["models"];
    std::vector<std::string> models;
    for (const auto& c : renderCases)
        models.push_back (c.model);
    models.push_back ("wavenet_a2_max.nam");
    for (const auto& model : models)
    {
        const char* name = model.c_str();
        const auto& entry = meta.at (name);
        for (const bool slim0 : {false, true})
        {
            if (slim0 && !entry.contains ("slim0"))
                continue;
            SCOPED_TRACE (std::string (name) + (slim0 ? " slim0" : ""));
            const auto& figures = slim0 ? entry.at ("slim0") : entry;
            auto dsp = load (name, false, slim0);
            EXPECT_EQ (dsp->prewarmSamples(), figures.at ("prewarm_samples").get<int>());
            EXPECT_EQ (dsp->numInputChannels(), figures.at ("in_channels").get<int>());
            EXPECT_EQ (dsp->numOutputChannels(), figures.at ("out_channels").get<int>());
            const double expectedRate = figures.at ("expected_sample_rate").get<double>();
            if (expectedRate > 0.0)
                EXPECT_DOUBLE_EQ (dsp->expectedSampleRate(), expectedRate);
            else
                EXPECT_LE (dsp->expectedSampleRate(), 0.0);
            EXPECT_EQ (dynamic_cast<neural::nam::SlimmableModel*> (dsp.get()) != nullptr,
                       figures.at ("slimmable").get<bool>());

            const auto level = [&] (const char* key, bool has, double value)
            {
                const auto& v = figures.at (key);
                EXPECT_EQ (has, !v.is_null()) << key;
                if (has && !v.is_null())
                {
                    EXPECT_NEAR (value, v.get<double>(), 1e-5) << key;
                }
            };
            level ("loudness", dsp->hasLoudness(), dsp->loudness());
            level ("input_level_dbu", dsp->hasInputLevel(), dsp->inputLevelDbu());
            level ("output_level_dbu", dsp->hasOutputLevel(), dsp->outputLevelDbu());
        }
    }
}

TEST (NamRender, ConvolutionalOutputDoesNotDependOnTheBlockSize)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto input = readMono (tolvane::test::testdataDir() / "test_signal_48k.wav");
    // Feather in the exact form: its narrow arrays run on the fused kernels too, heads of four rows and of one.
    const std::pair<const char*, bool> cases[] = {{"BossWN-standard.nam", true},
                                                  {"BossWN-feather.nam", false},
                                                  {"BossWN-a2.nam", true},
                                                  {"wavenet_condition_dsp.nam", true},
                                                  {"wavenet_a2_max.nam", true}};
    onEachWidth ([&] (const std::string& label) {
        for (const auto& [model, fast] : cases)
        {
            SCOPED_TRACE (std::string (model) + label);
            auto dsp = load (model, fast, false);
            const auto at64 = render (*dsp, input, 64);
            for (const int block : {1, 37, 512, 4096})
                EXPECT_LE (maxAbsDifference (render (*dsp, input, block), at64), 1e-6) << "block " << block;
        }
    });
}

TEST (NamRender, ProcessingAllocatesNothing)
{
    TOLVANE_REQUIRE_TESTDATA();
    for (const char* model : {"BossWN-standard.nam", "BossLSTM-2x8.nam", "A2.nam", "slimmable_wavenet.nam",
                              "wavenet_a2_max.nam", "slimmable_container.nam"})
    {
        SCOPED_TRACE (model);
        auto dsp = load (model, true, false);
        dsp->reset (48000.0, 128);
        std::vector<float> in (300, 0.25f), out (300);
        const float* ins[] = {in.data()};
        float* outs[] = {out.data()};
        tolvane::test::AllocationGuard guard;
        dsp->process (ins, outs, 128);
        dsp->process (ins, outs, 300); // longer than prepared: run in pieces
        dsp->process (ins, outs, 7);
        EXPECT_EQ (guard.allocations(), 0u);
    }
}

TEST (NamRender, NonFiniteInputCountsAsSilence)
{
    TOLVANE_REQUIRE_TESTDATA();
    for (const char* model : {"BossWN-nano.nam", "lstm.nam"})
    {
        SCOPED_TRACE (model);
        auto a = load (model, false, false), b = load (model, false, false);
        a->reset (48000.0, 64);
        b->reset (48000.0, 64);
        std::vector<float> dirty (64, 0.0f), clean (64, 0.0f), outA (64), outB (64);
        dirty[3] = std::nanf ("");
        dirty[9] = INFINITY;
        const float* ia[] = {dirty.data()};
        const float* ib[] = {clean.data()};
        float* oa[] = {outA.data()};
        float* ob[] = {outB.data()};
        a->process (ia, oa, 64);
        b->process (ib, ob, 64);
        EXPECT_EQ (outA, outB);
    }
}

TEST (NamRender, ImpulseResponseNetworkMatchesItsReferenceAndKeepsItsRate)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto dir = tolvane::test::testdataDir();
    std::string error;
    auto ir = neural::nam::ImpulseResponseDsp::fromFile (dir / "models" / "synthetic_cab_48k_pcm24.wav", error);
    ASSERT_NE (ir, nullptr) << error;
    const auto input = readMono (dir / "test_signal_48k.wav");
    EXPECT_LE (
        maxAbsDifference (render (*ir, input), readMono (dir / "renders" / "synthetic_cab_48k_pcm24.host48k.wav")),
        1e-5);
    for (const auto& [file, rate] :
         {std::pair{"synthetic_cab_44k1_pcm16.wav", 44100.0}, std::pair{"synthetic_cab_96k_f32.wav", 96000.0}})
    {
        auto other = neural::nam::ImpulseResponseDsp::fromFile (dir / "models" / file, error);
        ASSERT_NE (other, nullptr) << error;
        EXPECT_DOUBLE_EQ (other->expectedSampleRate(), rate);
        EXPECT_EQ (other->prewarmSamples(), 0);
    }
}
} // namespace
