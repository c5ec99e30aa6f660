// Frastel's engine on rendered audio: line sizes, the LFO and rotor speeds measured from the output, the ramp and
// its glide, the chorus voices, the flanger's fixed comb, the Halo loop's bound, the Braid freeze, the mix law,
// the Haas widener and what a non-finite sample does.
#include "plugins/frastel/FrastelEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using frastel::FrastelEngine;

constexpr double kPi = std::numbers::pi;

struct Stereo
{
    std::vector<float> left, right;
};

/** A prepared engine with the plain settings the figures are measured on: Digital, colour 0, wet only. */
FrastelEngine makeEngine(int mode, double fs = 48000.0)
{
    FrastelEngine e;
    e.params.mode = mode;
    e.params.character = 0;
    e.params.color = 0.0f;
    e.params.mix = 1.0f;
    e.params.tone = 0.5f;
    e.prepare(fs);
    return e;
}

Stereo render(FrastelEngine& e, const std::vector<float>& in, int block = 64)
{
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
        e.process(in.data() + at, in.data() + at, out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

std::vector<float> sine(double hz, double seconds, double fs = 48000.0, float gain = 0.5f)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * fs));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = gain * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / fs));
    return out;
}

std::vector<float> impulse(std::size_t length)
{
    std::vector<float> out(length, 0.0f);
    out[0] = 1.0f;
    return out;
}

/** The phase of `out` against a sine of `hz`, one value per window of `window` samples (whole periods),
    unwrapped. */
std::vector<double> phaseTrack(const std::vector<float>& out, double hz, int window, double fs = 48000.0)
{
    std::vector<double> phase;
    double last = 0.0, offset = 0.0;
    for (std::size_t start = 0; start + static_cast<std::size_t>(window) <= out.size();
         start += static_cast<std::size_t>(window))
    {
        double i = 0.0, q = 0.0;
        for (int k = 0; k < window; ++k)
        {
            const double t = 2.0 * kPi * hz * static_cast<double>(start + static_cast<std::size_t>(k)) / fs;
            i += out[start + static_cast<std::size_t>(k)] * std::sin(t);
            q += out[start + static_cast<std::size_t>(k)] * std::cos(t);
        }
        double p = std::atan2(q, i);
        if (!phase.empty())
        {
            while (p + offset - last > kPi)
                offset -= 2.0 * kPi;
            while (p + offset - last < -kPi)
                offset += 2.0 * kPi;
        }
        last = p + offset;
        phase.push_back(last);
    }
    return phase;
}

/** The frequency of a slowly varying signal sampled at `rate`, from its upward crossings of its mean (skipping
    the first `skip` values): (crossings - 1) periods between the first and the last. 0 with fewer than two. */
double crossingRate(const std::vector<double>& signal, double rate, std::size_t skip)
{
    if (signal.size() <= skip + 2)
        return 0.0;
    double mean = 0.0;
    for (std::size_t i = skip; i < signal.size(); ++i)
        mean += signal[i];
    mean /= static_cast<double>(signal.size() - skip);
    std::vector<double> at;
    for (std::size_t i = skip + 1; i < signal.size(); ++i)
    {
        const double a = signal[i - 1] - mean, b = signal[i] - mean;
        if (a < 0.0 && b >= 0.0)
            at.push_back((static_cast<double>(i - 1) + a / (a - b)) / rate);
    }
    if (at.size() < 2)
        return 0.0;
    return static_cast<double>(at.size() - 1) / (at.back() - at.front());
}

/** The horn's speed from the output: the phase of a 6 kHz tone swings with the horn's delay (2.8 ms either
    way, far more than the drum's low band moves it), measured over one-period windows. */
double hornRate(const std::vector<float>& out)
{
    return crossingRate(phaseTrack(out, 6000.0, 8), 6000.0, 600);
}

} // namespace

