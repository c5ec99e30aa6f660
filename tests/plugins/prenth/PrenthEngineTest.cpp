// The pitch drift engine on rendered audio, driven as the processor drives it (one record per block): where the
// voices sit, how fast they glide, the feedback tap's echo, the drift's depth and speeds, the mix law and the
// dry right side, regeneration that stays bounded, and the wear model's place on the wet pair only.
#include "plugins/prenth/PrenthEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using prenth::PrenthEngine;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

/** Mix 1, second 0, PURE, track 0, warp 0, magic off: no drift, a 4 ms glide, no feedback, no wear. */
PrenthEngine::Params still()
{
    PrenthEngine::Params p;
    p.pitch = 0.5f;
    p.second = 0.0f;
    p.track = 0.0f;
    p.warp = 0.0f;
    p.mix = 1.0f;
    p.range = 0;
    p.voice = 0;
    p.magic = false;
    return p;
}

std::unique_ptr<PrenthEngine> prepared(double rate = kRate)
{
    auto e = std::make_unique<PrenthEngine>();
    e->prepare(rate, kBlock);
    return e;
}

std::vector<float> sine(double hz, std::size_t n, float amp = 0.5f, double rate = kRate)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amp * static_cast<float>(std::sin(kTwoPi * hz * static_cast<double>(i) / rate));
    return x;
}

struct Stereo
{
    std::vector<float> l, r;
};

/** Runs `left`/`right` through the engine in blocks, handing it `p` before every block. */
Stereo render(PrenthEngine& e, const PrenthEngine::Params& p, const std::vector<float>& left,
              const std::vector<float>& right)
{
    Stereo out{std::vector<float>(left.size()), std::vector<float>(left.size())};
    for (std::size_t at = 0; at < left.size(); at += kBlock)
    {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, left.size() - at));
        e.setParams(p);
        e.process(left.data() + at, right.data() + at, out.l.data() + at, out.r.data() + at, n);
    }
    return out;
}

Stereo render(PrenthEngine& e, const PrenthEngine::Params& p, const std::vector<float>& left)
{
    return render(e, p, left, left);
}

/** The magnitude of `x[from..to)` at `hz` under a Hann window. */
double magnitudeAt(const std::vector<float>& x, std::size_t from, std::size_t to, double hz, double rate = kRate)
{
    std::complex<double> sum{};
    const double n = static_cast<double>(to - from);
    for (std::size_t i = from; i < to; ++i)
    {
        const double t = static_cast<double>(i - from);
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * t / n);
        sum += w * static_cast<double>(x[i]) * std::polar(1.0, -kTwoPi * hz * t / rate);
    }
    return std::abs(sum) * 4.0 / n;
}

/** The strongest frequency of `x[from..to)` between lo and hi: a 1 Hz scan, then refined to 0.01 Hz. */
double peakHz(const std::vector<float>& x, std::size_t from, std::size_t to, double lo, double hi)
{
    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += 1.0)
        if (const double m = magnitudeAt(x, from, to, f); m > bestMag)
            bestMag = m, best = f;
    const double centre = best;
    for (double f = centre - 1.0; f <= centre + 1.0; f += 0.01)
        if (const double m = magnitudeAt(x, from, to, f); m > bestMag)
            bestMag = m, best = f;
    return best;
}

/** The test tone: half a grain window (1200 samples) holds a whole number of its cycles, so the two read heads
    agree in phase. (A tone with a half number there, such as 220 Hz, has its heads in antiphase: the shifted tone
    then swells and fades at the grain rate, its energy in two sidebands.) */
constexpr double kTone = 240.0;

double cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}
} // namespace

TEST(PrenthEngine, VoiceASitsWhereThePitchKnobAndRangePutIt)
{
    struct Case
    {
        float pitch;
        int range;
        double wantCents;
    };
    // Linear across DET, squared across 4TH and OCT.
    for (const auto& c : std::vector<Case>{{0.5f, 0, 0.0}, {1.0f, 2, 1200.0}, {0.75f, 1, 125.0}, {0.75f, 0, 15.0},
                                           {0.25f, 1, -125.0}})
    {
        auto e = prepared();
        auto p = still();
        p.pitch = c.pitch;
        p.range = c.range;
        const auto out = render(*e, p, sine(kTone, 144000));
        const double want = kTone * std::exp2(c.wantCents / 1200.0);
        const double got = peakHz(out.l, 48000, 144000, want - 20.0, want + 20.0);
        EXPECT_NEAR(cents(got, kTone), c.wantCents, 1.5) << c.pitch << " range " << c.range;
        EXPECT_NEAR(e->cents(), c.wantCents, 0.05);
    }
}

