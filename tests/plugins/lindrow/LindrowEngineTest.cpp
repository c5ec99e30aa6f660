// The reverse answer on rendered audio at 48 kHz, driven one sample or one block at a time as the processor
// drives it: phrases and their answers, speeds and bounds, echoes and palindromes, voice stealing, ducking,
// the mix law, Flow mode and the space stage.
#include "plugins/lindrow/LindrowEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
using lindrow::LindrowEngine;
using lindrow::LindrowSpace;
constexpr double kRate = 48000.0;

/** One engine fed a mono signal one sample at a time, so every state change can be pinned to its sample. */
struct Driver
{
    LindrowEngine engine;
    long long samples = 0;
    float lastOutL = 0.0f, lastOutR = 0.0f;

    explicit Driver(LindrowEngine::Params p = {}, double rate = kRate)
    {
        engine.params = p;
        engine.prepare(rate, 64);
    }

    void step(float x)
    {
        float l = x, r = x;
        engine.process(&l, &r, &l, &r, 1);
        lastOutL = l;
        lastOutR = r;
        ++samples;
    }

    /** A square wave at amplitude 0.5: the follower settles at 0.5, far above any open level. */
    void loud(long long n)
    {
        for (long long i = 0; i < n; ++i)
            step((samples & 16) ? 0.5f : -0.5f);
    }

    /** Silence until an answer starts (true) or `limit` samples pass (false). */
    bool silenceUntilAnswer(long long limit)
    {
        const int before = engine.answerCount;
        for (long long i = 0; i < limit; ++i)
        {
            step(0.0f);
            if (engine.answerCount != before)
                return true;
        }
        return false;
    }
};

/** The samples the gate stays open for `loudSamples` of loud input and the silence after it, and the sample of
    the last open one. */
struct Phrase
{
    long long open = 0;
    long long lastOpenAt = -1;
    long long answeredAt = -1;
    int writeIndexAtAnswer = 0;
};

Phrase playPhrase(Driver& d, long long loudSamples, long long silenceLimit = 200000)
{
    Phrase p;
    const int before = d.engine.answerCount;
    for (long long i = 0; i < loudSamples + silenceLimit; ++i)
    {
        d.step(i < loudSamples ? ((d.samples & 16) ? 0.5f : -0.5f) : 0.0f);
        if (d.engine.gateOpen)
        {
            ++p.open;
            p.lastOpenAt = d.samples;
        }
        if (d.engine.answerCount != before)
        {
            p.answeredAt = d.samples;
            p.writeIndexAtAnswer = d.engine.writeIndex;
            break;
        }
    }
    return p;
}

/** The loud stretch that keeps the gate open for exactly `openSamples` (the follower's decay adds a tail). */
long long loudForOpen(long long openSamples, LindrowEngine::Params params = {})
{
    Driver probe(params);
    const auto first = playPhrase(probe, openSamples);
    return openSamples + (openSamples - first.open);
}

const LindrowEngine::Voice* activeVoice(const LindrowEngine& e)
{
    for (const auto& v : e.voices)
        if (v.active && !v.released)
            return &v;
    return nullptr;
}

TEST(LindrowEngine, OneSecondPhraseIsAnsweredWithItsPreRollsAndEndsThreeQuartersOfTheSilenceBack)
{
    const long long loud = loudForOpen(48000);
    Driver d;
    const auto phrase = playPhrase(d, loud);
    ASSERT_EQ(phrase.open, 48000);
    ASSERT_GE(phrase.answeredAt, 0);

    EXPECT_EQ(d.engine.silenceSamples(), 9408);
    EXPECT_EQ(phrase.answeredAt - phrase.lastOpenAt, 9408) << "the answer waits for the whole closing silence";

    const auto* v = activeVoice(d.engine);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->length, 53760);
    EXPECT_EQ(v->duration, 53760);
    EXPECT_FALSE(v->forward);
    const int n = d.engine.historySize;
    EXPECT_EQ(v->start, ((phrase.writeIndexAtAnswer - 7056) % n + n) % n);
    EXPECT_EQ(d.engine.answerCount, 1);
}