TEST(FrastelEngine, LinesAreSizedForTheRate)
{
    struct Case
    {
        double fs;
        std::array<int, 8> lengths; // input, haas, flange, rotor high, rotor low, freeze source, voice, all-pass
        int freeze;
    };
    for (const Case& c : {Case{48000.0, {2649, 105, 1448, 584, 584, 6249, 1929, 584}, 5760},
                          Case{44100.0, {2434, 97, 1331, 538, 538, 5742, 1773, 538}, 5292}})
    {
        FrastelEngine e;
        e.prepare(c.fs);
        const std::array<int, 8> got{e.inputLine.size(),     e.haasLine.size(),       e.flangeLine.size(),
                                     e.rotorHighLine.size(), e.rotorLowLine.size(),   e.freezeSourceLine.size(),
                                     e.voiceLine.size(),     e.haloAllpassLine.size()};
        EXPECT_EQ(got, c.lengths) << c.fs;
        EXPECT_EQ(e.freezeLength, c.freeze);
        EXPECT_EQ(static_cast<int>(e.freezeLoop.size()), c.freeze);
        EXPECT_FLOAT_EQ(e.rotorRate, -1.0f) << "not set until the first block";
    }
    FrastelEngine unrated;
    unrated.prepare(0.0);
    EXPECT_EQ(unrated.sampleRate, 48000.0f);
    EXPECT_EQ(unrated.inputLine.size(), 2649);
}

TEST(FrastelEngine, DoesNothingBeforePreparationOrWithoutSamples)
{
    FrastelEngine e;
    std::vector<float> in(64, 0.5f), out(64, 7.0f);
    e.process(in.data(), in.data(), out.data(), out.data(), 64);
    EXPECT_EQ(out[0], 7.0f);
    e.prepare(48000.0);
    e.process(in.data(), in.data(), out.data(), out.data(), 0);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(e.rotorRate, -1.0f);
}

TEST(FrastelEngine, LfoAndRotorSpeedsMeasuredFromTheOutput)
{
    // Chorus and flanger: the phase of a 500 Hz tone through the moving delay swings at the LFO's rate (the
    // chorus's left channel is voice 0 alone at full width). Rotary: the horn's swing of a 6 kHz tone.
    struct Case
    {
        int mode;
        float rate;
        double hz, seconds;
    };
    for (const Case& c : {Case{0, 0.0f, 0.05, 45.0}, Case{0, 1.0f, 10.0, 2.0}, Case{2, 0.0f, 0.05, 45.0},
                          Case{2, 1.0f, 3.0, 3.0}, Case{1, 0.0f, 0.03, 72.0}, Case{1, 1.0f, 8.0, 2.0}})
    {
        auto e = makeEngine(c.mode);
        e.params.rate = c.rate;
        e.params.depth = 0.1f;
        e.params.width = c.mode == 1 ? 0.0f : 1.0f;
        double measured = 0.0;
        if (c.mode == 1)
        {
            measured = hornRate(render(e, sine(6000.0, c.seconds)).left);
        }
        else
        {
            const auto out = render(e, sine(500.0, c.seconds));
            measured = crossingRate(phaseTrack(out.left, 500.0, 384), 125.0, 25);
        }
        EXPECT_NEAR(measured, c.hz, 0.02 * c.hz) << "mode " << c.mode << " rate " << c.rate;
    }
}

TEST(FrastelEngine, RampHoldsTheRotorsBetweenSevenAndTenHertzWithAGlide)
{
    struct Case
    {
        float rate;
        double hz;
    };
    for (const Case& c : {Case{0.2f, 7.0}, Case{0.7f, 7.0}, Case{0.9f, 10.0}, Case{1.0f, 10.0}})
    {
        auto e = makeEngine(1);
        e.params.rate = c.rate;
        e.params.width = 0.0f;
        e.params.ramp = true;
        EXPECT_NEAR(hornRate(render(e, sine(6000.0, 3.0)).left), c.hz, 0.02 * c.hz) << c.rate;
    }
    {
        auto e = makeEngine(1);
        e.params.rate = 0.8f;
        e.params.ramp = true;
        render(e, std::vector<float>(48000, 0.0f));
        EXPECT_NEAR(e.rotorRate, 10.0f, 0.15f) << "about 10 Hz from a rate of 0.8";
    }

    // Switching the ramp on: the rotor glides from its speed to 7 Hz with a time constant of 0.42 s.
    auto e = makeEngine(1);
    e.params.rate = 0.5f;
    render(e, std::vector<float>(48000, 0.0f));
    const float before = 0.4f * std::pow(20.0f, 0.35f / 0.85f);
    EXPECT_NEAR(e.rotorRate, before, 1e-3f);
    e.params.ramp = true;
    render(e, std::vector<float>(static_cast<std::size_t>(0.42 * 48000.0), 0.0f));
    EXPECT_NEAR(e.rotorRate, 7.0f + (before - 7.0f) * std::exp(-1.0f), 0.02f);
    e.params.ramp = false;
    render(e, std::vector<float>(48000 * 5, 0.0f));
    EXPECT_NEAR(e.rotorRate, before, 0.01f) << "and back";
}