TEST(PrenthEngine, SecondVoiceSitsAnOctaveBelowMirroredOrAnOctaveAbove)
{
    struct Case
    {
        int secmode;
        double wantCents, hz;
    };
    // Voice A at +1200 (480 Hz); voice B where the second mode puts it.
    for (const auto& c : std::vector<Case>{{2, 2400.0, 960.0}, {0, 0.0, 240.0}, {1, -1200.0, 120.0}})
    {
        auto e = prepared();
        auto p = still();
        p.pitch = 1.0f;
        p.range = 2;
        p.second = 1.0f;
        p.secmode = c.secmode;
        const auto out = render(*e, p, sine(kTone, 144000));
        EXPECT_NEAR(e->secondCents(), c.wantCents, 0.05) << c.secmode;
        const double a = magnitudeAt(out.l, 48000, 144000, 480.0);
        const double b = magnitudeAt(out.l, 48000, 144000, c.hz);
        EXPECT_GT(b, 0.5 * a) << "voice B at " << c.hz << " Hz";
        for (const double other : {120.0, 240.0, 960.0})
        {
            if (other != c.hz)
            {
                EXPECT_LT(magnitudeAt(out.l, 48000, 144000, other), 0.05 * a) << c.secmode << " at " << other;
            }
        }
    }

    // Second 0: voice B is silent in the sum.
    auto e = prepared();
    auto p = still();
    p.pitch = 1.0f;
    p.range = 2;
    p.secmode = 2;
    const auto out = render(*e, p, sine(kTone, 144000));
    EXPECT_LT(magnitudeAt(out.l, 48000, 144000, 960.0), 0.01 * magnitudeAt(out.l, 48000, 144000, 480.0));
}

TEST(PrenthEngine, GlideTimeConstantFollowsTrack)
{
    for (const auto& [track, seconds] : std::vector<std::pair<float, double>>{{0.0f, 0.004}, {1.0f, 0.804}})
    {
        auto e = prepared();
        auto p = still();
        p.track = track;
        e->setParams(p);
        p.pitch = 1.0f; // +30 cents
        e->setParams(p);
        const float zero = 0.0f;
        float sink = 0.0f;
        int n = 0;
        while (e->cents() < 30.0f * (1.0f - std::exp(-1.0f)) && n < 200000)
        {
            e->process(&zero, &zero, &sink, &sink, 1);
            ++n;
        }
        EXPECT_NEAR(n / kRate, seconds, seconds * 0.01 + 1.0 / kRate) << track;
    }
}

TEST(PrenthEngine, FeedbackEchoComesBackAfterTheTapDelay)
{
    // The pulse passes the shifter, waits in the tap and passes the shifter again: the echo lies one pass plus
    // the tap after the first arrival. The wet pair is a 90-degree pair, so its length is the pulse's envelope.
    for (const auto& [track, tapSeconds, tolerance] :
         std::vector<std::tuple<float, double, double>>{{0.0f, 0.02, 0.001}, {1.0f, 0.77, 0.006}})
    {
        auto e = prepared();
        auto p = still();
        p.track = track;
        p.warp = 1.0f;
        const std::size_t settle = 24000, length = settle + 96000;
        std::vector<float> in(length, 0.0f);
        in[settle] = 1.0f;
        const auto out = render(*e, p, in);
        EXPECT_NEAR(e->tapDelay() / kRate, tapSeconds, 1.0e-4);

        std::vector<double> env(length);
        for (std::size_t i = 0; i < length; ++i)
            env[i] = std::hypot(out.l[i], out.r[i]);
        const auto peakIn = [&](std::size_t from, std::size_t to)
        { return static_cast<std::size_t>(std::max_element(env.begin() + long(from), env.begin() + long(to)) - env.begin()); };
        const std::size_t first = peakIn(settle, settle + 4800);
        const std::size_t pass = first - settle;
        const std::size_t echo = peakIn(first + pass + 96, length);
        EXPECT_GT(env[echo], 0.2 * env[first]) << "warp 1 brings the pulse back";
        EXPECT_NEAR(static_cast<double>(echo - first - pass) / kRate, tapSeconds, tolerance) << track;
    }
}

