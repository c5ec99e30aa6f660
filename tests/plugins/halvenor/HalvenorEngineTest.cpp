#include "plugins/halvenor/HalvenorEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using tolvane::halvenor::HalvenorEngine;
using tolvane::halvenor::SampleView;

constexpr double kPi = std::numbers::pi;

/** Recordings made by the test, standing in for the bank: every bar noise a 4 s tone, the beds 2 s tones
    (the murmur at 24 kHz), the claps six flat slots of level 0.05 (k + 1), each 0.57 s long, 0.6 s apart. */
struct FakeBank
{
    std::vector<std::vector<float>> noises;
    std::vector<float> crickets, rain, murmur, clap;

    FakeBank()
    {
        for (int j = 0; j < HalvenorEngine::kNoises; ++j)
            noises.push_back(tone(200.0 + 37.0 * j, 4.0, 48000.0));
        crickets = tone(4000.0, 2.0, 48000.0);
        rain = tone(3000.0, 2.0, 48000.0);
        murmur = tone(250.0, 2.0, 24000.0);
        clap.assign(static_cast<size_t>(3.6 * 48000.0), 0.0f);
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < static_cast<int>(0.57 * 48000.0); ++i)
                clap[static_cast<size_t>(k * 28800 + i)] = slotLevel(k);
    }

    static float slotLevel(int k) { return 0.05f * static_cast<float>(k + 1); }

    static std::vector<float> tone(double hz, double seconds, double rate)
    {
        std::vector<float> x(static_cast<size_t>(seconds * rate));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.2f * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
        return x;
    }

    static SampleView view(const std::vector<float>& x, float rate = 48000.0f)
    {
        return {x.data(), static_cast<int>(x.size()), rate};
    }

    void fill(HalvenorEngine::Views& v) const
    {
        for (int j = 0; j < HalvenorEngine::kNoises; ++j)
            v.noises[static_cast<size_t>(j)] = view(noises[static_cast<size_t>(j)]);
        v.crickets = view(crickets);
        v.rain = view(rain);
        v.murmur = view(murmur, 24000.0f);
        v.clap = view(clap);
    }
};

const FakeBank& fakeBank()
{
    static const FakeBank bank;
    return bank;
}

struct VenueSetup
{
    double rate = 48000.0;
    float attendance = 0.0f, tipped = 0.3f, mix = 1.0f;
    bool clap = true;
    int scene = 0;
    bool samples = true;
};

std::unique_ptr<HalvenorEngine> makeEngine(const VenueSetup& s)
{
    auto e = std::make_unique<HalvenorEngine>();
    if (s.samples)
        fakeBank().fill(e->views);
    e->params = {s.attendance, s.tipped, s.mix, s.clap, s.scene};
    e->prepare(s.rate, 64);
    return e;
}

/** Renders `in` (mono, both inputs) in blocks of 64; returns the left and right outputs. */
struct Rendered
{
    std::vector<float> left, right;
};

Rendered render(HalvenorEngine& e, const std::vector<float>& in, int block = 64)
{
    Rendered out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(in.size() - start, static_cast<size_t>(block)));
        e.process(in.data() + start, in.data() + start, out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

Rendered silence(HalvenorEngine& e, double seconds)
{
    return render(e, std::vector<float>(static_cast<size_t>(seconds * e.rate()), 0.0f));
}

/** Magnitude of the component at `hz` of x[from..from + n), by correlation with a sine and a cosine. */
double amplitudeAt(const std::vector<float>& x, size_t from, size_t n, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double phase = 2.0 * kPi * hz * static_cast<double>(i) / rate;
        re += x[from + i] * std::cos(phase);
        im += x[from + i] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

/** A loud 330 Hz tone for `seconds`, then `after` seconds of silence. */
std::vector<float> phraseInput(double rate, double seconds, double after)
{
    std::vector<float> x(static_cast<size_t>((seconds + after) * rate), 0.0f);
    for (size_t i = 0; i < static_cast<size_t>(seconds * rate); ++i)
        x[i] = 0.5f * static_cast<float>(std::sin(2.0 * kPi * 330.0 * static_cast<double>(i) / rate));
    return x;
}

/** The first sample at which the engine's 20 ms input envelope is back at or below 0.01, worked out as the
    engine follows it. */
size_t envelopeDrop(const std::vector<float>& x, double rate)
{
    const auto c = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * rate)));
    float e = 0.0f;
    bool above = false;
    for (size_t i = 0; i < x.size(); ++i)
    {
        e += (std::fabs(x[i]) - e) * c;
        if (e > 0.01f)
            above = true;
        else if (above)
            return i;
    }
    return x.size();
}