TEST(FrastelEngine, ChorusVoicesAndTheirPans)
{
    // Depth 0: the voices sit at 9 + 0.7 v ms. Colour 0 leaves two of them, voice 0 hard left at 9 ms and
    // voice 1 hard right at 9.7 ms (plus the widener's 76 samples at full width), each at 1/sqrt 2.
    {
        auto e = makeEngine(0);
        e.params.depth = 0.0f;
        e.params.width = 1.0f;
        const auto out = render(e, impulse(2048));
        EXPECT_NEAR(out.left[432], 1.0f / std::sqrt(2.0f), 1e-5f);
        double leftRest = 0.0, rightSum = 0.0, rightEarly = 0.0;
        for (std::size_t i = 0; i < out.left.size(); ++i)
        {
            if (i != 432)
                leftRest += std::fabs(out.left[i]);
            rightSum += out.right[i];
            if (i < 500)
                rightEarly += std::fabs(out.right[i]);
        }
        EXPECT_LT(leftRest, 1e-6);
        EXPECT_NEAR(rightSum, 1.0 / std::sqrt(2.0), 1e-5) << "voice 1 alone, cubic taps summing to one";
        EXPECT_LT(rightEarly, 1e-6) << "at 465.6 + 76 samples";
        const auto peak = std::max_element(out.right.begin(), out.right.end()) - out.right.begin();
        EXPECT_NEAR(static_cast<double>(peak), 465.6 + 76.0, 1.0);
    }
    // Colour 0.5: all six voices at 1/sqrt 6, and no colour voice yet.
    {
        auto e = makeEngine(0);
        e.params.depth = 0.0f;
        e.params.width = 0.5f; // no widener
        e.params.color = 0.5f;
        render(e, std::vector<float>(96000, 0.0f));
        const auto out = render(e, impulse(2048));
        const float scale = 1.0f / std::sqrt(6.0f);
        for (int v = 0; v < 6; ++v)
        {
            const double at = 432.0 + 33.6 * v;
            double l = 0.0, r = 0.0;
            for (int i = static_cast<int>(at) - 3; i <= static_cast<int>(at) + 4; ++i)
            {
                l += out.left[static_cast<std::size_t>(i)];
                r += out.right[static_cast<std::size_t>(i)];
            }
            const double theta = (0.5 * frastel::kPan[static_cast<std::size_t>(v)] * 0.5 + 0.5) * kPi / 2.0;
            EXPECT_NEAR(l, scale * std::cos(theta), 1e-4) << "voice " << v;
            EXPECT_NEAR(r, scale * std::sin(theta), 1e-4) << "voice " << v;
        }
        for (const float s : e.freezeSourceLine.samples())
            ASSERT_EQ(s, 0.0f) << "the colour voice stays silent";
        EXPECT_EQ(e.braidHornPhase.phase, 0.0f);
    }
}

TEST(FrastelEngine, FlangerAtDepthZeroIsAFixedCombAtSixMilliseconds)
{
    // Both taps read 6 ms (288 samples) back, and a quarter of that tap returns one sample later.
    auto e = makeEngine(2);
    e.params.depth = 0.0f;
    e.params.width = 0.5f;
    const auto out = render(e, impulse(2048));
    EXPECT_NEAR(out.left[288], 1.0f, 1e-6f);
    EXPECT_NEAR(out.left[288 + 289], 0.25f, 1e-6f);
    EXPECT_NEAR(out.left[288 + 2 * 289], 0.0625f, 1e-6f);
    EXPECT_EQ(out.left[287], 0.0f);
    EXPECT_EQ(out.left, out.right);
    EXPECT_NEAR(e.flangeFeedback, 0.0f, 1e-6f);
}