TEST(LindrowEngine, SpeedSetsHowLongTheAnswerPlaysAndAnswerBoundsItsLength)
{
    struct Case
    {
        int speed;
        float answer;
        long long open;
        int length, duration;
    };
    const Case cases[] = {
        {1, 0.5f, 48000, 53760, 107520},   // Half
        {2, 0.5f, 48000, 53760, 26880},    // Double
        {0, 1.0f, 480000, 288000, 288000}, // 6 s at most
        {1, 1.0f, 480000, 176000, 352000}, // Half: rate / (1 + rate) of the ring, 3.67 s
    };
    for (const auto& c : cases)
    {
        LindrowEngine::Params p;
        p.speed = c.speed;
        p.answer = c.answer;
        Driver d(p);
        const auto phrase = playPhrase(d, loudForOpen(c.open, p));
        ASSERT_GE(phrase.answeredAt, 0);
        const auto* v = activeVoice(d.engine);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->length, c.length) << "speed " << c.speed << " answer " << c.answer;
        EXPECT_EQ(v->duration, c.duration) << "speed " << c.speed << " answer " << c.answer;
    }
}

TEST(LindrowEngine, ThePhraseComesBackBackwards)
{
    // A phrase that swells from nothing to loud is answered loud first, fading to nothing; mix 1 and no
    // space leave the answer alone on the output.
    LindrowEngine::Params p;
    p.mix = 1.0f;
    p.space = 0.0f;
    p.swell = 0.0f;
    Driver d(p);
    const int n = 48000;
    for (int i = 0; i < n; ++i)
        d.step(0.6f * static_cast<float>(i) / n * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * i / 48000.0f));
    ASSERT_TRUE(d.silenceUntilAnswer(100000));
    std::vector<float> out;
    for (int i = 0; i < 60000; ++i)
    {
        d.step(0.0f);
        out.push_back(d.lastOutL);
    }
    const auto rms = [&](int from, int to)
    {
        double s = 0.0;
        for (int i = from; i < to; ++i)
            s += double(out[std::size_t(i)]) * out[std::size_t(i)];
        return std::sqrt(s / (to - from));
    };
    // The answer starts in the closing silence (the follower's decay, then three quarters of the silence), so
    // its first stretch is quiet; then comes the loud end of the phrase, fading towards its quiet start.
    EXPECT_LT(rms(0, 8000), 0.01);
    EXPECT_GT(rms(15000, 21000), 3.0 * rms(52000, 58000));
    EXPECT_GT(rms(15000, 21000), 0.3);
}

TEST(LindrowEngine, FlowStartsNoAnswerAndPlaysTheNewestInputBackwards)
{
    LindrowEngine::Params p;
    p.mode = 1;
    Driver d(p);
    const auto phrase = playPhrase(d, 48000, 30000);
    EXPECT_LT(phrase.answeredAt, 0);
    EXPECT_EQ(d.engine.answerCount, 0);
    EXPECT_FALSE(d.engine.phraseActive) << "the phrase still ends";
    for (const auto& v : d.engine.voices)
        EXPECT_FALSE(v.active);

    // Two readers half a window apart.
    EXPECT_EQ(d.engine.flowWindow, static_cast<int>(0.1f * std::pow(15.0f, 0.5f) * 48000.0f));
    Driver f(p);
    f.loud(1);
    EXPECT_DOUBLE_EQ(f.engine.flowPos[1] - f.engine.flowPos[0], f.engine.flowWindow / 2);
}

