#include "amp/engine/dual_rig/DualRig.h"
#include "tests/amp/engine/DualRigTestRig.h"
#include "tests/amp/engine/TestModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace vantrel::test
{
namespace
{

/** Model files for the analysis: names mapped to test models; every load is logged. */
struct Files
{
    std::map<std::string, std::function<std::unique_ptr<Model>()>> makers{
        {"amp.nam", [] { return std::make_unique<TanhModel>(2.0f); }},
        {"inverted.nam", [] { return std::make_unique<TanhModel>(-2.0f); }},
        {"quiet.nam", [] { return std::make_unique<GainModel>(0.05f); }},
        {"loud.nam", [] { return std::make_unique<GainModel>(20.0f); }},
        {"cab.wav", [] { return std::make_unique<DelayModel>(0); }},
        {"late7.wav", [] { return std::make_unique<DelayModel>(7); }},
    };
    std::vector<std::string> loads;

    DualRig::ModelLoader loader()
    {
        return [this](const std::string& path)
        {
            loads.push_back(path);
            LoadResult result;
            const auto maker = makers.find(path);
            if (maker == makers.end())
            {
                result.status = LoadResult::kCannotOpen;
                result.message = "That file could not be opened.";
                return result;
            }
            result.model = maker->second();
            result.status = LoadResult::kBuilt;
            return result;
        };
    }
};

RigAlign measure(Files& files,
                 const DualRig::ChainPaths& a,
                 const DualRig::ChainPaths& b,
                 int maxLead = 54,
                 const std::vector<float>& played = {})
{
    return DualRig::measure(a, b, VantrelEngine::Params{}, kRate, played, maxLead, files.loader());
}

TEST(RigAlignMeasure, FindsLagPolarityAndGain)
{
    const struct
    {
        const char* what;
        DualRig::ChainPaths a, b;
        int maxLead;
        int lag;
        float polarity;
        float gainB;
    } cases[] = {
        {"identical chains", {"amp.nam", "cab.wav", false, 0}, {"amp.nam", "cab.wav", false, 0}, 54, 0, 1.0f, 1.0f},
        {"inverted rig B", {"amp.nam", "", false, 0}, {"inverted.nam", "", false, 0}, 54, 0, -1.0f, 1.0f},
        {"rig B 7 samples late",
         {"amp.nam", "cab.wav", false, 0},
         {"amp.nam", "late7.wav", false, 0},
         54,
         7,
         1.0f,
         1.0f},
        {"rig A padded by 5", {"amp.nam", "", false, 5}, {"amp.nam", "", false, 0}, 54, -5, 1.0f, 1.0f},
        {"rig B far too quiet", {"amp.nam", "", false, 0}, {"quiet.nam", "", false, 0}, 54, 0, 1.0f, 4.0f},
        {"rig B far too loud", {"amp.nam", "", false, 0}, {"loud.nam", "", false, 0}, 54, 0, 1.0f, 0.25f},
    };
    for (const auto& c : cases)
    {
        Files files;
        const RigAlign r = measure(files, c.a, c.b, c.maxLead);
        ASSERT_TRUE(r.valid) << c.what;
        EXPECT_FALSE(r.fromPlaying) << c.what;
        EXPECT_EQ(r.lag, c.lag) << c.what;
        EXPECT_EQ(r.polarity, c.polarity) << c.what;
        EXPECT_EQ(r.delayA, std::max(c.lag, 0)) << c.what;
        EXPECT_EQ(r.delayB, std::max(-c.lag, 0)) << c.what;
        if (c.gainB == 1.0f)
        {
            EXPECT_NEAR(r.gainB, 1.0f, 1e-4f) << c.what;
            EXPECT_NEAR(r.rho[0], 1.0f, 1e-4f) << c.what;
            EXPECT_LT(r.rho[20], 0.9f) << c.what << ": 10 ms apart the rigs no longer match";
            EXPECT_NEAR(r.worstBandDb, 10.0 * std::log10(2.0), 0.05) << c.what << ": in phase, equal level";
        }
        else
        {
            EXPECT_EQ(r.gainB, c.gainB) << c.what;
        }

        // Candidates: at most six, strongest first, further apart than 8 samples.
        ASSERT_FALSE(r.candidates.empty()) << c.what;
        EXPECT_LE(r.candidates.size(), 6u) << c.what;
        EXPECT_EQ(r.candidates.front().lag, r.lag) << c.what;
        for (std::size_t i = 1; i < r.candidates.size(); ++i)
        {
            EXPECT_LE(r.candidates[i].score, r.candidates[i - 1].score) << c.what;
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_GT(std::abs(r.candidates[i].lag - r.candidates[j].lag), 8) << c.what;
        }
    }
}

TEST(RigAlignMeasure, MaxLeadZeroForbidsPositiveLags)
{
    Files files;
    const RigAlign r = measure(files, {"amp.nam", "cab.wav", false, 0}, {"amp.nam", "late7.wav", false, 0}, 0);
    ASSERT_TRUE(r.valid);
    EXPECT_LE(r.lag, 0);
    for (const RigAlign::Candidate& c : r.candidates)
        EXPECT_LE(c.lag, 0);
    EXPECT_EQ(r.candidates.front().lag, 0) << "the strongest non-positive lag heads the candidates";
}

// The search covers 3 ms either way (144 samples at 48 kHz); a lead beyond it in either direction stands for
// the search's own end instead of leaving no lag to choose from.
TEST(RigAlignMeasure, ALeadBeyondTheSearchIsClampedToIt)
{
    struct Case
    {
        int maxLead;
        int lag;
    };
    for (const Case c : {Case{-145, -144}, Case{-100000, -144}, Case{std::numeric_limits<int>::min(), -144},
                         Case{145, 7}, Case{std::numeric_limits<int>::max(), 7}})
    {
        SCOPED_TRACE(c.maxLead);
        Files files;
        const RigAlign r = measure(files, {"amp.nam", "cab.wav", false, 0}, {"amp.nam", "late7.wav", false, 0}, c.maxLead);
        ASSERT_TRUE(r.valid);
        EXPECT_EQ(r.lag, c.lag);
        ASSERT_FALSE(r.candidates.empty());
        for (const RigAlign::Candidate& candidate : r.candidates)
            EXPECT_LE(candidate.lag, std::clamp(c.maxLead, -144, 144));
    }
}

TEST(RigAlignMeasure, MeasuresThePlayersOwnPlayingWhenGiven)
{
    Files files;
    const std::vector<float> played = noise(48000 * 2, 0.2f, 9);
    const RigAlign r = measure(files, {"amp.nam", "cab.wav", false, 0}, {"amp.nam", "late7.wav", false, 0}, 54, played);
    ASSERT_TRUE(r.valid);
    EXPECT_TRUE(r.fromPlaying);
    EXPECT_EQ(r.lag, 7);
}

TEST(RigAlignMeasure, StopsWithoutAnAmpAndSkipsAFailingCabinet)
{
    {
        Files files;
        const RigAlign r = measure(files, {"missing.nam", "", false, 0}, {"amp.nam", "", false, 0});
        EXPECT_FALSE(r.valid);
        EXPECT_EQ(files.loads, std::vector<std::string>{"missing.nam"}) << "rig B is not built when rig A fails";
    }
    {
        Files files;
        const RigAlign r = measure(files, {"", "cab.wav", true, 0}, {"amp.nam", "", false, 0});
        EXPECT_FALSE(r.valid) << "an empty amp path stops the analysis even with the amp switched off";
        EXPECT_TRUE(files.loads.empty());
    }
    {
        Files files;
        const RigAlign r = measure(files, {"amp.nam", "", false, 0}, {"amp.nam", "missing.wav", false, 0});
        EXPECT_TRUE(r.valid) << "a cabinet that does not load is left out";
        EXPECT_EQ(r.lag, 0);
    }
    {
        Files files;
        const RigAlign r = measure(files, {"amp.nam", "cab.wav", true, 0}, {"amp.nam", "cab.wav", true, 0});
        EXPECT_TRUE(r.valid) << "a switched-off amp renders the cabinet alone";
        EXPECT_EQ(files.loads, (std::vector<std::string>{"cab.wav", "cab.wav"}));
    }
    {
        Files files;
        const RigAlign r =
            measure(files, {"amp.nam", "", false, 0}, {"amp.nam", "", false, 0}, 54, std::vector<float>(48000, 0.0f));
        EXPECT_FALSE(r.valid) << "silence";
        EXPECT_TRUE(r.fromPlaying);
    }
}

TEST(RigAlignMeasure, TestSignalIsAlwaysTheSame)
{
    const std::vector<float> x = DualRig::testSignal(48000.0);
    EXPECT_EQ(x, DualRig::testSignal(48000.0));
    ASSERT_EQ(x.size(), 96960u);
    for (std::size_t i = 0; i < 2400; ++i)
        ASSERT_EQ(x[i], 0.0f);
    EXPECT_NE(x[2400], 0.0f) << "the first string starts 50 ms in";
    EXPECT_EQ(DualRig::testSignal(44100.0).size(), 2205u + 6u * 9702u + 28665u);
}

TEST(RigAlignMeasure, BandGainsTellPhaseFromCancellation)
{
    const std::vector<float> a = DualRig::testSignal(48000.0);
    std::vector<float> b = a;
    const auto inPhase = DualRig::bandGainsDb(a, b, 0, 1.0f, 12000, a.size(), kRate);
    const auto cancelled = DualRig::bandGainsDb(a, b, 0, -1.0f, 12000, a.size(), kRate);
    for (int band = 0; band < 4; ++band)
    {
        EXPECT_NEAR(inPhase[static_cast<std::size_t>(band)], 3.0103f, 0.01f) << "band " << band;
        EXPECT_LT(cancelled[static_cast<std::size_t>(band)], -100.0f) << "band " << band;
    }
}

/** A rig playing "One amp" in blocks of 500 with rig A's amp about to be replaced. */
struct ChangingRig : Rig
{
    ChangingRig() : Rig(500)
    {
        put(rig.engineA, rig.engineA.amp, std::make_unique<GainModel>(1.0f));
        play(std::vector<float>(500, 0.0f), 500); // started, engines primed
    }
};

RigAlign delayedBy(int delay)
{
    RigAlign r;
    r.delayA = delay;
    r.delayB = delay;
    r.valid = true;
    return r;
}

TEST(RigAlignHandOver, WaitsForAModelChangeAndFadesAtItsSwitchPoint)
{
    ChangingRig r;
    r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
    r.rig.storedAlignment.publish(delayedBy(100));

    // The change is compared for 4800 samples: the alignment waits (its publication not yet taken) until the
    // block in which the new model becomes audible, 300 samples into the tenth block.
    const std::vector<float> x = sine(500 * 12, 330.0, 0.3f);
    std::vector<int> delays;
    std::vector<std::uint64_t> serials;
    const Stereo out = r.play(x, x, 500,
                              [&](std::size_t)
                              {
                                  delays.push_back(r.rig.appliedAlignment().delayA);
                                  serials.push_back(r.rig.takenAlignmentSerial());
                              });
    for (int block = 1; block <= 9; ++block)
    {
        EXPECT_EQ(delays[static_cast<std::size_t>(block)], 0) << "block " << block;
        EXPECT_EQ(serials[static_cast<std::size_t>(block)], 0u) << "block " << block;
    }
    EXPECT_EQ(delays[10], 100);
    EXPECT_EQ(serials[10], 1u);

    const std::size_t switchPoint = 9 * 500 + 300;
    for (std::size_t t = 0; t < x.size(); ++t)
    {
        const float now = x[t];
        const float late = t >= 100 ? x[t - 100] : 0.0f;
        float expected = now;
        if (t >= switchPoint + 480)
            expected = late;
        else if (t >= switchPoint)
            expected = now + (late - now) * (static_cast<float>(t - switchPoint) / 480.0f);
        ASSERT_NEAR(out.left[t], expected, 1e-6f) << "sample " << t;
    }
}

TEST(RigAlignHandOver, TakesARecordAtOnceWhenNothingChangesAndIgnoresAnEqualOne)
{
    ChangingRig r;
    const std::vector<float> x = sine(2000, 330.0, 0.3f);

    r.rig.storedAlignment.publish(delayedBy(0)); // equal to the applied one: nothing audible
    Stereo out = r.play(x, 500);
    EXPECT_EQ(r.rig.takenAlignmentSerial(), 1u);
    EXPECT_LT(largestDifference(out.left, x, 0, x.size()), 1e-7);

    r.rig.storedAlignment.publish(delayedBy(50));
    r.play(std::vector<float>(100, 0.1f), 100);
    EXPECT_EQ(r.rig.appliedAlignment().delayA, 50);
    EXPECT_EQ(r.rig.alignmentFadeRemaining(), 380) << "a 10 ms fade from the first sample";

    // After a playback gap the next record is taken without a fade.
    r.rig.storedAlignment.publish(delayedBy(20));
    r.rig.markNotStarted();
    r.play(std::vector<float>(100, 0.1f), 100);
    EXPECT_EQ(r.rig.appliedAlignment().delayA, 20);
    EXPECT_EQ(r.rig.alignmentFadeRemaining(), 0);
}

TEST(RigAlignHandOver, BusyFlagDelaysTheHandOverByABlock)
{
    ChangingRig r;
    r.rig.storedAlignment.publish(delayedBy(30));
    r.rig.storedAlignment.lock();
    r.play(std::vector<float>(500, 0.1f), 500);
    EXPECT_EQ(r.rig.appliedAlignment().delayA, 0);
    r.rig.storedAlignment.unlock();
    r.play(std::vector<float>(500, 0.1f), 500);
    EXPECT_EQ(r.rig.appliedAlignment().delayA, 30);
}

/** "Two amps" with rig B's own amp, spread fully apart. */
struct TwoAmps : Rig
{
    TwoAmps(float gainA, float gainB, int block) : Rig(block)
    {
        rig.params.twoAmps = true;
        rig.params.spread = 1.0f;
        rig.rigBOwnAmp = true;
        rig.prepare({kRate, block});
        a = put(rig.engineA, rig.engineA.amp, std::make_unique<GainModel>(gainA));
        put(rig.engineB, rig.engineB.amp, std::make_unique<GainModel>(gainB));
    }

    GainModel* a = nullptr;
};

TEST(RigLevelTracking, MovesAtMost1Point5DbPerSecondAndStopsAt12Db)
{
    // One rig is 20 dB louder than the other: the tracker moves rig B toward it, but only as far as 12 dB.
    for (const auto& [gainA, gainB, direction] : {std::tuple{10.0f, 1.0f, 1.0f}, {1.0f, 10.0f, -1.0f}})
    {
        TwoAmps r(gainA, gainB, 480);
        const std::vector<float> x = sine(48000 * 10, 220.0, 0.05f);
        std::vector<float> gainDb;
        r.play(x, x, 480,
               [&](std::size_t) { gainDb.push_back(direction * static_cast<float>(toDb(r.rig.lastRigBGain()))); });

        const std::size_t second = 100; // blocks
        for (std::size_t i = 1; i + second < gainDb.size(); ++i)
            ASSERT_LE(gainDb[i + second] - gainDb[i], 1.5f + 0.01f) << "block " << i; // linear steps between
        EXPECT_GT(gainDb[800], 11.0f) << direction;
        EXPECT_LT(gainDb[800], 12.0f) << direction;
        EXPECT_NEAR(gainDb.back(), 12.0f, 0.01f) << direction;
    }
}

TEST(RigLevelTracking, ModelChangeWhileHoldingMovesRigBWithTheChangeOver10ms)
{
    TwoAmps r(1.0f, 1.0f, 10);
    const std::vector<float> x = sine(48000 * 2, 1000.0, 0.1f);
    r.play(x, x, 10, [](std::size_t) {});
    const float before = r.rig.lastRigBGain();
    EXPECT_NEAR(before, 1.0f, 0.01f) << "equal rigs";

    // A louder model in rig A (+3 dB): rig B follows it from the switch point over 10 ms.
    r.rig.noteChainChange();
    r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(std::sqrt(2.0f)));
    std::vector<float> gain;
    r.play(x, x, 10, [&](std::size_t) { gain.push_back(r.rig.lastRigBGain()); });

    const float raised = before * std::sqrt(2.0f);
    // The change is compared for 4800 samples (480 blocks); the fade runs over the next 48 blocks.
    for (std::size_t block = 1; block <= 480; ++block)
        ASSERT_EQ(gain[block], before) << "block " << block;
    for (std::size_t block = 481; block <= 528; ++block)
    {
        const float share = static_cast<float>(block - 480) * 10.0f / 480.0f;
        ASSERT_NEAR(gain[block], before + (raised - before) * share, 1e-4f) << "block " << block;
    }
    EXPECT_NEAR(gain.back(), raised, 1e-4f) << "held until a new alignment is published";
    EXPECT_TRUE(r.rig.levelTracker().holding);

    // A publication releases the tracker: it starts again from the published gain, gliding over 250 ms.
    RigAlign fresh;
    fresh.gainB = 1.25f;
    fresh.valid = true;
    r.rig.storedAlignment.publish(fresh);
    r.play(std::vector<float>(12000, 0.1f), 10);
    EXPECT_FALSE(r.rig.levelTracker().holding);
    EXPECT_NEAR(r.rig.lastRigBGain(), 1.25f, 1e-3f);
}

} // namespace
} // namespace vantrel::test