TEST(PrenthEngine, DriftAtFullTrackStaysWithinNineCentsAndMovesAtItsTwoRates)
{
    // A 1 kHz tone: half a grain window is a whole number of its cycles, so the two heads agree and the wet
    // pair's phase gives the instantaneous pitch.
    auto e = prepared();
    auto p = still();
    p.track = 1.0f;
    const std::size_t n = 48000 * 22;
    const auto in = sine(1000.0, n);
    Stereo out{std::vector<float>(n), std::vector<float>(n)};
    float widest = 0.0f;
    for (std::size_t at = 0; at < n; at += kBlock)
    {
        e->setParams(p);
        e->process(in.data() + at, in.data() + at, out.l.data() + at, out.r.data() + at, kBlock);
        widest = std::max(widest, std::fabs(e->drift()));
    }
    EXPECT_LE(widest, 9.0f);
    EXPECT_GT(widest, 8.0f);
    constexpr std::size_t hop = 960; // 20 ms
    std::vector<double> drift;
    double last = std::atan2(out.r[48000], out.l[48000]), unwrapped = 0.0, mark = 0.0;
    for (std::size_t i = 48001; i < n; ++i)
    {
        const double ph = std::atan2(out.r[i], out.l[i]);
        double d = ph - last;
        d -= kTwoPi * std::round(d / kTwoPi);
        unwrapped += d;
        last = ph;
        if ((i - 48000) % hop == 0)
        {
            const double hz = std::abs(unwrapped - mark) / kTwoPi / (static_cast<double>(hop) / kRate);
            drift.push_back(cents(hz, 1000.0));
            mark = unwrapped;
        }
    }
    const auto [lo, hi] = std::minmax_element(drift.begin(), drift.end());
    // As heard, within the reading's own error (the pair is only about 90 degrees apart).
    EXPECT_GT(*lo, -9.5);
    EXPECT_LT(*hi, 9.5);
    EXPECT_GT(*hi - *lo, 14.0) << "it does move";

    const auto at = [&](double hz)
    {
        std::vector<float> f(drift.begin(), drift.end());
        return magnitudeAt(f, 0, f.size(), hz, kRate / hop);
    };
    EXPECT_NEAR(at(1.31), 9.0 * 0.625, 0.8);
    EXPECT_NEAR(at(0.83), 9.0 * 0.625 * 0.6, 0.8);
    for (const double off : {0.4, 2.0, 2.6})
        EXPECT_LT(at(off), 0.6) << off << " Hz";
}

TEST(PrenthEngine, MixZeroIsTheDryInputAndMixOneTheWetPairAlone)
{
    const auto left = sine(330.0, 24000, 0.4f), right = sine(517.0, 24000, 0.3f);
    for (const bool magic : {false, true})
    {
        auto p = still();
        p.voice = 1;
        p.warp = 0.6f;
        p.magic = magic;
        p.mix = 0.0f;
        auto e = prepared();
        const auto dry = render(*e, p, left, right);
        EXPECT_EQ(dry.l, left) << magic;
        EXPECT_EQ(dry.r, right) << magic;

        // At mix 1 the right input reaches nothing: two different right inputs give the same output.
        p.mix = 1.0f;
        auto a = prepared(), b = prepared();
        const auto wetA = render(*a, p, left, right);
        const auto wetB = render(*b, p, left, std::vector<float>(left.size(), 0.0f));
        EXPECT_EQ(wetA.l, wetB.l) << magic;
        EXPECT_EQ(wetA.r, wetB.r) << magic;
        EXPECT_GT(*std::max_element(wetA.l.begin(), wetA.l.end()), 0.1f);
    }
}

TEST(PrenthEngine, ARightOnlyInputComesOutDryOnly)
{
    auto p = still();
    p.voice = 1;
    p.mix = 0.5f;
    p.warp = 0.5f;
    auto e = prepared();
    const auto right = sine(440.0, 24000, 0.5f);
    const auto out = render(*e, p, std::vector<float>(right.size(), 0.0f), right);
    const float dry = std::sqrt(1.0f - 0.5f);
    for (std::size_t i = 0; i < right.size(); ++i)
    {
        ASSERT_EQ(out.l[i], 0.0f) << i;
        ASSERT_EQ(out.r[i], right[i] * dry) << i;
    }
}