TEST(LindrowEngine, EchoRepeatsBackwardAtFallingGainsAndPalinAlternates)
{
    for (const int echo : {1, 2})
    {
        LindrowEngine::Params p;
        p.echo = echo;
        p.answer = 0.0f; // 0.25 s answers keep the passes short
        Driver d(p);
        ASSERT_GE(playPhrase(d, 12000).answeredAt, 0);
        std::size_t voice = 0;
        while (!d.engine.voices[voice].active)
            ++voice;
        std::vector<float> gains{d.engine.voices[voice].echoGain};
        std::vector<bool> forward{d.engine.voices[voice].forward};
        int lastAge = 0;
        while (d.engine.voices[voice].active)
        {
            d.step(0.0f);
            const auto& v = d.engine.voices[voice];
            if (v.active && v.age < lastAge)
            {
                gains.push_back(v.echoGain);
                forward.push_back(v.forward);
            }
            lastAge = v.age;
        }
        ASSERT_EQ(gains.size(), 8u) << "echo " << echo;
        float g = 1.0f;
        for (std::size_t i = 0; i < gains.size(); ++i, g *= 0.55f)
        {
            EXPECT_NEAR(gains[i], g, 1e-6f);
            EXPECT_EQ(forward[i], echo == 2 && i % 2 == 1) << "echo " << echo << " pass " << i;
        }
    }

    LindrowEngine::Params off;
    off.answer = 0.0f;
    Driver d(off);
    ASSERT_GE(playPhrase(d, 12000).answeredAt, 0);
    const int duration = activeVoice(d.engine)->duration;
    for (int i = 0; i < duration; ++i)
        d.step(0.0f);
    EXPECT_EQ(activeVoice(d.engine), nullptr) << "with Echo off one pass";
}

TEST(LindrowEngine, AFourthAnswerTakesTheVoiceFurthestIntoItsPassAndTheOthersFade)
{
    Driver d;
    const int ages[] = {100, 500, 300};
    for (std::size_t i = 0; i < 3; ++i)
    {
        auto& v = d.engine.voices[i];
        v.active = true;
        v.length = 1000;
        v.duration = 10'000'000;
        v.age = ages[i];
    }
    ASSERT_GE(playPhrase(d, 12000).answeredAt, 0);
    EXPECT_TRUE(d.engine.voices[1].active);
    EXPECT_FALSE(d.engine.voices[1].released);
    EXPECT_LE(d.engine.voices[1].age, 1) << "a new answer, one sample played at most";
    EXPECT_NE(d.engine.voices[1].length, 1000);
    EXPECT_TRUE(d.engine.voices[0].released);
    EXPECT_TRUE(d.engine.voices[2].released);

    // 80 ms of fading, then they are gone.
    for (int i = 0; i < 3830; ++i)
        d.step(0.0f);
    EXPECT_TRUE(d.engine.voices[0].active);
    for (int i = 0; i < 20; ++i)
        d.step(0.0f);
    EXPECT_FALSE(d.engine.voices[0].active);
    EXPECT_FALSE(d.engine.voices[2].active);
    EXPECT_TRUE(d.engine.voices[1].active);
}

TEST(LindrowEngine, DeepDuckCutsAnswersOnceThePlayingIsSixTenthsOfTheWayToTheOpenLevel)
{
    for (const float duck : {0.91f, 0.92f})
    {
        LindrowEngine::Params p;
        p.duck = duck;
        Driver d(p);
        auto& v = d.engine.voices[0];
        v.active = true;
        v.length = 1000;
        v.duration = 10'000'000;
        // A slowly rising level crosses the gate's span.
        bool releasedAfterSixTenths = false, releasedBefore = false;
        for (int i = 0; i < 48000 && !d.engine.voices[0].released; ++i)
        {
            d.step(((i & 8) ? 0.05f : -0.05f) * static_cast<float>(i) / 48000.0f);
            if (d.engine.voices[0].released)
            {
                releasedAfterSixTenths = d.engine.duckAmount > 0.6f;
                releasedBefore = !releasedAfterSixTenths;
            }
        }
        if (duck < 0.92f)
            EXPECT_FALSE(d.engine.voices[0].released);
        else
        {
            EXPECT_TRUE(releasedAfterSixTenths);
            EXPECT_FALSE(releasedBefore);
        }
    }
}