TEST(FrastelEngine, HaloLoopStaysBoundedAtItsHighestFeedback)
{
    // Bloom held: the loop's feedback reaches 0.95; loud noise still keeps the loop within the 1.25 of its tanh.
    for (const int mode : {1, 2})
    {
        auto e = makeEngine(mode);
        e.params.colorVoice = 2;
        e.params.color = 1.0f;
        e.params.bloom = true;
        std::vector<float> noise(48000 * 5);
        unsigned seed = 1;
        for (auto& s : noise)
        {
            seed = seed * 1664525u + 1013904223u;
            s = 3.0f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        const auto out = render(e, noise);
        EXPECT_FLOAT_EQ(e.bloomAmount, 1.0f);
        float loop = 0.0f;
        for (const float s : e.voiceLine.samples())
            loop = std::max(loop, std::fabs(s));
        EXPECT_LE(loop, 1.25f);
        EXPECT_GT(loop, 1.0f) << "the loop is driven";
        for (std::size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
            ASSERT_LE(std::fabs(out.left[i]), 4.0f);
        }
    }
}

TEST(FrastelEngine, BloomInBraidFreezesTheNewest120Ms)
{
    for (const int mode : {0, 2})
    {
        auto e = makeEngine(mode);
        e.params.color = 1.0f;
        const auto tone = sine(220.0, 1.5);
        render(e, tone);
        EXPECT_FALSE(e.freezeCaptured);

        const auto captureMatchesSource = [&e]
        {
            const auto& source = e.freezeSourceLine.samples();
            const int n = e.freezeSourceLine.size();
            for (int j = 0; j < e.freezeLength; ++j)
            {
                const int at = ((e.freezeSourceLine.writeIndex() - e.freezeLength + j) % n + n) % n;
                if (e.freezeLoop[static_cast<std::size_t>(j)] != source[static_cast<std::size_t>(at)])
                    return false;
            }
            return true;
        };
        e.params.bloom = true;
        render(e, std::vector<float>(1, 0.3f));
        EXPECT_TRUE(e.freezeCaptured);
        EXPECT_TRUE(captureMatchesSource()) << "the loop ends with the sample just written";
        EXPECT_EQ(e.freezeLoop[static_cast<std::size_t>(e.freezeLength - 1)],
                  e.freezeSourceLine.samples()[static_cast<std::size_t>(
                      (e.freezeSourceLine.writeIndex() + e.freezeSourceLine.size() - 1) % e.freezeSourceLine.size())]);
        const auto first = e.freezeLoop;
        render(e, std::vector<float>(4800, 0.0f));
        EXPECT_EQ(e.freezeLoop, first) << "held: no new capture";
        EXPECT_GT(e.freezeLevel, 0.7f);

        e.params.bloom = false;
        render(e, sine(330.0, 0.5));
        EXPECT_FALSE(e.freezeCaptured);
        e.params.bloom = true;
        render(e, std::vector<float>(1, 0.0f));
        EXPECT_TRUE(captureMatchesSource()) << "each press captures anew";
        EXPECT_NE(e.freezeLoop, first);
    }
}

TEST(FrastelEngine, MixLawAndTheDryPath)
{
    struct Case
    {
        float mix, dry, wet;
    };
    for (const Case& c :
         {Case{0.0f, 1.0f, 0.0f}, Case{0.5f, 1.0f, 1.0f}, Case{1.0f, 0.0f, 1.0f}, Case{0.25f, 1.0f, 0.5f}})
    {
        auto e = makeEngine(0);
        e.params.mix = c.mix;
        const auto in = sine(440.0, 0.1);
        const auto out = render(e, in);
        EXPECT_FLOAT_EQ(e.dryGain.value, c.dry) << c.mix;
        EXPECT_FLOAT_EQ(e.wetGain.value, c.wet) << c.mix;
        if (c.mix == 0.0f)
        {
            EXPECT_EQ(out.left, in) << "dry only: the input exactly, from the first sample";
        }
    }
}

TEST(FrastelEngine, WidthDelaysTheRightChannel)
{
    // Through the flanger's fixed comb the two channels are equal until the widener delays the right one.
    struct Case
    {
        double fs;
        float width;
        int delay;
    };
    for (const Case& c :
         {Case{48000.0, 1.0f, 76}, Case{44100.0, 1.0f, 70}, Case{48000.0, 0.6f, 0}, Case{48000.0, 0.7f, 0}})
    {
        auto e = makeEngine(2, c.fs);
        e.params.depth = 0.0f;
        e.params.width = c.width;
        const auto out = render(e, impulse(1024));
        const auto peak = [](const std::vector<float>& v)
        { return static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin()); };
        EXPECT_EQ(peak(out.right) - peak(out.left), c.delay) << c.fs << " " << c.width;
    }
}

