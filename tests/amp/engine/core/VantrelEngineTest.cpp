#include "amp/engine/core/NoiseGate.h"
#include "amp/engine/core/VantrelEngine.h"
#include "tests/amp/engine/TestModels.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::test
{
namespace
{

constexpr int kMeasure = 4800; // 100 ms at 48 kHz
constexpr int kFade = 480;     // 10 ms at 48 kHz

/** An engine at 48 kHz with the gate off, and the models it was handed. */
struct Rig
{
    explicit Rig(int maxBlock = 512, int gate = 0)
    {
        engine.params.gate = gate;
        engine.prepare({48000.0, maxBlock});
    }

    template <class M>
    M* put(VantrelEngine::Stage& stage, std::unique_ptr<M> model)
    {
        M* raw = model.get();
        retired.push_back(engine.install(stage, std::move(model), false));
        return raw;
    }

    void empty(VantrelEngine::Stage& stage) { retired.push_back(engine.install(stage, nullptr, false)); }

    /** Plays `in` (as both inputs) in blocks of `block` samples. */
    std::vector<float> play(const std::vector<float>& in, int block)
    {
        std::vector<float> out(in.size());
        for (std::size_t o = 0; o < in.size(); o += static_cast<std::size_t>(block))
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - o));
            engine.process(in.data() + o, in.data() + o, out.data() + o, out.data() + o, n);
        }
        return out;
    }

    void prime() { play(std::vector<float>(256, 0.0f), 256); }

    VantrelEngine engine;
    std::vector<std::unique_ptr<VantrelEngine::RetiredModels>> retired;
};

/** Expects out[p] == in[p] * weight(p) for every p. */
template <class Weight>
void expectWeighted(const std::vector<float>& in,
                    const std::vector<float>& out,
                    Weight weight,
                    double tolerance,
                    const std::string& what)
{
    int failures = 0;
    for (std::size_t p = 0; p < in.size() && failures < 5; ++p)
    {
        const double expected = in[p] * weight(static_cast<int>(p));
        if (std::fabs(out[p] - expected) > tolerance)
        {
            ADD_FAILURE() << what << ": sample " << p << " is " << out[p] << ", expected " << expected;
            ++failures;
        }
    }
}

/** Weight of a change that starts at `start`: old until the comparison ends, then a 10 ms linear fade. */
double changeWeight(int p, int start, double from, double to)
{
    const int k = p - start - kMeasure;
    if (k < 1)
        return from;
    return k < kFade ? from + (to - from) * k / kFade : to;
}

TEST(VantrelEngine, ModelChangeComparesFor100msThenCrossFadesOver10ms)
{
    const struct
    {
        float from, to; // 0: the stage holds no model and passes the signal
        int block;
    } cases[] = {{1.0f, 2.0f, 64}, {1.0f, 2.0f, 333}, {1.0f, 2.0f, 4096}, {0.0f, 2.0f, 100}, {2.0f, 0.0f, 100}};

    for (const auto& c : cases)
    {
        const std::string what =
            std::to_string(c.from) + " -> " + std::to_string(c.to) + " in blocks of " + std::to_string(c.block);
        Rig rig(4096);
        if (c.from != 0.0f)
            rig.put(rig.engine.amp, std::make_unique<GainModel>(c.from));
        rig.prime();

        GainModel* next = nullptr;
        if (c.to != 0.0f)
            next = rig.put(rig.engine.amp, std::make_unique<GainModel>(c.to));
        else
            rig.empty(rig.engine.amp);

        const std::vector<float> x = sine(8000, 1000.0, 0.2f);
        const std::vector<float> y = rig.play(x, c.block);
        const double from = c.from != 0.0f ? c.from : 1.0;
        const double to = c.to != 0.0f ? c.to : 1.0;
        expectWeighted(
            x, y, [&](int p) { return changeWeight(p, 0, from, to); }, 1e-6, what);

        const auto& stage = rig.engine.amp;
        EXPECT_FALSE(stage.fading) << what;
        EXPECT_EQ(stage.current, next) << what;
        if (next != nullptr)
        {
            EXPECT_EQ(next->samples, 8000) << what << ": the new model runs from the start of the change";
        }
        EXPECT_TRUE(stage.reportReady) << what;
        EXPECT_EQ(stage.measuredSamples, kMeasure + 1) << what;
        EXPECT_NEAR(stage.incomingEnergy / stage.outgoingEnergy, (to * to) / (from * from), 0.01 * to * to) << what;
    }
}