TEST(LindrowEngine, MixLawAndTheMixOnRenderedAudio)
{
    struct Case
    {
        float mix, dry, wet;
    };
    for (const auto& c : {Case{0.0f, 1.0f, 0.0f}, Case{0.5f, 1.0f, 2.0f}, Case{1.0f, 0.0f, 2.0f}, Case{0.25f, 1.0f, 1.0f}})
    {
        float dry = -1.0f, wet = -1.0f;
        LindrowEngine::mixGains(c.mix, dry, wet);
        EXPECT_NEAR(dry, c.dry, 1e-6f) << c.mix;
        EXPECT_NEAR(wet, c.wet, 1e-6f) << c.mix;
    }

    // Mix 0 leaves the input as it came, answers and all.
    LindrowEngine::Params p;
    p.mix = 0.0f;
    LindrowEngine e;
    e.params = p;
    e.prepare(kRate, 64);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> l(96000), r(96000);
    for (std::size_t i = 0; i < l.size(); ++i)
    {
        const bool playing = (i / 24000) % 2 == 0;
        l[i] = playing ? u(rng) : 0.0f;
        r[i] = playing ? u(rng) : 0.0f;
    }
    auto outL = l, outR = r;
    for (std::size_t at = 0; at < l.size(); at += 64)
        e.process(outL.data() + at, outR.data() + at, outL.data() + at, outR.data() + at, 64);
    EXPECT_GE(e.answerCount, 1);
    EXPECT_EQ(outL, l);
    EXPECT_EQ(outR, r);
}

TEST(LindrowEngine, ARateOfZeroPreparesAFortyEightKilohertzEngine)
{
    LindrowEngine e;
    e.prepare(0.0, 64);
    EXPECT_EQ(e.historySize, 576000);
    EXPECT_FLOAT_EQ(e.sampleRate, 48000.0f);
    EXPECT_EQ(e.ring().size(), 576000u);

    // Before prepare nothing happens to the block.
    LindrowEngine cold;
    float l[4] = {0.1f, 0.2f, 0.3f, 0.4f}, r[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    cold.process(l, r, l, r, 4);
    EXPECT_FLOAT_EQ(l[2], 0.3f);
    EXPECT_FLOAT_EQ(r[3], 0.8f);
}

TEST(LindrowEngine, NonFiniteAndHugeInputsNeverLeaveANonFiniteOutput)
{
    LindrowEngine::Params p;
    p.mix = 1.0f;
    p.space = 1.0f;
    p.echo = 2;
    LindrowEngine e;
    e.params = p;
    e.prepare(kRate, 64);
    std::vector<float> l(48000), r(48000);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = (i % 5000 < 2000) ? 1e30f * ((i & 1) ? 1.0f : -1.0f) : 0.0f;
    for (std::size_t at = 0; at < l.size(); at += 64)
    {
        e.process(l.data() + at, r.data() + at, l.data() + at, r.data() + at, 64);
        for (std::size_t i = at; i < at + 64; ++i)
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
    }
}

TEST(LindrowEngine, PublishedValuesFollowTheBlock)
{
    Driver d;
    d.loud(4800);
    const auto& shown = d.engine.published();
    EXPECT_TRUE(shown.phraseActive.load());
    EXPECT_EQ(shown.phraseLength.load(), d.engine.phraseLength);
    EXPECT_EQ(shown.maxAnswerLength.load(), d.engine.maxAnswerLength);
    ASSERT_TRUE(d.silenceUntilAnswer(100000));
    EXPECT_EQ(shown.answerCount.load(), 1);
    EXPECT_TRUE(shown.voices[0].active.load());
    EXPECT_EQ(shown.voices[0].duration.load(), d.engine.voices[0].duration);
}


TEST(LindrowEngine, TheFaceMayReadThePublishedValuesWhileBlocksRun)
{
    // What the face's timer does, against the audio thread: under ThreadSanitizer this reports any value the
    // two share that is not published through an atomic.
    LindrowEngine e;
    e.prepare(kRate, 64);
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            std::vector<float> l(64), r(64);
            for (int b = 0; b < 6000; ++b)
            {
                for (int i = 0; i < 64; ++i)
                    l[std::size_t(i)] = r[std::size_t(i)] = ((b / 400) % 2 == 0) ? ((i & 8) ? 0.3f : -0.3f) : 0.0f;
                e.params.mode = (b / 1500) % 2 == 0 ? 0 : 1;
                e.process(l.data(), r.data(), l.data(), r.data(), 64);
            }
            done = true;
        });
    const auto& shown = e.published();
    double sum = 0.0;
    int reads = 0;
    while (!done.load())
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        sum += shown.mode.load(relaxed) + shown.duckAmount.load(relaxed) + shown.phraseLength.load(relaxed)
               + shown.maxAnswerLength.load(relaxed) + shown.flowWindow.load(relaxed) + shown.flowPos0.load(relaxed)
               + shown.answerCount.load(relaxed) + (shown.phraseActive.load(relaxed) ? 1 : 0);
        for (const auto& v : shown.voices)
            sum += v.age.load(relaxed) + v.duration.load(relaxed) + (v.active.load(relaxed) ? 1 : 0)
                   + (v.released.load(relaxed) ? 1 : 0);
        ++reads;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_GE(shown.answerCount.load(), 1);
}