class AtRate : public ::testing::TestWithParam<double>
{
};

INSTANTIATE_TEST_SUITE_P(Rates, AtRate, ::testing::Values(48000.0, 44100.0));

} // namespace

TEST(HalvenorEngine, TheVenueMovesOnlyWhenTheControlPassesABandEdgeByMoreThanItsMargin)
{
    auto e = makeEngine({.tipped = 0.2f});
    const auto step = [&](float tipped)
    {
        e->params.tipped = tipped;
        silence(*e, 0.01);
        return e->readings.venue.load();
    };
    EXPECT_EQ(step(0.2f), 1) << "from fresh, 0.2 is THE DIVE";
    EXPECT_EQ(step(0.195f), 1);
    EXPECT_EQ(step(0.189f), 1);
    EXPECT_EQ(step(0.187f), 0) << "down to OUT BACK only below 0.188";
    EXPECT_EQ(step(0.205f), 0);
    EXPECT_EQ(step(0.211f), 0);
    EXPECT_EQ(step(0.213f), 1) << "up from OUT BACK only above 0.212";
    EXPECT_EQ(step(1.0f), 4);
    EXPECT_EQ(step(std::numeric_limits<float>::quiet_NaN()), 0) << "a broken control reads as 0";
}

TEST_P(AtRate, AnImpulseFirstReachesTheLeftOutputAfterThePreDelayAndTheFirstTankTap)
{
    const double rate = GetParam();
    const double r = rate / 48000.0;
    for (int venue : {0, 1, 4})
    {
        SCOPED_TRACE(venue);
        auto e = makeEngine({.rate = rate, .tipped = 0.1f + 0.2f * static_cast<float>(venue), .samples = false});
        silence(*e, 6.0); // the pre-delay and size glides settle
        std::vector<float> in(static_cast<size_t>(0.3 * rate), 0.0f);
        in[0] = 1.0f;
        const auto out = render(*e, in);
        const auto first = std::find_if(out.left.begin(), out.left.end(), [](float v) { return std::fabs(v) > 1e-9f; });
        ASSERT_NE(first, out.left.end());
        // The pulse is spread over up to three samples by the fractional reads: take its centre.
        double sum = 0.0, weighted = 0.0;
        for (auto it = first; it != first + 3; ++it)
        {
            sum += std::fabs(*it);
            weighted += std::fabs(*it) * static_cast<double>(it - out.left.begin());
        }
        const double arrival = weighted / sum;
        const double expected = HalvenorEngine::kVenuePre[static_cast<size_t>(venue)] * rate +
                                0.23 * 6590.0 * r * HalvenorEngine::kVenueSize[static_cast<size_t>(venue)];
        EXPECT_NEAR(arrival, expected, 2.0);
        if (venue == 4)
        {
            EXPECT_NEAR(HalvenorEngine::kVenuePre[4] * rate, 0.095 * rate, 1e-3) << "95 ms at EMPTY ARENA";
        }
    }
}