TEST(VantrelEngine, AmpModelsAreBroughtToMinus18Db)
{
    const struct
    {
        std::optional<double> loudness;
        bool normalise;
        double expectedDb;
    } cases[] = {
        {-24.0, true, 6.0},                                                 // 6 dB quieter model plays 6 dB louder
        {-12.0, true, -6.0}, {-18.0, true, 0.0}, {std::nullopt, true, 0.0}, // no loudness information: gain 1
        {-24.0, false, 0.0},                                                // level match off
    };
    for (const auto& c : cases)
    {
        const std::string what = (c.loudness ? std::to_string(*c.loudness) : std::string("none")) +
                                 (c.normalise ? " matched" : " unmatched");
        Rig rig;
        rig.engine.params.normalise = c.normalise;
        rig.put(rig.engine.amp, std::make_unique<GainModel>(1.0f, -18.0));
        rig.prime();
        rig.put(rig.engine.amp, std::make_unique<GainModel>(1.0f, c.loudness));

        const std::vector<float> x = sine(48000, 440.0, 0.1f);
        const std::vector<float> y = rig.play(x, 512);
        EXPECT_NEAR(toDb(rms(y, 38400, 48000) / rms(x, 38400, 48000)), c.expectedDb, 0.01) << what;
    }
}

TEST(VantrelEngine, LevelMatchSwitchedOffGlidesTheGainToUnityIn20ms)
{
    Rig rig;
    rig.put(rig.engine.amp, std::make_unique<GainModel>(1.0f, -24.0));
    rig.prime();
    rig.engine.params.normalise = false;
    const std::vector<float> dc(12000, 0.25f);
    const std::vector<float> y = rig.play(dc, 12000);
    const double start = std::pow(10.0, 6.0 / 20.0);
    EXPECT_NEAR(y[959] / 0.25, 1.0 + (start - 1.0) * std::exp(-1.0), 2e-3); // one time constant
    EXPECT_EQ(y[11999], 0.25f);                                             // landed on unity
}

TEST(VantrelEngine, FirstBlockAfterAResetAdoptsModelsWithoutFade)
{
    const std::vector<float> x = sine(512, 300.0, 0.3f);
    for (const bool clearPrimed : {false, true})
    {
        Rig rig;
        if (clearPrimed)
        {
            rig.put(rig.engine.amp, std::make_unique<GainModel>(5.0f));
            rig.prime();
            rig.engine.primed = false; // the owner stopped calling process for a while
        }
        GainModel* model = rig.put(rig.engine.amp, std::make_unique<GainModel>(2.0f));
        const std::vector<float> y = rig.play(x, 512);
        expectWeighted(
            x, y, [](int) { return 2.0; }, 1e-7, clearPrimed ? "primed cleared" : "after reset");
        EXPECT_FALSE(rig.engine.amp.fading);
        EXPECT_EQ(rig.engine.amp.current, model);
    }
}

TEST(VantrelEngine, QuicklyReplacedModelIsNeverHeardAndRetiredOnceLetGo)
{
    Lifetimes life;
    Rig rig;
    rig.put(rig.engine.amp, std::make_unique<GainModel>(1.0f, std::nullopt, &life));
    rig.prime();
    GainModel* skipped = rig.put(rig.engine.amp, std::make_unique<GainModel>(2.0f, std::nullopt, &life));
    std::vector<float> x = sine(10000, 500.0, 0.2f);
    std::vector<float> head(x.begin(), x.begin() + 1000);
    std::vector<float> y = rig.play(head, 250);

    // The first model still plays and the second is being measured: nothing may be retired yet.
    auto early = rig.engine.install(rig.engine.amp, std::make_unique<GainModel>(3.0f, std::nullopt, &life), false);
    EXPECT_EQ(early, nullptr);

    std::vector<float> tail(x.begin() + 1000, x.end());
    const std::vector<float> rest = rig.play(tail, 250);
    y.insert(y.end(), rest.begin(), rest.end());
    expectWeighted(
        x, y, [](int p) { return changeWeight(p, 1000, 1.0, 3.0); }, 1e-6, "A then B then C");
    EXPECT_EQ(skipped->samples, 1000);

    auto retired = rig.engine.install(rig.engine.amp, std::make_unique<GainModel>(4.0f, std::nullopt, &life), false);
    ASSERT_NE(retired, nullptr);
    EXPECT_EQ(retired->models.size(), 2u); // the first model and the skipped one
    const int before = life.destroyed.load();
    retired.reset();
    EXPECT_EQ(life.destroyed.load(), before + 2);
}