//==============================================================================
// The space stage

TEST(LindrowSpace, LinesAreSizedFromTheRate)
{
    LindrowSpace s;
    s.prepare(48000.0f);
    const int sizes[] = {226, 581, 1042, 1609};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.allpassLine(i).size, sizes[i]) << i;
    EXPECT_EQ(s.tank(0).size, 4657);
    EXPECT_EQ(s.tank(1).size, 6289);

    LindrowSpace low;
    low.prepare(800.0f); // 800 x 0.0047 = 3.76: the shortest line is 4 samples
    EXPECT_EQ(low.allpassLine(0).size, 4);
}

TEST(LindrowSpace, SettingsFromTheSpaceKnob)
{
    EXPECT_FLOAT_EQ(LindrowSpace::Settings::fromSpace(0.625f).diffusion, 1.0f);
    EXPECT_FLOAT_EQ(LindrowSpace::Settings::fromSpace(0.5f).diffusion, 0.8f);
    const auto full = LindrowSpace::Settings::fromSpace(1.0f);
    EXPECT_FLOAT_EQ(full.damping, 0.65f);
    EXPECT_FLOAT_EQ(full.feedback, 0.92f);
    EXPECT_FLOAT_EQ(full.send, 0.5f);
}

TEST(LindrowSpace, TheTapeTankEchoesAtItsTwoLineLengths)
{
    LindrowSpace s;
    s.prepare(48000.0f);
    LindrowSpace::Settings dry;
    dry.diffusion = 0.0f;
    dry.damping = 0.0f;
    dry.feedback = 0.5f;
    dry.send = 0.5f;
    int firstLeft = -1, firstRight = -1;
    for (int i = 0; i < 8000; ++i)
    {
        const auto out = s.tape(i == 0 ? 1.0f : 0.0f, dry);
        if (i > 0 && firstLeft < 0 && out.left != 0.0f)
            firstLeft = i;
        if (i > 0 && firstRight < 0 && out.right != 0.0f)
            firstRight = i;
    }
    EXPECT_EQ(firstLeft, 4657);  // 97 ms
    EXPECT_EQ(firstRight, 6289); // 131 ms
}

TEST(LindrowSpace, AtSpaceZeroWithTheTankEmptyBothRolesPassTheSignal)
{
    // Tape through the engine's own stage: with nothing sent, wetL = wetR = wet.
    LindrowSpace s;
    s.prepare(48000.0f);
    const auto none = LindrowSpace::Settings::fromSpace(0.0f);
    for (float x : {0.25f, -0.5f, 0.75f})
    {
        const auto out = s.tape(x, none);
        EXPECT_EQ(out.left, x);
        EXPECT_EQ(out.right, x);
        EXPECT_EQ(s.inhale(x, none), x);
    }

    // Inhale through the engine: the stored ring is the input ring.
    LindrowEngine::Params p;
    p.space = 0.0f;
    p.tail = 1;
    LindrowEngine e;
    e.params = p;
    e.prepare(kRate, 64);
    std::vector<float> l(9600), r(9600);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = u(rng);
    for (std::size_t at = 0; at < l.size(); at += 64)
        e.process(l.data() + at, r.data() + at, l.data() + at, r.data() + at, 64);
    EXPECT_EQ(e.inhaleRing(), e.ring());
}

TEST(LindrowSpace, FullSpaceStaysBounded)
{
    LindrowSpace s;
    s.prepare(48000.0f);
    const auto full = LindrowSpace::Settings::fromSpace(1.0f);
    float peak = 0.0f;
    for (int i = 0; i < 480000; ++i)
    {
        const auto out = s.tape((i & 1) ? 4.0f : -4.0f, full);
        peak = std::max({peak, std::fabs(out.left), std::fabs(out.right)});
    }
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 20.0f);
}

} // namespace