TEST(PrenthEngine, MagicAtFullWarpStaysBoundedOverThirtySeconds)
{
    auto p = still();
    p.magic = true;
    p.warp = 1.0f;
    p.voice = 2;
    p.track = 0.6f;
    p.pitch = 0.8f;
    p.range = 1;
    p.second = 1.0f;
    auto e = prepared();
    const std::vector<float> in = sine(196.0, 48000 * 30, 0.8f);
    const auto out = render(*e, p, in);
    float most = 0.0f;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
        most = std::max({most, std::fabs(out.l[i]), std::fabs(out.r[i])});
    }
    EXPECT_LT(most, 6.0f);
    const auto rms = [&](std::size_t from, std::size_t to)
    {
        double s = 0.0;
        for (std::size_t i = from; i < to; ++i)
            s += static_cast<double>(out.l[i]) * out.l[i];
        return std::sqrt(s / static_cast<double>(to - from));
    };
    EXPECT_LT(rms(48000 * 25, 48000 * 30), 1.5 * rms(48000 * 10, 48000 * 15) + 1e-3) << "without growing";
}

TEST(PrenthEngine, PureLeavesTheWearOutAndWarmAndBrokenSetItsAmount)
{
    // The wear model colours the wet pair only: an engine that ran BRKN and then turns PURE sounds exactly like
    // one that was PURE all along, feedback included.
    auto p = still();
    p.warp = 0.7f;
    p.second = 0.6f;
    p.track = 0.4f;
    p.mix = 0.8f;
    const auto in = sine(247.0, 96000, 0.5f);
    const std::vector<float> first(in.begin(), in.begin() + 48000), rest(in.begin() + 48000, in.end());
    auto pure = prepared(), worn = prepared();
    render(*pure, p, first);
    auto broken = p;
    broken.voice = 2;
    const auto wornFirst = render(*worn, broken, first);
    const auto pureRest = render(*pure, p, rest);
    const auto wornRest = render(*worn, p, rest);
    EXPECT_TRUE(pure->wear().bypassed());
    EXPECT_EQ(pureRest.l, wornRest.l);
    EXPECT_EQ(pureRest.r, wornRest.r);

    for (const auto& [voice, amount] : std::vector<std::pair<int, float>>{{1, 0.22f}, {2, 0.52f}})
    {
        auto e = prepared();
        auto q = p;
        q.voice = voice;
        e->setParams(q);
        tolvane::effects::Wear reference;
        reference.reset();
        reference.update(amount, 0.0f, kRate);
        EXPECT_FALSE(e->wear().bypassed());
        EXPECT_EQ(e->wear().lowPassHz(), reference.lowPassHz()) << voice;
        EXPECT_EQ(e->wear().highPassHz(), reference.highPassHz()) << voice;
        EXPECT_EQ(e->wear().wowAmount(), reference.wowAmount()) << voice;
        EXPECT_EQ(e->wear().makeupTarget(), reference.makeupTarget()) << voice;
    }
}

TEST(PrenthEngine, PreparationSizesTheRingsForTheRate)
{
    struct Case
    {
        double rate;
        int input, voice;
    };
    for (const auto& c : std::vector<Case>{{48000.0, 12000, 48000}, {8000.0, 4096, 8000}, {0.0, 12000, 48000},
                                           {-1.0, 12000, 48000}, {192000.0, 48000, 192000}})
    {
        auto e = prepared(c.rate);
        EXPECT_EQ(e->inputSize(), c.input) << c.rate;
        EXPECT_EQ(e->voiceSize(), c.voice) << c.rate;
        EXPECT_EQ(e->rate(), c.rate > 0.0 ? c.rate : 48000.0);
    }
}

TEST(PrenthEngine, BrokenWearAt192kHzNeverHitsTheRingsLimit)
{
    // BRKN's deepest wow and flutter ask for about 10.4 ms, some 2000 samples at 192 kHz, inside the wear ring.
    auto e = prepared(192000.0);
    auto p = still();
    p.voice = 2;
    const auto in = sine(220.0, 192000 * 3, 0.5f, 192000.0);
    float widest = 0.0f;
    for (std::size_t at = 0; at < in.size(); at += kBlock)
    {
        std::array<float, kBlock> l{}, r{};
        e->setParams(p);
        for (int i = 0; i < kBlock; ++i)
        {
            e->process(in.data() + at + std::size_t(i), in.data() + at + std::size_t(i), &l[std::size_t(i)], &r[std::size_t(i)], 1);
            widest = std::max(widest, e->wear().lastWantedDelay());
            ASSERT_EQ(e->wear().lastDelay(), std::clamp(e->wear().lastWantedDelay(), 2.0f, tolvane::effects::Wear::kMaxDelay));
        }
    }
    EXPECT_GT(widest, 1500.0f);
    EXPECT_LT(widest, tolvane::effects::Wear::kMaxDelay);
}