TEST(FrastelEngine, NonFiniteSamplesNeverLeaveAndTheWetComesBack)
{
    // An input so loud that the Detune voices overflow: those wet samples are dropped, the dry part passes
    // (limited to 4), and once the line has moved on the wet path is heard again.
    auto e = makeEngine(0);
    e.params.colorVoice = 1;
    e.params.color = 1.0f;
    e.params.mix = 0.5f;
    e.params.bloom = true;
    render(e, sine(220.0, 0.5));
    std::vector<float> loud(256, 3.0e38f);
    const auto hot = render(e, loud);
    for (const float s : hot.left)
        ASSERT_EQ(s, 4.0f);

    const auto in = sine(220.0, 0.5);
    const auto out = render(e, in);
    EXPECT_GT(e.droppedWet, 0u) << "the loud samples reached the taps";
    double wet = 0.0;
    for (std::size_t i = out.left.size() / 2; i < out.left.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out.left[i]));
        ASSERT_LE(std::fabs(out.left[i]), 4.0f);
        wet += std::fabs(out.left[i] - in[i]);
    }
    EXPECT_GT(wet, 1.0) << "the wet part recovered";

    // A non-finite input sample counts as silence.
    auto clean = makeEngine(0);
    clean.params.mix = 0.5f;
    std::vector<float> nan(64, std::numeric_limits<float>::quiet_NaN());
    const auto quiet = render(clean, nan);
    for (const float s : quiet.left)
        ASSERT_EQ(s, 0.0f);
    for (const float s : clean.inputLine.samples())
        ASSERT_EQ(s, 0.0f);
}

TEST(FrastelEngine, EveryModeVoiceAndCharacterStaysFiniteAndBounded)
{
    for (int mode = 0; mode < 3; ++mode)
        for (int voice = 0; voice < 3; ++voice)
            for (int character = 0; character < 3; ++character)
                for (int shape = 0; shape < 3; ++shape)
                {
                    FrastelEngine e;
                    e.params.mode = mode;
                    e.params.colorVoice = voice;
                    e.params.character = character;
                    e.params.shape = shape;
                    e.params.color = 1.0f;
                    e.params.depth = 1.0f;
                    e.params.width = 1.0f;
                    e.params.tone = 0.0f;
                    e.params.bloom = true;
                    e.params.ramp = true;
                    e.prepare(48000.0);
                    const auto out = render(e, sine(330.0, 0.3, 48000.0, 1.0f));
                    for (std::size_t i = 0; i < out.left.size(); ++i)
                    {
                        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
                        ASSERT_LE(std::fabs(out.left[i]), 4.0f);
                        ASSERT_LE(std::fabs(out.right[i]), 4.0f);
                    }
                }
}

// Non-finite input samples anywhere in a block, in its whole rows of eight or in its last part row, sound as silent
// samples do, in every character.
TEST(FrastelEngine, NonFiniteInputSoundsAsSilenceAnywhereInABlock)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int character = 0; character < 3; ++character)
    {
        auto in = sine(220.0, 0.1);
        auto silenced = in;
        // Blocks of 37: rows' first samples (0, 45, 74) and a block's last part row's first and last (32, 36).
        for (const std::size_t at : {std::size_t{0}, std::size_t{45}, std::size_t{32}, std::size_t{36}, std::size_t{74}})
        {
            in[at] = at % 2 == 0 ? nan : (at % 3 == 0 ? -inf : inf);
            silenced[at] = 0.0f;
        }
        auto e = makeEngine(0);
        auto reference = makeEngine(0);
        e.params.character = reference.params.character = character;
        e.params.mix = reference.params.mix = 0.5f;
        const auto out = render(e, in, 37);
        const auto expected = render(reference, silenced, 37);
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ(out.left[i], expected.left[i]) << "character " << character << ", sample " << i;
            ASSERT_EQ(out.right[i], expected.right[i]) << "character " << character << ", sample " << i;
        }
    }
}