TEST(VantrelEngine, ReinstallingThePlayingModelCancelsAChangeStillBeingMeasured)
{
    const struct
    {
        int reinstallAt;
        bool cancelled;
    } cases[] = {{1000, true}, {kMeasure + 100, false}};

    for (const auto& c : cases)
    {
        Rig rig;
        GainModel* playing = rig.put(rig.engine.amp, std::make_unique<GainModel>(1.0f));
        rig.prime();
        rig.put(rig.engine.amp, std::make_unique<GainModel>(2.0f));
        const std::vector<float> x = sine(20000, 700.0, 0.2f);
        std::vector<float> y = rig.play(std::vector<float>(x.begin(), x.begin() + c.reinstallAt), 100);

        rig.retired.push_back(rig.engine.install(rig.engine.amp, std::unique_ptr<Model>(playing), true));
        const std::vector<float> rest = rig.play(std::vector<float>(x.begin() + c.reinstallAt, x.end()), 100);
        y.insert(y.end(), rest.begin(), rest.end());

        // A change that has been measured completes; the change back starts at the next block boundary.
        const int completes = kMeasure + kFade;
        const int restart = (completes + 99) / 100 * 100;
        const auto weight = [&](int p)
        {
            if (c.cancelled)
                return 1.0;
            return p < completes ? changeWeight(p, 0, 1.0, 2.0) : changeWeight(p, restart, 2.0, 1.0);
        };
        expectWeighted(x, y, weight, 1e-6, "re-install at " + std::to_string(c.reinstallAt));
        EXPECT_EQ(rig.engine.amp.current, playing);
        EXPECT_FALSE(rig.engine.amp.fading);
    }
}

TEST(VantrelEngine, InputOutputAndMixGains)
{
    const struct
    {
        float input, output, mix, modelGain; // model gain 0: no model
        double expected;
        bool bitExact;
    } cases[] = {
        {0.5f, 0.5f, 1.0f, 0.0f, 1.0, true},        // unity, untouched
        {1.0f, 0.5f, 0.0f, 4.0f, 1.0, true},        // mix 0: the dry input before the input gain
        {0.5f, 1.0f, 1.0f, 0.0f, 3.9810717, false}, // +12 dB out
        {0.0f, 0.5f, 1.0f, 0.0f, 0.2511886, false}, // -12 dB in
        {0.75f, 0.25f, 1.0f, 0.0f, 1.0, false},
        {0.5f, 0.5f, 0.5f, 2.0f, 1.5, false},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, 1.0f, 0.0f, 1.0, false}, // a NaN control plays unity
    };
    const std::vector<float> x = noise(3000, 0.5f);
    for (const auto& c : cases)
    {
        const std::string what = "input " + std::to_string(c.input) + " output " + std::to_string(c.output) + " mix " +
                                 std::to_string(c.mix);
        VantrelEngine engine;
        engine.params.gate = 0;
        engine.params.input = c.input;
        engine.params.output = c.output;
        engine.params.mix = c.mix;
        if (c.modelGain != 0.0f)
            engine.install(engine.amp, std::make_unique<GainModel>(c.modelGain), false);
        engine.prepare({48000.0, 1024});
        std::vector<float> left(x.size()), right(x.size());
        engine.process(x.data(), x.data(), left.data(), right.data(), static_cast<int>(x.size()));
        EXPECT_EQ(left, right) << what;
        if (c.bitExact)
            EXPECT_EQ(left, x) << what;
        else
            expectWeighted(
                x, left, [&](int) { return c.expected; }, 1e-5, what);
    }
}

