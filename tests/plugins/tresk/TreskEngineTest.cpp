// Tresk's engine on rendered audio: the pitch tracker's lags and estimates, onsets, the opening fade and the
// release, the transposition of the committed goat call, the herd and voice stealing, the start positions, the
// spaces, the blend, and the synthetic voices of an empty slot. At 48 and 44.1 kHz; small test-made calls where
// a figure needs an exact input.
#include "plugins/tresk/TreskEngine.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

namespace
{
using tolvane::tresk::PitchTracker;
using tolvane::tresk::TreskEngine;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::vector<float> sine(double hz, double fs, double seconds, float amplitude = 0.5f)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * fs));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * static_cast<float>(std::sin(kTwoPi * hz * static_cast<double>(i) / fs));
    return out;
}

void append(std::vector<float>& to, const std::vector<float>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

std::vector<float> silence(double fs, double seconds)
{
    return std::vector<float>(static_cast<std::size_t>(seconds * fs), 0.0f);
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Renders mono `in` on both inputs in blocks of 64. */
Stereo render(TreskEngine& engine, const std::vector<float>& inL, const std::vector<float>* inR = nullptr)
{
    Stereo out{std::vector<float>(inL.size()), std::vector<float>(inL.size())};
    const auto& right = inR != nullptr ? *inR : inL;
    for (std::size_t start = 0; start < inL.size(); start += 64)
    {
        const int n = static_cast<int>(std::min<std::size_t>(64, inL.size() - start));
        engine.process(inL.data() + start, right.data() + start, out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

/** The committed goat call, decoded from its 16-bit WAV file (a plain 44-byte header). */
std::vector<float> goatCall()
{
    const auto path = tolvane::test::fixturesDir().parent_path().parent_path() / "resources" / "tresk" / "goat.wav";
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<float> frames;
    if (bytes.size() <= 44)
        return frames;
    const std::size_t count = (bytes.size() - 44) / 2;
    frames.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        std::int16_t v = 0;
        std::memcpy(&v, bytes.data() + 44 + 2 * i, 2);
        frames[i] = static_cast<float>(v) / 32768.0f;
    }
    return frames;
}

/** An engine at `fs` whose every slot plays `call` (48 kHz, root `root`). */
std::unique_ptr<TreskEngine> engineWith(const std::vector<float>& call, double fs = 48000.0, float root = 52.0f)
{
    auto engine = std::make_unique<TreskEngine>();
    for (auto& s : engine->samples)
        s = {call.data(), static_cast<int>(call.size()), 48000.0, root};
    engine->prepare(fs, 64);
    return engine;
}

int activeVoices(const TreskEngine& engine)
{
    return static_cast<int>(
        std::count_if(engine.voices.begin(), engine.voices.end(), [](const auto& v) { return v.active; }));
}

/** Per 10 ms: the RMS of `x`. */
std::vector<double> frameRms(const std::vector<float>& x, double fs)
{
    const auto frame = static_cast<std::size_t>(0.01 * fs);
    std::vector<double> out;
    for (std::size_t start = 0; start + frame <= x.size(); start += frame)
    {
        double sum = 0.0;
        for (std::size_t i = start; i < start + frame; ++i)
            sum += static_cast<double>(x[i]) * x[i];
        out.push_back(std::sqrt(sum / static_cast<double>(frame)));
    }
    return out;
}

TEST(TreskTracker, LagsAndDecimationFollowTheRate)
{
    struct Case
    {
        double fs;
        int decimation, minLag, maxLag;
    };
    for (const auto& c :
         {Case{48000.0, 4, 17, 206}, Case{44100.0, 4, 15, 190}, Case{96000.0, 8, 17, 206}, Case{8000.0, 1, 11, 137}})
    {
        SCOPED_TRACE(c.fs);
        PitchTracker t;
        t.prepare(c.fs);
        EXPECT_EQ(t.decimation, c.decimation);
        EXPECT_EQ(t.minLag, c.minLag);
        EXPECT_EQ(t.maxLag, c.maxLag);
        EXPECT_EQ(t.pitchMidi, 52.0f);
    }
}

TEST(TreskTracker, SinesAreFoundWithinATenthOfASemitoneAndSilenceChangesNothing)
{
    for (const double fs : {48000.0, 44100.0})
        for (const double hz : {110.0, 220.0, 440.0})
        {
            SCOPED_TRACE(testing::Message() << fs << " Hz rate, " << hz << " Hz");
            PitchTracker t;
            t.prepare(fs);
            // Fill the window with the tone, then count three further analyses.
            const int hop = 128 * t.decimation;
            const auto tone = sine(hz, fs, 1.0);
            std::size_t i = 0;
            for (; i < static_cast<std::size_t>(4 * hop); ++i)
                t.feedPitch(tone[i]);
            const float expected = 69.0f + 12.0f * static_cast<float>(std::log2(hz / 440.0));
            float previous = t.pitchMidi;
            for (int analysis = 0; analysis < 3; ++analysis)
            {
                for (int k = 0; k < hop; ++k, ++i)
                    t.feedPitch(tone[i]);
                // Each estimate moves the pitch 0.6 of the way to the found note.
                EXPECT_LE(std::fabs(t.pitchMidi - expected), 0.4f * std::fabs(previous - expected) + 0.1f);
                previous = t.pitchMidi;
            }
            for (; i < tone.size(); ++i)
                t.feedPitch(tone[i]);
            EXPECT_NEAR(t.pitchMidi, expected, 0.1f);

            // Silence: once the window holds no more of the tone, the pitch stays where it is.
            for (int k = 0; k < 5 * hop; ++k)
                t.feedPitch(0.0f);
            const float held = t.pitchMidi;
            for (const float x : silence(fs, 0.5))
                t.feedPitch(x);
            EXPECT_EQ(t.pitchMidi, held);
            PitchTracker quiet;
            quiet.prepare(fs);
            for (const float x : sine(220.0, fs, 0.5, 0.0009f)) // mean square 4e-7
                quiet.feedPitch(x);
            EXPECT_EQ(quiet.pitchMidi, 52.0f);
        }
}

TEST(TreskEngine, OnsetsComeOncePerNoteAndNeverWithin90Ms)
{
    for (const double fs : {48000.0, 44100.0})
    {
        SCOPED_TRACE(fs);
        // Four plucked notes 300 ms apart, then a rattle of clicks every 40 ms.
        std::vector<float> in;
        for (int n = 0; n < 4; ++n)
        {
            auto note = sine(196.0, fs, 0.3, 0.6f);
            for (std::size_t i = 0; i < note.size(); ++i)
                note[i] *= static_cast<float>(std::exp(-static_cast<double>(i) / (0.08 * fs)));
            append(in, note);
        }
        const std::size_t rattleStart = in.size();
        for (int k = 0; k < 10; ++k)
        {
            auto click = sine(300.0, fs, 0.004, 0.9f);
            append(in, click);
            append(in, silence(fs, 0.036));
        }

        PitchTracker t;
        t.prepare(fs);
        std::vector<std::size_t> onsets;
        for (std::size_t i = 0; i < in.size(); ++i)
            if (t.follow(in[i]))
                onsets.push_back(i);
        int notes = 0;
        for (auto o : onsets)
            notes += o < rattleStart ? 1 : 0;
        EXPECT_EQ(notes, 4);
        for (std::size_t k = 1; k < onsets.size(); ++k)
            EXPECT_GE(onsets[k] - onsets[k - 1], static_cast<std::size_t>(std::floor(0.09 * fs)));
        EXPECT_GT(onsets.size(), 4u) << "the rattle fires again once the hold-off is over";
    }
}

TEST(TreskEngine, ACallEndsWithItsNoteInALinear60MsFade)
{
    const double fs = 48000.0;
    const std::vector<float> call(96000, 0.5f); // a flat call: the voice's output is its gain
    auto engine = engineWith(call, fs);
    engine->params.character = 0.5f; // tone 1

    auto note = sine(220.0, fs, 0.3, 0.5f);
    render(*engine, note);
    ASSERT_EQ(activeVoices(*engine), 1);
    auto& v = engine->voices[static_cast<std::size_t>(engine->lastVoice)];
    EXPECT_EQ(v.releaseStep, 0.0f);
    const float peak = engine->tracker.peak;

    // The note falls to 10 % of its level: below 14 % of its peak envelope the call is released.
    std::vector<float> quiet = sine(220.0, fs, 0.4, 0.05f);
    std::size_t releasedAt = 0;
    std::vector<float> gains;
    for (std::size_t i = 0; i < quiet.size(); ++i)
    {
        float l = quiet[i], r = quiet[i], ol = 0, orr = 0;
        engine->process(&l, &r, &ol, &orr, 1);
        if (releasedAt == 0 && v.releaseStep > 0.0f)
        {
            releasedAt = i + 1;
            EXPECT_LT(engine->tracker.fastEnv, 0.14f * peak);
        }
        if (releasedAt != 0)
            gains.push_back(v.active ? v.gain : 0.0f);
    }
    ASSERT_NE(releasedAt, 0u);
    const float step = static_cast<float>(1.0 / (0.06 * fs));
    EXPECT_FLOAT_EQ(v.releaseStep, step);
    for (std::size_t k = 0; k + 1 < gains.size() && gains[k + 1] > 0.0f; ++k)
        EXPECT_NEAR(gains[k] - gains[k + 1], step, 1e-5f);
    const auto silentAfter = static_cast<std::size_t>(std::find(gains.begin(), gains.end(), 0.0f) - gains.begin());
    EXPECT_NEAR(static_cast<double>(silentAfter), 0.06 * fs, 2.0);
    EXPECT_FALSE(v.active);
}

TEST(TreskEngine, ACallOpensWithAFadeOfThreeMillisecondsAtEveryRate)
{
    for (const double fs : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(fs);
        const std::vector<float> call(96000, 0.5f);
        auto engine = engineWith(call, fs);
        const auto note = sine(220.0, fs, 0.05, 0.5f);
        std::vector<float> fades; // the lead call's opening gain, one entry a sample from its start
        for (const float x : note)
        {
            float l = x, r = x, ol = 0.0f, orr = 0.0f;
            engine->process(&l, &r, &ol, &orr, 1);
            const auto& v = engine->voices[static_cast<std::size_t>(engine->lastVoice)];
            if (v.active)
                fades.push_back(v.fade);
        }
        ASSERT_FALSE(fades.empty());
        EXPECT_LT(fades.front(), 0.01f) << "the first sample of a call is all but silent";
        for (std::size_t k = 1; k < fades.size(); ++k)
            ASSERT_GE(fades[k], fades[k - 1]);
        const auto full = static_cast<std::size_t>(std::find(fades.begin(), fades.end(), 1.0f) - fades.begin());
        EXPECT_NEAR(static_cast<double>(full + 1) / fs, 0.003, 1.5 / fs);
    }
}

TEST(TreskEngine, TheGoatCallTakesThePlayedPitchClassInItsNearestOctave)
{
    const auto goat = goatCall();
    ASSERT_EQ(goat.size(), 44160u);
    for (const double fs : {48000.0, 44100.0})
    {
        SCOPED_TRACE(fs);
        auto engine = engineWith(goat, fs, tolvane::tresk::kSampleRootMidi[0]);
        // An A3 held for a while: the lead call re-tunes to A as the tracker finds it.
        render(*engine, sine(220.0, fs, 0.8, 0.5f));
        const auto& lead = engine->voices[static_cast<std::size_t>(engine->lastVoice)];
        ASSERT_TRUE(lead.active);
        ASSERT_TRUE(lead.lead);
        EXPECT_LE(std::fabs(lead.semitones), 6.45f);
        const float sounding = tolvane::tresk::kSampleRootMidi[0] + lead.semitones;
        const float pitchClass = std::fmod(sounding + 1200.0f, 12.0f);
        EXPECT_NEAR(pitchClass, 9.0f, 0.15f) << "sounding at MIDI " << sounding;
        EXPECT_NEAR(lead.rate, std::exp2(lead.semitones / 12.0) * 48000.0 / fs, 1e-9);
    }
}

TEST(TreskEngine, StartsStayWithinSixSemitonesAndSizeMovesTheTargetByFive)
{
    const std::vector<float> call(1000, 0.5f);
    auto engine = engineWith(call, 48000.0, 60.0f);
    TreskEngine::Voice v;
    for (float played = 28.0f; played <= 96.0f; played += 0.37f)
    {
        engine->tracker.pitchMidi = played;
        engine->params.size = 0.5f;
        engine->configVoice(v, engine->samples[0], 0, 0.0f, true);
        EXPECT_LE(std::fabs(v.semitones), 6.0f);
        const float octaves = (played - 60.0f - v.semitones) / 12.0f;
        EXPECT_NEAR(octaves, std::round(octaves), 1e-4f) << played;
        EXPECT_EQ(v.octaveShift, -12.0f * std::round(octaves));
    }
    struct Case
    {
        float size, semitones;
    };
    engine->tracker.pitchMidi = 60.0f;
    for (const auto& c : {Case{0.0f, 5.0f}, Case{1.0f, -5.0f}, Case{0.5f, 0.0f}})
    {
        engine->params.size = c.size;
        engine->configVoice(v, engine->samples[0], 0, 0.0f, true);
        EXPECT_FLOAT_EQ(v.semitones, c.semitones) << c.size;
    }
}

TEST(TreskEngine, CharacterAndReverseChooseWhereACallStarts)
{
    const std::vector<float> call(10008, 0.5f);
    auto engine = engineWith(call);
    struct Case
    {
        float character;
        bool reverse;
        double position, rateSign;
    };
    TreskEngine::Voice v;
    for (const auto& c :
         {Case{1.0f, false, 2000.0, 1.0}, Case{0.75f, false, 1000.0, 1.0}, Case{0.5f, false, 0.0, 1.0},
          Case{0.2f, false, 0.0, 1.0}, Case{1.0f, true, 10006.0, -1.0}, Case{0.0f, true, 10006.0, -1.0}})
    {
        SCOPED_TRACE(testing::Message() << c.character << (c.reverse ? " reversed" : ""));
        engine->params.character = c.character;
        engine->params.reverse = c.reverse;
        engine->configVoice(v, engine->samples[0], 0, 0.0f, true);
        EXPECT_NEAR(v.position, c.position, 1e-3);
        EXPECT_EQ(v.rate > 0.0 ? 1.0 : -1.0, c.rateSign);
    }
    // The upper band's gain follows the character at the next control tick.
    engine->params.character = 1.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    engine->process(&x, &x, &y, &z, 1);
    EXPECT_FLOAT_EQ(engine->tone, std::exp2(1.6f));
}

TEST(TreskEngine, HerdNotesFillTheVoicesAndANewNoteStealsTheMostFaded)
{
    const double fs = 48000.0;
    const std::vector<float> call(96000, 0.5f);
    auto engine = engineWith(call, fs, 52.0f);
    engine->params.herd = true;

    // The first note starts three calls at the pitch found so far (the tracker's 52, the calls' root): the
    // lead and two copies 0.19 below and 0.23 above it.
    render(*engine, sine(220.0, fs, 0.005, 0.1f));
    ASSERT_EQ(activeVoices(*engine), 3);
    std::vector<float> copies;
    for (const auto& v : engine->voices)
        if (v.active && !v.lead)
            copies.push_back(v.semitones);
    std::sort(copies.begin(), copies.end());
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_FLOAT_EQ(copies[0], -0.19f);
    EXPECT_FLOAT_EQ(copies[1], 0.23f);
    EXPECT_FLOAT_EQ(engine->voices[static_cast<std::size_t>(engine->lastVoice)].semitones, 0.0f);

    // Held steady long enough to re-arm, then played four times as loud: a second onset while the first
    // calls still sound.
    render(*engine, sine(220.0, fs, 0.8, 0.1f));
    ASSERT_EQ(activeVoices(*engine), 3);
    render(*engine, sine(220.0, fs, 0.02, 0.4f));
    EXPECT_EQ(activeVoices(*engine), 6);
    int released = 0;
    for (const auto& v : engine->voices)
        released += v.releaseStep > 0.0f ? 1 : 0;
    EXPECT_EQ(released, 3);

    // All six sounding: a new lead takes the smallest gain other than the last lead's.
    engine->params.herd = false;
    const std::array<float, 6> gains{0.9f, 0.2f, 0.5f, 0.3f, 0.7f, 0.6f};
    for (std::size_t i = 0; i < gains.size(); ++i)
    {
        auto& v = engine->voices[i];
        engine->configVoice(v, engine->samples[0], 0, 0.0f, i == 1);
        v.gain = gains[i];
        v.releaseStep = 1e-9f;
    }
    engine->lastVoice = 1;
    render(*engine, silence(fs, 0.3));
    ASSERT_EQ(activeVoices(*engine), 6);
    render(*engine, sine(220.0, fs, 0.01, 0.8f));
    EXPECT_EQ(engine->lastVoice, 3);
    EXPECT_TRUE(engine->voices[3].lead);
    EXPECT_EQ(engine->voices[3].gain, 1.0f);
}

TEST(TreskEngine, DelayEchoesRepeatAt042OfThePrevious)
{
    for (const double fs : {48000.0, 44100.0})
    {
        SCOPED_TRACE(fs);
        // The click stands well after the call's opening fade, so it sounds at its full height.
        std::vector<float> click(400, 0.0f);
        click[300] = 0.5f;
        auto engine = engineWith(click, fs, 52.0f);
        engine->params.space = 2;
        engine->params.character = 0.5f;
        engine->params.blend = 1.0f;
        auto in = sine(220.0, fs, 0.005, 0.6f);
        append(in, silence(fs, 1.5));
        const auto out = render(*engine, in).left;

        // The echo train: the click's own peak, then every floor(0.28 fs) + 4 samples at 0.42 of the last.
        const auto spacing = static_cast<std::size_t>(std::floor(0.28 * fs)) + 4;
        std::vector<double> wet(out.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            wet[i] = std::atanh(std::clamp(static_cast<double>(out[i]) / 0.95, -0.999999, 0.999999));
        const auto first = static_cast<std::size_t>(
            std::max_element(wet.begin(), wet.begin() + static_cast<long>(spacing / 2)) - wet.begin());
        ASSERT_GT(wet[first], 0.1);
        const double echo1 = wet[first + spacing];
        EXPECT_NEAR(echo1 / wet[first], 0.6, 1e-3);
        for (int k = 2; k <= 4; ++k)
        {
            const double here = wet[first + spacing * static_cast<std::size_t>(k)];
            const double before = wet[first + spacing * static_cast<std::size_t>(k - 1)];
            EXPECT_NEAR(here / before, 0.42, 2e-3) << "echo " << k;
        }
        // Nothing between the echoes.
        EXPECT_LT(std::fabs(wet[first + spacing / 2]), 1e-6);
        EXPECT_EQ(engine->delayLine.size(), spacing);
    }
}

TEST(TreskEngine, BlendZeroIsTheInputAndBlendOneHasNoDry)
{
    const auto goat = goatCall();
    for (const int space : {0, 1, 2})
    {
        SCOPED_TRACE(space);
        auto engine = engineWith(goat);
        engine->params.space = space;
        engine->params.herd = true;
        const auto left = sine(220.0, 48000.0, 0.5, 0.5f);
        const auto right = sine(330.0, 48000.0, 0.5, 0.3f);
        engine->params.blend = 0.0f;
        const auto dry = render(*engine, left, &right);
        EXPECT_EQ(dry.left, left);
        EXPECT_EQ(dry.right, right);

        engine->params.blend = 1.0f;
        const auto wet = render(*engine, left, &right);
        EXPECT_EQ(wet.left, wet.right) << "the calls are mono and no dry signal is left";
        EXPECT_GT(*std::max_element(wet.left.begin(), wet.left.end()), 0.05f);
    }
}

TEST(TreskEngine, ReverbKeepsRingingAfterTheCallAndStaysFinite)
{
    const auto goat = goatCall();
    auto engine = engineWith(goat);
    engine->params.space = 1;
    auto in = sine(220.0, 48000.0, 0.3, 0.5f);
    append(in, silence(48000.0, 2.0));
    const auto out = render(*engine, in).left;
    const auto rms = frameRms(out, 48000.0);
    // The call ends with the note; the reverb is still heard 0.5 s later and has died away by the end.
    EXPECT_GT(rms[110], 1e-3);
    EXPECT_LT(rms.back(), rms[40] * 0.05);
    for (const float x : out)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(TreskEngine, AnEmptySlotIsVoicedByTheSyntheticLayer)
{
    const double fs = 48000.0;
    TreskEngine engine; // every slot empty
    engine.prepare(fs, 64);

    // The goat holds a note for 2.5 s: the layer releases it after 1.3 s and is silent 0.35 s later.
    engine.params.animal = 0;
    const auto held = sine(220.0, fs, 2.5, 0.5f);
    const auto goat = frameRms(render(engine, held).left, fs);
    const double loud = *std::max_element(goat.begin(), goat.begin() + 130);
    EXPECT_GT(loud, 0.02);
    EXPECT_GT(goat[100], loud * 0.05) << "still sounding at 1.0 s";
    for (std::size_t f = 170; f < goat.size(); ++f)
        ASSERT_LT(goat[f], 1e-4) << "frame " << f;
    EXPECT_EQ(activeVoices(engine), 0);

    // The pig grunts once per note below character 0.1, and keeps grunting above it.
    const auto grunts = [&](float character)
    {
        TreskEngine pig;
        pig.prepare(fs, 64);
        pig.params.animal = 4;
        pig.params.character = character;
        const auto rms = frameRms(render(pig, sine(220.0, fs, 2.0, 0.5f)).left, fs);
        const double top = *std::max_element(rms.begin(), rms.end());
        int count = 0;
        bool above = false;
        for (const double r : rms)
        {
            if (!above && r > 0.3 * top)
                ++count;
            above = r > 0.1 * top ? (above || r > 0.3 * top) : false;
        }
        return count;
    };
    EXPECT_EQ(grunts(0.05f), 1);
    EXPECT_GE(grunts(0.5f), 3);
}

TEST(TreskEngine, BeforePrepareTheInputPassesAndNothingMoves)
{
    TreskEngine engine;
    const auto in = sine(220.0, 48000.0, 0.05, 0.5f);
    const auto out = render(engine, in);
    EXPECT_EQ(out.left, in);
    EXPECT_EQ(out.right, in);
    EXPECT_EQ(engine.tracker.fastEnv, 0.0f);
    EXPECT_EQ(engine.controlCountdown, 0);
}

TEST(TreskEngine, NamesOfTheAnimalsAndTheirCalls)
{
    EXPECT_STREQ(TreskEngine::animalName(-1), "GOAT");
    EXPECT_STREQ(TreskEngine::characterName(-1), "BLEAT");
    EXPECT_STREQ(TreskEngine::animalName(7), "DONKEY");
    EXPECT_STREQ(TreskEngine::characterName(9), "HEE-HAW");
    EXPECT_STREQ(TreskEngine::characterName(4), "SNOUT");
}

} // namespace