TEST_P(AtRate, AFullHouseSilencesTheReverbAndEveryNoiseLeavingOnlyTheMurmur)
{
    const double rate = GetParam();
    for (int venue : {0, 1, 2, 3, 4})
    {
        SCOPED_TRACE(venue);
        VenueSetup s{.rate = rate, .attendance = 1.0f, .tipped = 0.1f + 0.2f * static_cast<float>(venue)};
        auto e = makeEngine(s);
        e->views.murmur = {}; // everything but the murmur
        auto in = phraseInput(rate, 2.0, 40.0);
        const auto out = render(*e, in);
        const float peak = *std::max_element(out.left.begin(), out.left.end(),
                                             [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(peak, 0.0f) << "reverb, noises, beds, claps, sign and hum all silent";
    }
    for (auto [venue, attendance, target] : {std::tuple{1, 1.0f, 0.72f}, std::tuple{3, 1.0f, 0.72f},
                                             std::tuple{3, 0.0f, 0.1575f}, std::tuple{1, 0.0f, 0.0f}})
    {
        SCOPED_TRACE(venue);
        auto e = makeEngine({.rate = rate, .attendance = attendance, .tipped = 0.1f + 0.2f * static_cast<float>(venue)});
        silence(*e, 6.0);
        EXPECT_NEAR(e->murmurGain(), target, 1e-4);
    }
}

TEST_P(AtRate, MixZeroGivesTheInputBackExactlyOnceItsGlideHasSettledAndTheFirstBlockSnaps)
{
    const double rate = GetParam();
    std::vector<float> noise(static_cast<size_t>(rate));
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = 0.3f * static_cast<float>(std::sin(0.37 * static_cast<double>(i)) * std::cos(0.011 * i));

    auto e = makeEngine({.rate = rate, .mix = 0.6f});
    render(*e, std::vector<float>(64, 0.2f));
    e->params.mix = 0.0f;
    const auto out = render(*e, noise);
    const auto settled = static_cast<size_t>(0.6 * rate);
    for (size_t i = settled; i < noise.size(); ++i)
        ASSERT_EQ(out.left[i], noise[i]) << i;
    EXPECT_NE(out.left[10], noise[10]) << "still gliding just after the change";

    auto fresh = makeEngine({.rate = rate, .mix = 0.0f});
    const auto first = render(*fresh, noise);
    EXPECT_EQ(first.left[0], noise[0]) << "mix 0 from the first sample";
    auto wet = makeEngine({.rate = rate, .mix = 1.0f, .samples = false});
    const auto firstWet = render(*wet, noise);
    EXPECT_EQ(firstWet.left[0], 0.0f) << "mix 1 from the first sample: no dry part";
}

TEST_P(AtRate, APhraseEndsExactlyOneAndAHalfSecondsAfterThePlayingDrops)
{
    const double rate = GetParam();
    const auto in = phraseInput(rate, 0.5, 2.0);
    const size_t drop = envelopeDrop(in, rate);
    const size_t end = drop + static_cast<size_t>(1.5 * rate) - 1; // the sample whose silence count reaches 1.5 s
    auto e = makeEngine({.rate = rate, .tipped = 0.3f});
    const int before = static_cast<int>(end);
    std::vector<float> out(in.size());
    e->process(in.data(), in.data(), out.data(), out.data(), before);
    EXPECT_EQ(e->phraseCount(), 0);
    e->process(in.data() + before, in.data() + before, out.data(), out.data(), 1);
    EXPECT_EQ(e->phraseCount(), 1);

    // Too short a phrase (0.3 s of playing, under 0.4 s above the threshold) ends nothing.
    auto brief = makeEngine({.rate = rate});
    render(*brief, phraseInput(rate, 0.3, 2.0));
    EXPECT_EQ(brief->phraseCount(), 0);
}

TEST(HalvenorEngine, ApplauseFollowsAPhraseOnlyAtTheCrowdVenuesWithClapOn)
{
    for (int venue = 0; venue < 5; ++venue)
        for (bool clap : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "venue " << venue << " clap " << clap);
            auto e = makeEngine({.tipped = 0.1f + 0.2f * static_cast<float>(venue), .clap = clap});
            render(*e, phraseInput(48000.0, 1.0, 2.0));
            EXPECT_EQ(e->phraseCount(), 1);
            EXPECT_EQ(e->applauseCount(), (clap && (venue == 1 || venue == 3)) ? 1 : 0);
        }
}

TEST(HalvenorEngine, ApplauseClapsAreWholeSlotsOfTheClapRecording)
{
    // The same phrase with and without the clap recording: the difference is the applause alone.
    const auto in = phraseInput(48000.0, 1.0, 6.0);
    auto with = makeEngine({.tipped = 0.3f});
    auto without = makeEngine({.tipped = 0.3f});
    without->views.clap = {};
    const auto a = render(*with, in);
    const auto b = render(*without, in);
    const float ng = 0.85f; // attendance 0
    std::vector<float> claps(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        claps[i] = (a.left[i] - b.left[i]) / ng;

    // The sound is made of flat pieces, one per clap (a clap that starts early cuts the previous one short):
    // each a slot's level times a gain of 0.5 to 1, none longer than a slot's 0.57 s, the last one whole.
    std::vector<std::pair<size_t, size_t>> pieces;
    for (size_t i = 0; i < claps.size();)
    {
        if (std::fabs(claps[i]) < 1e-5f)
        {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < claps.size() && std::fabs(claps[j] - claps[i]) < 1e-4f)
            ++j;
        pieces.emplace_back(i, j);
        i = j;
    }
    ASSERT_GE(pieces.size(), 1u);
    EXPECT_LE(pieces.size(), 7u);
    const double slot = 0.57 * 48000.0;
    for (const auto& [from, to] : pieces)
    {
        EXPECT_LE(static_cast<double>(to - from), slot + 3.0);
        const float level = claps[from + 1] / 0.8f;
        bool fromASlot = false;
        for (int k = 0; k < 6; ++k)
        {
            const float gain = level / FakeBank::slotLevel(k);
            fromASlot = fromASlot || (gain >= 0.5f - 1e-3f && gain <= 1.0f + 1e-3f);
        }
        EXPECT_TRUE(fromASlot) << level;
    }
    EXPECT_NEAR(static_cast<double>(pieces.back().second - pieces.back().first), slot, 3.0);
}

TEST_P(AtRate, TheSlowClapperStartsAfterFiftyFiveSecondsAtACrowdVenue)
{
    const double rate = GetParam();
    auto e = makeEngine({.rate = rate, .tipped = 0.3f});
    silence(*e, 54.99);
    EXPECT_EQ(e->slowClapCount(), 0);
    silence(*e, 0.02);
    EXPECT_EQ(e->slowClapCount(), 1);
    EXPECT_TRUE(e->slowClapPlaying());

    auto off = makeEngine({.rate = rate, .tipped = 0.3f, .clap = false});
    silence(*off, 60.0);
    EXPECT_EQ(off->slowClapCount(), 0) << "with clap off the countdown pauses";
}

TEST_P(AtRate, TheExitSignFirstBuzzesAtThirtySevenAndAHalfSecondsWithItsMainsHarmonics)
{
    const double rate = GetParam();
    for (int venue = 0; venue < 5; ++venue)
    {
        SCOPED_TRACE(venue);
        auto e = makeEngine({.rate = rate, .tipped = 0.1f + 0.2f * static_cast<float>(venue), .clap = false,
                             .samples = false});
        silence(*e, 37.49);
        EXPECT_EQ(e->buzzCount(), 0);
        EXPECT_LT(e->readings.signPos.load(), 0);
        const auto out = silence(*e, 1.2);
        const bool buzzes = venue >= 1 && venue <= 3;
        EXPECT_EQ(e->buzzCount(), buzzes ? 1 : 0);
        if (venue != 1)
            continue;
        // THE DIVE has no hum: what sounds is the buzz, on 60 Hz and its harmonics 2, 3, 4 and 6.
        const auto from = static_cast<size_t>(0.1 * rate), n = static_cast<size_t>(rate);
        const double noHarmonic = amplitudeAt(out.left, from, n, 300.0, rate);
        for (double hz : {60.0, 120.0, 180.0, 240.0, 360.0})
            EXPECT_GT(amplitudeAt(out.left, from, n, hz, rate), 5.0 * noHarmonic + 1e-4) << hz;
    }
}

TEST_P(AtRate, MainsHumSoundsAt120HzOnlyInTheKitchenAndTheHall)
{
    const double rate = GetParam();
    for (int venue = 0; venue < 5; ++venue)
    {
        SCOPED_TRACE(venue);
        auto e = makeEngine({.rate = rate, .tipped = 0.1f + 0.2f * static_cast<float>(venue), .clap = false,
                             .samples = false});
        silence(*e, 4.0);
        const auto out = silence(*e, 1.0);
        const double hum = amplitudeAt(out.left, 0, static_cast<size_t>(rate), 120.0, rate);
        const double expected = 0.35 * HalvenorEngine::kVenueHum[static_cast<size_t>(venue)] * 0.85;
        EXPECT_NEAR(hum, expected, 0.1 * expected + 1e-5);
    }
}

TEST(HalvenorEngine, DogParkOutBackSilencesTheHarleyAndTheZapperAndQuietsTheCrickets)
{
    auto e = makeEngine({.tipped = 0.1f, .scene = 2});
    silence(*e, 120.0);
    EXPECT_EQ(e->noiseTriggers(10), 0) << "harley";
    EXPECT_EQ(e->noiseTriggers(12), 0) << "zapper";
    EXPECT_GE(e->noiseTriggers(11), 3) << "the dog, every 16 s on average";
    EXPECT_GE(e->noiseTriggers(18), 5) << "the dog pack, every 11 s";
    EXPECT_NEAR(e->cricketsGain(), 0.06f, 1e-4);
    EXPECT_EQ(e->rainGain(), 0.0f);

    // At any other venue the scene does nothing: the dive keeps its harley schedule.
    auto inside = makeEngine({.tipped = 0.3f, .scene = 2});
    silence(*inside, 1.0);
    EXPECT_LT(inside->noiseCountdown(10), static_cast<int>(150.0 * 48000.0));
    EXPECT_EQ(inside->cricketsGain(), 0.0f);

    auto plain = makeEngine({.tipped = 0.1f});
    silence(*plain, 120.0);
    EXPECT_GE(plain->noiseTriggers(12), 2) << "zapper every 18 s without the scene";
    EXPECT_NEAR(plain->cricketsGain(), 0.4f, 1e-4);
}

TEST(HalvenorEngine, RainStartsWithOneThunderWhenChosenButNotWhenRestoredAndStopsWithinNinetySixMs)
{
    auto e = makeEngine({.tipped = 0.1f});
    silence(*e, 1.0);
    EXPECT_FALSE(e->isRaining());
    e->params.scene = 1;
    silence(*e, 0.01);
    EXPECT_TRUE(e->isRaining());
    EXPECT_EQ(e->rainRamp(), 1.0f);
    EXPECT_TRUE(e->noisePlaying(HalvenorEngine::kThunder));
    silence(*e, 1.0);
    EXPECT_GT(e->rainGain(), 0.5f);

    e->params.scene = 0;
    silence(*e, 0.096);
    EXPECT_FALSE(e->noisePlaying(HalvenorEngine::kThunder)) << "cut within 96 ms";
    EXPECT_FALSE(e->isRaining());

    auto restored = makeEngine({.tipped = 0.1f, .scene = 1});
    silence(*restored, 0.01);
    EXPECT_TRUE(restored->isRaining());
    EXPECT_FALSE(restored->noisePlaying(HalvenorEngine::kThunder)) << "a restored Rain does not thunder";
}

TEST(HalvenorEngine, RainComesByItselfAfterTwoMinutesOfPlayingAndEightyNineSecondsMore)
{
    const double rate = 48000.0;
    auto e = makeEngine({.rate = rate, .tipped = 0.1f, .mix = 0.5f});
    std::vector<float> playing(static_cast<size_t>(rate));
    for (size_t i = 0; i < playing.size(); ++i)
        playing[i] = 0.3f * static_cast<float>(std::sin(2.0 * kPi * 196.0 * static_cast<double>(i) / rate));
    for (int second = 0; second < 120; ++second)
        render(*e, playing);
    // 120 s of playing heard; the countdown of 89.15612 s starts on the next played sample.
    render(*e, std::vector<float>(64, 0.3f));
    silence(*e, 89.1);
    EXPECT_FALSE(e->noisePlaying(HalvenorEngine::kThunder));
    silence(*e, 0.1);
    EXPECT_TRUE(e->noisePlaying(HalvenorEngine::kThunder));
    EXPECT_TRUE(e->isRaining());
    EXPECT_EQ(e->rainRamp(), 0.0f) << "the rain waits 6 s after its thunder";
    silence(*e, 6.1);
    EXPECT_GT(e->rainRamp(), 0.0f);
    silence(*e, 12.0);
    EXPECT_EQ(e->rainRamp(), 1.0f) << "and fades in over 12 s";
}

TEST(HalvenorEngine, TwoEnginesPreparedAlikeRenderAlikeAndAnyInputGivesFiniteOutput)
{
    std::vector<float> in = phraseInput(48000.0, 1.0, 70.0);
    for (size_t i = 0; i < in.size(); i += 96000)
        in[i] = 0.9f; // some more onsets
    auto a = makeEngine({.tipped = 0.3f, .mix = 0.6f});
    auto b = makeEngine({.tipped = 0.3f, .mix = 0.6f});
    const auto ra = render(*a, in, 64);
    const auto rb = render(*b, in, 64);
    EXPECT_EQ(ra.left, rb.left);
    EXPECT_EQ(ra.right, rb.right);
    EXPECT_GT(a->applauseCount() + a->slowClapCount() + a->buzzCount(), 0);

    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> hostile{1e30f, -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e-40f, 1e30f};
    hostile.resize(48000, 1e20f);
    auto c = makeEngine({.tipped = 0.9f});
    for (int round = 0; round < 4; ++round)
    {
        const auto out = render(*c, hostile);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out.left[i])) << i;
            ASSERT_TRUE(std::isfinite(out.right[i])) << i;
        }
    }
    std::vector<float> quiet(64, 0.1f);
    const auto after = render(*c, quiet);
    EXPECT_TRUE(std::isfinite(after.left[63]));
}

TEST(HalvenorEngine, DoesNothingBeforePreparation)
{
    HalvenorEngine e;
    std::vector<float> x(64, 0.25f);
    e.process(x.data(), x.data(), x.data(), x.data(), 64);
    EXPECT_EQ(x[10], 0.25f);
}