TEST(VantrelEngine, GateModesFollowTheirTables)
{
    // Half a second of playing, then two and a half seconds of low hiss.
    std::vector<float> x = sine(24000, 220.0, 0.3f);
    const std::vector<float> hiss = noise(120000, 3e-4f);
    x.insert(x.end(), hiss.begin(), hiss.end());

    std::vector<std::vector<float>> outputs;
    for (const int mode : {0, 1, 2})
    {
        Rig rig(512, mode);
        outputs.push_back(rig.play(x, 512));
    }
    EXPECT_EQ(outputs[0], x) << "Off leaves the signal untouched";

    // Share of the input heard in a window (seconds), per mode.
    const struct
    {
        int mode;
        double from, to, low, high;
        const char* why;
    } cases[] = {
        {1, 0.3, 0.5, 0.99, 1.01, "a loud signal passes"},
        {2, 0.3, 0.5, 0.99, 1.01, "a loud signal passes"},
        {1, 0.55, 0.6, 0.9, 1.01, "the tail is held"},
        {2, 0.55, 0.6, 0.9, 1.01, "the tail is held"},
        {1, 0.85, 0.9, 0.9, 1.01, "Soft's slow release keeps it open"},
        {2, 0.85, 0.9, 0.0, 0.1, "Tight has closed"},
        {1, 2.8, 3.0, 0.0, 0.02, "hiss alone is gated"},
        {2, 2.8, 3.0, 0.0, 0.005, "hiss alone is gated harder"},
    };
    for (const auto& c : cases)
    {
        const int a = static_cast<int>(c.from * 48000), b = static_cast<int>(c.to * 48000);
        const double heard = rms(outputs[c.mode], a, b) / rms(x, a, b);
        EXPECT_GE(heard, c.low) << "gate " << c.mode << " " << c.from << "-" << c.to << " s: " << c.why;
        EXPECT_LE(heard, c.high) << "gate " << c.mode << " " << c.from << "-" << c.to << " s: " << c.why;
    }
    const auto end = [&](int mode) { return rms(outputs[mode], 134400, 144000); };
    EXPECT_LT(end(2), end(1) * 0.5) << "Tight closes harder than Soft";
}

// The gate works out its curve for runs of samples ahead of its hysteresis: how the signal is cut into blocks
// (a sample at a time, blocks across the runs' ends, one long block) must not change a sample of its output.
TEST(VantrelEngine, GateOutputDoesNotDependOnTheBlocks)
{
    std::vector<float> x = sine(12000, 220.0, 0.3f);
    const std::vector<float> hiss = noise(120000, 3e-4f);
    x.insert(x.end(), hiss.begin(), hiss.end());
    for (const int mode : {1, 2})
    {
        std::vector<std::vector<float>> outputs;
        for (const int block : {1, 37, 64, 300, 132000})
        {
            NoiseGate gate;
            gate.configure(mode, 48000.0);
            std::vector<float> y(x.size(), 1.0f), level(x.size());
            for (std::size_t i = 0; i < x.size(); ++i)
                level[i] = std::fabs(x[i]);
            for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(block))
            {
                const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - at));
                gate.process(y.data() + at, level.data() + at, n);
            }
            outputs.push_back(y);
        }
        for (std::size_t k = 1; k < outputs.size(); ++k)
            EXPECT_EQ(outputs[k], outputs[0]) << "gate " << mode << ", blocking " << k;
        EXPECT_LT(outputs[0].back(), 0.05f) << "gate " << mode << " closes on the hiss";
        EXPECT_GT(outputs[0][6000], 0.99f) << "gate " << mode << " is open while playing";
    }
}

TEST(VantrelEngine, GateSwitchedOffAndOnAgainResumesFromItsState)
{
    Rig rig(512, 1);
    rig.play(sine(24000, 220.0, 0.3f), 512); // playing: the followers are high
    rig.engine.params.gate = 0;
    const std::vector<float> hiss = noise(24000, 2e-4f);
    EXPECT_EQ(rig.play(hiss, 512), hiss);

    // Had it started over, silence would close it at once; its followers still remember the playing.
    rig.engine.params.gate = 1;
    rig.play(std::vector<float>(512, 0.0f), 512);
    EXPECT_TRUE(rig.engine.gate().isOpen());
    EXPECT_GT(rig.engine.gate().gain(), 0.99f);
}

TEST(VantrelEngine, StageSwitchesWarmUpThenFade)
{
    const struct
    {
        bool amp;
        bool turnOn;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};

    for (const auto& c : cases)
    {
        const std::string what = std::string(c.amp ? "amp" : "cabinet") + (c.turnOn ? " on" : " off");
        Rig rig;
        auto& params = rig.engine.params;
        bool& flag = c.amp ? params.ampOn : params.cabOn;
        flag = !c.turnOn;
        rig.put(c.amp ? rig.engine.amp : rig.engine.cabinet, std::make_unique<GainModel>(2.0f));
        rig.prime();
        flag = c.turnOn;

        const std::vector<float> x = sine(6000, 440.0, 0.2f);
        std::vector<float> y;
        std::vector<float> presenceAtBlockEnd;
        for (int o = 0; o < 6000; o += 100)
        {
            const std::vector<float> block(x.begin() + o, x.begin() + o + 100);
            const std::vector<float> out = rig.play(block, 100);
            y.insert(y.end(), out.begin(), out.end());
            presenceAtBlockEnd.push_back(rig.engine.ampPresence()[99]);
        }
        const auto level = [&](int p)
        {
            if (!c.turnOn)
                return std::max(0.0, 1.0 - (p + 1) / double(kFade));
            return p < kMeasure ? 0.0 : std::min(1.0, (p - kMeasure + 1) / double(kFade));
        };
        expectWeighted(
            x, y, [&](int p) { return 1.0 + level(p); }, 1e-5, what);
        if (c.amp)
        {
            for (std::size_t b = 0; b < presenceAtBlockEnd.size(); ++b)
                EXPECT_NEAR(presenceAtBlockEnd[b], level(static_cast<int>(b) * 100 + 99), 1e-4) << what;
        }
    }
}

TEST(VantrelEngine, SwitchedOffAmpPassesTheInputDelayedByTheAmpOffDelay)
{
    for (const int delay : {0, 64, 9000})
    {
        Rig rig;
        rig.engine.params.ampOn = false;
        rig.engine.ampOffDelay = delay;
        rig.put(rig.engine.amp, std::make_unique<GainModel>(2.0f));
        const std::vector<float> x = noise(20000, 0.5f);
        const std::vector<float> y = rig.play(x, 512);
        const int used = std::min(delay, 8190);
        for (int p = 0; p < 20000; p += 97)
            ASSERT_EQ(y[p], p >= used ? x[p - used] : 0.0f) << "delay " << delay << " at " << p;
    }
}

TEST(VantrelEngine, JointChangeCrossFadesWholeChainsAndKeepsTheOldChainUntouched)
{
    const struct
    {
        int cabinetLag;         // samples between the amp's and the cabinet's hand-over
        bool cabinetWasToggled; // the cabinet switch went off and on while its stage was empty
    } cases[] = {{0, false}, {1000, false}, {0, true}};

    for (const auto& c : cases)
    {
        const int cabinetLag = c.cabinetLag;
        const std::string what =
            "cabinet lag " + std::to_string(cabinetLag) + (c.cabinetWasToggled ? ", switch toggled" : "");
        const auto build = [&c](Rig& rig)
        {
            rig.engine.setToneGains(6.0f, -3.0f, 4.0f);
            rig.put(rig.engine.amp, std::make_unique<GainModel>(1.0f));
            if (c.cabinetWasToggled)
            {
                rig.prime();
                rig.engine.params.cabOn = false;
                rig.prime();
                rig.engine.params.cabOn = true;
            }
            else
            {
                rig.put(rig.engine.cabinet, std::make_unique<GainModel>(1.0f));
            }
            rig.prime();
        };
        Rig rig, reference;
        build(rig);
        build(reference);

        const std::vector<float> x = sine(12000, 1000.0, 0.2f);
        const std::vector<float> ref = reference.play(x, 200);

        rig.put(rig.engine.amp, std::make_unique<GainModel>(2.0f));
        std::vector<float> y = rig.play(std::vector<float>(x.begin(), x.begin() + cabinetLag), 200);
        rig.put(rig.engine.cabinet, std::make_unique<GainModel>(3.0f));
        const std::vector<float> rest = rig.play(std::vector<float>(x.begin() + cabinetLag, x.end()), 200);
        y.insert(y.end(), rest.begin(), rest.end());

        // Until the switch point only the old chain is heard, exactly as if nothing changed...
        const int switchPoint = cabinetLag + kMeasure;
        for (int p = 0; p <= switchPoint; ++p)
            ASSERT_EQ(y[p], ref[p]) << what << " at " << p;
        // ...then one linear fade from the old chain to the new one, six times as loud (never old amp with
        // new cabinet, which would give (1 + t)(1 + 2t) halfway).
        for (int p = switchPoint + 1; p < 12000; ++p)
            ASSERT_NEAR(y[p], ref[p] * changeWeight(p, cabinetLag, 1.0, 6.0), 2e-5) << what << " at " << p;

        EXPECT_TRUE(rig.engine.amp.reportReady) << what;
        EXPECT_FALSE(rig.engine.cabinet.reportReady) << what;
        EXPECT_NEAR(rig.engine.amp.incomingEnergy / rig.engine.amp.outgoingEnergy, 36.0, 0.36) << what;
        EXPECT_FALSE(rig.engine.amp.fading);
        EXPECT_FALSE(rig.engine.cabinet.fading);
    }
}

TEST(VantrelEngine, LongBlocksRunInChunksWithModelsPickedUpOnce)
{
    const std::vector<float> x = noise(10000, 0.5f);
    std::vector<std::vector<float>> outputs;
    for (const int block : {10000, 512})
    {
        Rig rig(512, 1);
        GainModel* first = rig.put(rig.engine.amp, std::make_unique<GainModel>(1.5f));
        rig.prime();
        GainModel* second = rig.put(rig.engine.amp, std::make_unique<GainModel>(2.5f));
        outputs.push_back(rig.play(x, block));
        EXPECT_LE(first->largestBlock, 512);
        EXPECT_LE(second->largestBlock, 512);
        EXPECT_EQ(second->samples, 10000) << "picked up before the first chunk";
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(VantrelEngine, NonFiniteStateRecoversByTheNextBlock)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float poison : {nan, inf, -inf})
    {
        Rig rig(512, 2);
        rig.engine.setToneGains(6.0f, 6.0f, 6.0f);
        rig.put(rig.engine.amp, std::make_unique<GainModel>(1.0f));
        rig.prime();
        rig.put(rig.engine.amp, std::make_unique<GainModel>(2.0f)); // a comparison is running
        std::vector<float> bad = sine(512, 440.0, 0.2f);
        bad[100] = poison;
        rig.play(bad, 512);

        const std::vector<float> y = rig.play(sine(48000, 440.0, 0.2f), 512);
        for (float v : y)
            ASSERT_TRUE(std::isfinite(v)) << poison;
        EXPECT_TRUE(std::isfinite(rig.engine.gate().gain()));
        EXPECT_TRUE(std::isfinite(rig.engine.amp.outgoingEnergy));
        EXPECT_GT(rms(y, 40000, 48000), 0.1) << poison; // playing again, gate open
    }
}

TEST(VantrelEngine, PrepareSetsTheFadeLengthsAndPreparesHandedOverModels)
{
    VantrelEngine engine;
    auto model = std::make_unique<GainModel>(1.0f);
    GainModel* raw = model.get();
    engine.install(engine.amp, std::move(model), true);
    engine.prepare({44100.0, 256});
    EXPECT_EQ(engine.crossfadeLength(), 4410);
    EXPECT_EQ(engine.switchFadeLength(), 441);
    EXPECT_EQ(raw->info().sampleRate, 44100.0);
    EXPECT_EQ(raw->preparedBlock, 256);
    EXPECT_EQ(engine.amp.current, raw) << "adopted at once by the reset that ends prepare";

    // A rate the engine cannot divide by plays as 48 kHz.
    engine.prepare({0.0, 0});
    EXPECT_EQ(engine.sampleRate(), 48000.0);
    EXPECT_EQ(engine.maxBlockSize(), 4096);
    EXPECT_EQ(engine.crossfadeLength(), 4800);
    EXPECT_EQ(engine.switchFadeLength(), 480);
    EXPECT_EQ(raw->info().sampleRate, 48000.0);
}

TEST(VantrelEngine, ProcessAllocatesNothing)
{
    Rig rig(256, 1);
    rig.engine.setToneGains(3.0f, 0.0f, -3.0f);
    rig.put(rig.engine.amp, std::make_unique<GainModel>(1.0f, -20.0));
    rig.put(rig.engine.cabinet, std::make_unique<DelayModel>(16));
    const std::vector<float> x = noise(10000, 0.3f);
    std::vector<float> out(x.size());
    const auto play = [&](int block)
    {
        tolvane::test::AllocationGuard guard;
        for (int o = 0; o + block <= 10000; o += block)
            rig.engine.process(x.data() + o, x.data() + o, out.data() + o, out.data() + o, block);
        EXPECT_EQ(guard.allocations(), 0u) << "blocks of " << block;
    };

    play(256);
    rig.put(rig.engine.amp, std::make_unique<GainModel>(2.0f, -12.0)); // single change
    play(100);
    rig.put(rig.engine.amp, std::make_unique<GainModel>(1.0f, -18.0)); // joint change
    rig.put(rig.engine.cabinet, std::make_unique<DelayModel>(8));
    play(10000);
    rig.engine.params.ampOn = false;
    rig.engine.params.cabOn = false;
    rig.engine.params.gate = 2;
    rig.engine.ampOffDelay = 32;
    play(64);
    rig.engine.params.ampOn = true;
    rig.engine.params.cabOn = true;
    rig.engine.params.gate = 0;
    play(1000);
}

} // namespace
} // namespace vantrel::test
