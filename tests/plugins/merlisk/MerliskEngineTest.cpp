// Merlisk's band bank, octave voices and engine on rendered buffers: octave figures of a held sine, the range and
// lowest-sub rules, rates, silence, the three characters and attack styles, the second player's picks, mix,
// bypass, tone and the output ceiling. No JUCE.
#include "plugins/merlisk/MerliskEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>
#include <xmmintrin.h>

namespace
{
using namespace merlisk;
constexpr double kPi = std::numbers::pi;
constexpr double kRate = 48000.0;

std::vector<float> sine(double hz, float amplitude, int n, double rate = kRate)
{
    std::vector<float> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * i / rate));
    return s;
}

/** The amplitude of the `hz` component of `x` from `from` on (a Hann-windowed single-bin transform). */
double amplitudeAt(const std::vector<float>& x, double hz, std::size_t from = 0, double rate = kRate)
{
    std::complex<double> acc{};
    double wsum = 0.0;
    const std::size_t n = x.size() - from;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
        acc += w * static_cast<double>(x[from + i]) * std::polar(1.0, -2.0 * kPi * hz * static_cast<double>(i) / rate);
        wsum += w;
    }
    return 2.0 * std::abs(acc) / wsum;
}

/** The gain of a chain of float biquads at `hz`. */
template <typename Chain>
double chainGain(const Chain& chain, double hz, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);
    std::complex<double> h{1.0, 0.0};
    for (const Filter& f : chain)
        h *= (double(f.b0) + double(f.b1) * z1 + double(f.b2) * z1 * z1) / (1.0 + double(f.a1) * z1 + double(f.a2) * z1 * z1);
    return std::abs(h);
}

struct BankRun
{
    std::array<std::vector<float>, 4> voices;
};

BankRun runBank(PolyBank& bank, const std::vector<float>& in, const VoiceSettings& s)
{
    BankRun r;
    for (auto& v : r.voices)
        v.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const Voices v = bank.process(in[i], s);
        for (std::size_t k = 0; k < 4; ++k)
            r.voices[k][i] = v[k];
    }
    return r;
}

/** Flushes denormals for one test, as the processor does for every block. */
struct FlushDenormals
{
    unsigned int saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr(saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved); }
};

// ---------------------------------------------------------------------------------------------------------------
// The bank

TEST(MerliskBank, SineAtABandCentreGivesBothOctavesNearItsLevel)
{
    // The bank's analytic bands hold half a real sine's amplitude, which the voices' trim makes up.
    for (int band : {12, 30, 55})
    {
        auto bank = std::make_unique<PolyBank>();
        bank->prepare(kRate);
        const double f = PolyBank::centre(band);
        const auto out = runBank(*bank, sine(f, 0.5f, 48000), {});
        const double down = amplitudeAt(out.voices[1], f / 2.0, 24000) * kLaneTrim[1];
        const double up = amplitudeAt(out.voices[2], 2.0 * f, 24000) * kLaneTrim[2];
        EXPECT_NEAR(down, 0.5, 0.15) << "band " << band << " at " << f << " Hz";
        EXPECT_NEAR(up, 0.5, 0.15) << "band " << band;
        // The octaves are the voices' main content, not the input leaking through.
        EXPECT_LT(amplitudeAt(out.voices[1], f, 24000), 0.3 * amplitudeAt(out.voices[1], f / 2.0, 24000));
        EXPECT_GT(amplitudeAt(out.voices[0], f / 4.0, 24000) * kLaneTrim[0], 0.25) << "two down, band " << band;
    }
}

TEST(MerliskBank, TwelveStringDropsUpOctavesOfHighNotesOnly)
{
    VoiceSettings twelve;
    twelve.range = 2;
    struct Case
    {
        double hz;
        bool upKept;
    };
    for (const Case c : {Case{180.0, true}, Case{400.0, false}, Case{600.0, false}})
    {
        auto plain = std::make_unique<PolyBank>();
        auto cut = std::make_unique<PolyBank>();
        plain->prepare(kRate);
        cut->prepare(kRate);
        const auto in = sine(c.hz, 0.5f, 36000);
        const auto a = runBank(*plain, in, {});
        const auto b = runBank(*cut, in, twelve);
        const double upA = amplitudeAt(a.voices[2], 2.0 * c.hz, 18000);
        const double upB = amplitudeAt(b.voices[2], 2.0 * c.hz, 18000);
        if (c.upKept)
            EXPECT_NEAR(upB / upA, 1.0, 0.05) << c.hz;
        else
            EXPECT_LT(upB / upA, 0.03) << c.hz; // what is left is the skirts of the bands below 330 Hz
        // The down-octaves are untouched.
        EXPECT_NEAR(amplitudeAt(b.voices[1], c.hz / 2.0, 18000) / amplitudeAt(a.voices[1], c.hz / 2.0, 18000), 1.0,
                    0.01);

        // Chosen after a long while on All, when the bank's glides have come to rest, it acts the same.
        auto late = std::make_unique<PolyBank>();
        late->prepare(kRate);
        runBank(*late, sine(c.hz, 0.5f, 72000), {});
        const double upLate = amplitudeAt(runBank(*late, in, twelve).voices[2], 2.0 * c.hz, 18000);
        if (c.upKept)
            EXPECT_NEAR(upLate / upA, 1.0, 0.05) << c.hz;
        else
            EXPECT_LT(upLate / upA, 0.03) << c.hz;
    }
}

TEST(MerliskBank, LowestSubTurnsTheLowestBandsTwoDownIntoOneDown)
{
    auto bank = std::make_unique<PolyBank>();
    bank->prepare(kRate);
    const auto out = runBank(*bank, sine(60.0, 0.5f, 96000), {});
    const double at15 = amplitudeAt(out.voices[0], 15.0, 48000);
    const double at30 = amplitudeAt(out.voices[0], 30.0, 48000);
    EXPECT_GT(at30, 0.03); // 30 Hz is inside the sub limit's fade: one octave down comes softened
    EXPECT_LT(at15, 0.1 * at30);
    // With no limit the same band does go two octaves down.
    auto free = std::make_unique<PolyBank>();
    free->prepare(kRate);
    VoiceSettings none;
    none.lowestSubHz = 0.0f;
    const auto low = runBank(*free, sine(60.0, 0.5f, 96000), none);
    EXPECT_GT(amplitudeAt(low.voices[0], 15.0, 48000), 3.0 * amplitudeAt(low.voices[0], 30.0, 48000));
}

TEST(MerliskBank, RatesAndFilters)
{
    struct Case
    {
        double rate;
        int decimation;
        double bankRate;
        double outputCorner;
    };
    for (const Case c : {Case{48000.0, 3, 16000.0, 7000.0}, Case{44100.0, 3, 14700.0, 0.45 * 14700.0},
                         Case{22050.0, 1, 22050.0, 7000.0}, Case{96000.0, 6, 16000.0, 7000.0}})
    {
        auto bank = std::make_unique<PolyBank>();
        bank->prepare(c.rate);
        EXPECT_EQ(bank->decimation, c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ(bank->bankRate, c.bankRate) << c.rate;
        // A sixth-order Butterworth is 3 dB down at its corner and flat well below it.
        EXPECT_NEAR(chainGain(bank->outputLowpass[0], c.outputCorner, c.rate), std::sqrt(0.5), 0.01) << c.rate;
        EXPECT_NEAR(chainGain(bank->outputLowpass[3], 0.3 * c.outputCorner, c.rate), 1.0, 0.01) << c.rate;
    }
    auto bank = std::make_unique<PolyBank>();
    bank->prepare(0.0); // no rate: 48 kHz
    EXPECT_EQ(bank->decimation, 3);
    EXPECT_NEAR(bank->bandwidthHz[0], 9.0, 0.5);
    EXPECT_NEAR(bank->bandwidthHz[79], 40.0, 2.0);
    EXPECT_NEAR(bank->centreHz[0], 60.0f, 1e-3f);
}

TEST(MerliskBank, SilenceEndsInExactZeros)
{
    FlushDenormals flush;
    auto bank = std::make_unique<PolyBank>();
    bank->prepare(kRate);
    auto in = sine(220.0, 0.8f, 9600);
    in.resize(9600 + 10 * 48000, 0.0f); // the narrowest band takes about 5 s to underflow
    const auto out = runBank(*bank, in, {});
    for (const auto& v : out.voices)
    {
        for (float s : v)
            ASSERT_TRUE(std::isfinite(s));
        for (std::size_t i = in.size() - 4800; i < in.size(); ++i)
            ASSERT_EQ(v[i], 0.0f) << i;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The voices

struct VoiceRun
{
    std::array<std::vector<float>, 4> lanes;
};

VoiceRun runVoices(OctaveVoices& v, const std::vector<float>& in, const VoiceSettings& s)
{
    VoiceRun r;
    for (auto& l : r.lanes)
        l.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const Voices o = v.process(in[i], s);
        for (std::size_t k = 0; k < 4; ++k)
            r.lanes[k][i] = o[k];
    }
    return r;
}

double rms(const std::vector<float>& x, std::size_t from)
{
    double acc = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        acc += double(x[i]) * x[i];
    return std::sqrt(acc / double(x.size() - from));
}

TEST(MerliskVoices, PolyAtCharacterZeroIsTheReferenceBankTrimmed)
{
    auto voices = std::make_unique<OctaveVoices>();
    auto bank = std::make_unique<PolyBank>();
    voices->prepare(kRate);
    bank->prepare(kRate);
    const auto in = sine(330.0, 0.4f, 9600);
    const VoiceSettings s;
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const Voices a = voices->process(in[i], s);
        const Voices b = bank->process(in[i], s);
        for (std::size_t k = 0; k < 4; ++k)
            ASSERT_FLOAT_EQ(a[k], b[k] * kLaneTrim[k]) << i << " lane " << k;
    }
}

TEST(MerliskVoices, CharacterBankIsBroughtToTheReferenceLevel)
{
    for (float c : {0.3f, 0.8f, 1.0f})
    {
        auto ref = std::make_unique<OctaveVoices>();
        auto wide = std::make_unique<OctaveVoices>();
        ref->prepare(kRate);
        wide->prepare(kRate);
        wide->character = c;
        VoiceSettings s;
        s.character = c;
        const auto in = sine(247.0, 0.4f, 24000);
        const auto a = runVoices(*ref, in, VoiceSettings{});
        const auto b = runVoices(*wide, in, s);
        EXPECT_NEAR(wide->charBank.width, c, 1e-6f);
        for (std::size_t k = 0; k < 4; ++k)
        {
            const double ratio = rms(b.lanes[k], 12000) / rms(a.lanes[k], 12000);
            EXPECT_GT(ratio, 0.5) << c << " lane " << k;
            EXPECT_LT(ratio, 2.0) << c << " lane " << k;
        }
        for (std::size_t k = 0; k < 4; ++k)
        {
            const double g = std::sqrt((wide->refPower[k] + 1e-12) / (wide->charPower[k] + 1e-12));
            EXPECT_GE(std::clamp(g, 0.1, 4.0), 0.1);
        }
    }
}

TEST(MerliskVoices, RestingCharacterBankSoundsAsIfItHadRunAllAlong)
{
    // One voice set runs its character bank all the time, the other lets the reference stand in for it until the
    // character first moves: plucked notes, the character up, Mono and Vint, back to 0, every sample the same.
    FlushDenormals flush;
    auto shared = std::make_unique<OctaveVoices>();
    auto running = std::make_unique<OctaveVoices>();
    running->shareTwinBank = false;
    shared->prepare(kRate);
    running->prepare(kRate);
    const auto note = sine(196.0, 0.5f, 12000);
    for (int i = 0; i < 60000; ++i)
    {
        const auto at = static_cast<std::size_t>(i % 12000);
        const float x = note[at] * std::exp(-static_cast<float>(at) / 4000.0f); // a pick every quarter second
        VoiceSettings s;
        s.character = i < 20000 ? 0.0f : (i < 50000 ? 0.45f : 0.0f);
        s.engine = i < 30000 ? 0 : (i < 40000 ? 1 : 2);
        shared->character = running->character = s.character;
        const Voices a = shared->process(x, s);
        const Voices b = running->process(x, s);
        for (std::size_t k = 0; k < 4; ++k)
            ASSERT_EQ(a[k], b[k]) << i << " lane " << k;
    }
    EXPECT_FALSE(shared->charBankIsTwin);
    EXPECT_GT(shared->picks, 3);
}

TEST(MerliskVoices, CharacterBankTakingAnotherBanksDesignSoundsAsItsOwn)
{
    // The character moves every 64 samples. One set designs its character bank itself, the other takes the
    // design of a third set's bank, which holds the same character on two blocks of three and another on the
    // third (where the taker must design for itself): plucked notes under Poly, every sample the same.
    FlushDenormals flush;
    auto own = std::make_unique<OctaveVoices>();
    auto taker = std::make_unique<OctaveVoices>();
    auto lead = std::make_unique<OctaveVoices>();
    for (OctaveVoices* v : {own.get(), taker.get(), lead.get()})
        v->prepare(kRate);
    const auto note = sine(196.0, 0.5f, 12000);
    int copied = 0;
    for (int block = 0; block < 600; ++block)
    {
        VoiceSettings s;
        s.character = static_cast<float>(block % 37) / 36.0f;
        VoiceSettings other = s;
        if (block % 3 == 2)
            other.character = 1.0f - s.character;
        lead->character = other.character;
        lead->takeSettings(other);
        own->character = taker->character = s.character;
        taker->takeSettings(s, &lead->charBank);
        copied += block % 3 != 2 && taker->charBank.designedFactor == lead->charBank.designedFactor ? 1 : 0;
        for (int j = 0; j < 64; ++j)
        {
            const int i = 64 * block + j;
            const auto at = static_cast<std::size_t>(i % 12000);
            const float x = note[at] * std::exp(-static_cast<float>(at) / 4000.0f);
            const Voices a = own->process(x, s);
            const Voices b = taker->process(x, s);
            for (std::size_t k = 0; k < 4; ++k)
                ASSERT_EQ(a[k], b[k]) << i << " lane " << k;
        }
    }
    EXPECT_GT(copied, 300);
}

TEST(MerliskVoices, MonoLowPassesTheDownVoicesAtMultiplesOfTheRoot)
{
    auto voices = std::make_unique<OctaveVoices>();
    voices->prepare(kRate);
    VoiceSettings mono;
    mono.engine = 1;
    runVoices(*voices, sine(100.0, 0.4f, 3 * 48000), mono);
    EXPECT_NEAR(voices->refBank.rootHz, 100.0f, 3.0f);
    EXPECT_NEAR(voices->lanes[0].toneHz, 45.0f, 2.0f);
    EXPECT_NEAR(voices->lanes[1].toneHz, 90.0f, 4.0f);
    EXPECT_NEAR(voices->monoWeight, 1.0f, 1e-3f);
    // The up voices pass as they are: the same as Poly's with the same root tracking.
    auto monoRun = std::make_unique<OctaveVoices>();
    auto polyRun = std::make_unique<OctaveVoices>();
    monoRun->prepare(kRate);
    polyRun->prepare(kRate);
    VoiceSettings rooted;
    rooted.range = 1;
    mono.range = 1;
    const auto in = sine(100.0, 0.4f, 9600);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const Voices a = monoRun->process(in[i], mono);
        const Voices b = polyRun->process(in[i], rooted);
        ASSERT_NEAR(a[2], b[2], 1e-5f + 1e-4f * std::abs(b[2])) << i;
        ASSERT_NEAR(a[3], b[3], 1e-5f + 1e-4f * std::abs(b[3])) << i;
    }
}

TEST(MerliskVoices, VintGateLosesFivePerCentPerSampleWhenPlayingStops)
{
    auto voices = std::make_unique<OctaveVoices>();
    voices->prepare(kRate);
    VoiceSettings vint;
    vint.engine = 2;
    runVoices(*voices, sine(196.0, 0.5f, 24000), vint);
    EXPECT_GT(voices->lanes[0].vintGate, 0.99f);
    int checked = 0;
    for (int i = 0; i < 48000 && checked < 50; ++i)
    {
        const float before = voices->lanes[0].vintGate;
        voices->process(0.0f, vint);
        if (voices->monoOct.level <= 0.006f)
        {
            ASSERT_NEAR(voices->lanes[0].vintGate, 0.95f * before, 1e-6f);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 50);
}

TEST(MerliskVoices, PicksCloserThanSixtyMillisecondsCountOnce)
{
    struct Case
    {
        int gapMs;
        int picks;
    };
    for (const Case c : {Case{30, 1}, Case{100, 2}})
    {
        auto voices = std::make_unique<OctaveVoices>();
        voices->prepare(kRate);
        std::vector<float> in(48000, 0.0f);
        for (int at : {4800, 4800 + c.gapMs * 48})
            for (int k = 0; k < 48; ++k)
                in[static_cast<std::size_t>(at + k)] = 0.5f * float(std::sin(2.0 * kPi * 3000.0 * k / kRate));
        runVoices(*voices, in, {});
        EXPECT_EQ(voices->picks, c.picks) << c.gapMs;
    }
    // Below -50 dB nothing is a pick.
    auto voices = std::make_unique<OctaveVoices>();
    voices->prepare(kRate);
    runVoices(*voices, sine(3000.0, 0.002f, 9600), {});
    EXPECT_EQ(voices->picks, 0);
}

TEST(MerliskVoices, SwellAndSlowDuckOnAPickAndReturnAlongTheCurve)
{
    struct Case
    {
        int attack;
        double seconds;
    };
    for (const Case c : {Case{2, 0.5}, Case{3, 1.5}})
    {
        auto voices = std::make_unique<OctaveVoices>();
        voices->prepare(kRate);
        VoiceSettings s;
        s.attack = c.attack;
        int n = 0;
        voices->process(0.0f, s);
        // A pick: the gain falls to nothing within 6 ms.
        for (; n < 48 * 20 && !voices->ducking; ++n)
            voices->process(0.5f * float(std::sin(2.0 * kPi * 3000.0 * n / kRate)), s);
        ASSERT_TRUE(voices->ducking);
        int duck = 0;
        while (voices->ducking && duck < 1000)
        {
            voices->process(0.0f, s);
            ++duck;
        }
        EXPECT_LE(duck, 289);
        EXPECT_EQ(voices->attackEnv, 0.0f);
        // Back along t^2 (3 - 2t): half way at half the time, whole at the whole time.
        const int half = static_cast<int>(c.seconds * kRate / 2.0);
        for (int i = 0; i < half; ++i)
            voices->process(0.0f, s);
        EXPECT_NEAR(smoothStep(voices->attackEnv), 0.5f, 0.01f);
        // (Float steps of 1 / (T fs) fall a little short of 1 after T: allow 1 % more.)
        for (int i = 0; i < half + half / 50; ++i)
            voices->process(0.0f, s);
        EXPECT_EQ(voices->attackEnv, 1.0f);
    }
    // From the middle of a swell, Pick rises linearly to 1 within 10 ms.
    auto voices = std::make_unique<OctaveVoices>();
    voices->prepare(kRate);
    voices->attackEnv = 0.3f;
    VoiceSettings pick;
    for (int i = 0; i < 480; ++i)
        voices->process(0.0f, pick);
    EXPECT_EQ(voices->attackEnv, 1.0f);
}

// ---------------------------------------------------------------------------------------------------------------
// The engine

struct Out
{
    std::vector<float> left, right;
};

Out render(MerliskEngine& e, const std::vector<float>& in, bool stereo = true, int block = 64)
{
    Out o{std::vector<float>(in.size()), std::vector<float>(in.size())};
    for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
    {
        const int n = static_cast<int>(std::min<std::size_t>(block, in.size() - at));
        e.setTone(e.params.tone);
        e.process(in.data() + at, o.left.data() + at, stereo ? o.right.data() + at : nullptr, n, stereo);
    }
    return o;
}

/** Plucked notes: a decaying 3-partial tone restarted every `gapMs`. */
std::vector<float> plucks(int n, int gapMs, float level = 0.4f)
{
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    const int gap = gapMs * 48;
    for (int i = 0; i < n; ++i)
    {
        const int t = i % gap;
        const double env = std::exp(-t / (0.15 * kRate));
        const double f = 196.0 * (1 + (i / gap) % 3);
        x[static_cast<std::size_t>(i)] = level * float(env * (std::sin(2 * kPi * f * t / kRate)
                                                              + 0.5 * std::sin(4 * kPi * f * t / kRate)));
    }
    return x;
}

std::unique_ptr<MerliskEngine> makeEngine(double rate = kRate)
{
    auto e = std::make_unique<MerliskEngine>();
    e->prepare(rate);
    e->params.oneDownLevel = 1.0f;
    e->params.dryGain = 1.008f;
    e->params.spreadTarget = 0.3f;
    return e;
}

TEST(MerliskEngine, WithNoOctavesTheOutputIsTheDryGainTimesTheInput)
{
    for (bool second : {false, true})
    {
        auto e = makeEngine();
        e->params.oneDownLevel = 0.0f;
        e->params.secondOn = second;
        e->params.secondMixTarget = 1.0f;
        const auto in = sine(220.0, 0.3f, 48000);
        const auto out = render(*e, in);
        for (std::size_t i = 24000; i < in.size(); ++i)
        {
            // A float one-pole stalls within about 1e-4 of its target.
            ASSERT_NEAR(out.left[i], 1.008f * in[i], 1e-4f * std::abs(in[i]) + 1e-7f) << i;
            ASSERT_NEAR(out.right[i], 1.008f * in[i], 1e-4f * std::abs(in[i]) + 1e-7f) << i;
        }
    }
}

TEST(MerliskEngine, SecondPlayerIsSilentWithoutPresenceAndPlacedRightWhenOn)
{
    const auto in = plucks(48000, 250);
    auto off = makeEngine();
    const auto a = render(*off, in);
    auto silent = makeEngine();
    silent->params.secondOn = true;
    silent->params.secondMixTarget = 0.0f;
    const auto b = render(*silent, in);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.left, a.right); // nothing to spread without the second player

    auto on = makeEngine();
    on->params.secondOn = true;
    on->params.secondMixTarget = 1.0f;
    const auto c = render(*on, in);
    EXPECT_NEAR(on->spreadS, 0.3f, 1e-3f);
    EXPECT_NEAR(on->secondOnS * on->secondMix, 1.0f, 1e-3f);
    EXPECT_NE(c.left, c.right);
    // Mono: left = D + M + S, the same sum with s = 0.
    auto mono = makeEngine();
    mono->params.secondOn = true;
    mono->params.secondMixTarget = 1.0f;
    const auto d = render(*mono, in, false);
    double diff = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
        diff = std::max(diff, double(std::abs(d.left[i] - c.left[i])));
    EXPECT_GT(diff, 1e-4);
}

TEST(MerliskEngine, PickDelaysLeaveRoomForTheAttackAndStayInRange)
{
    auto e = makeEngine();
    e->params.secondOn = true;
    e->params.secondMixTarget = 1.0f;
    e->secondPlayer.offsetMs = 12.0f;
    e->secondPlayer.spreadMs = 8.0f;
    e->secondPlayer.detuneCents = 10.0f;
    e->secondPlayer.levelDb = 2.4f;
    const auto in = plucks(5 * 48000, 130, 0.5f);
    int seen = 0;
    for (std::size_t at = 0; at < in.size(); at += 64)
    {
        float l[64], r[64];
        e->process(in.data() + at, l, r, 64, true);
        if (e->pickCount != seen)
        {
            seen = e->pickCount;
            const float fs = e->sampleRate;
            EXPECT_GE(e->lastPickDelay, e->lastPickAttack + 0.0013f * fs - 1.0f) << seen;
            EXPECT_GE(e->lastPickDelay, 0.001f * fs);
            EXPECT_LE(e->lastPickDelay, 0.08f * fs);
        }
        for (const auto& rd : e->readers)
        {
            ASSERT_LE(rd.offset, -0.001f * e->sampleRate);
            ASSERT_GE(rd.offset, -0.08f * e->sampleRate);
        }
    }
    EXPECT_GT(seen, 20);
}

TEST(MerliskEngine, BypassFadesToTheSoftClippedInput)
{
    auto e = makeEngine();
    e->params.bypassTarget = 1.0f;
    const auto in = sine(330.0, 1.2f, 9600);
    std::vector<float> l(500), r(500);
    e->process(in.data(), l.data(), r.data(), 500, true);
    EXPECT_NEAR(e->bypassMix, 1.0 - std::pow(0.998, 500), 1e-4);
    const auto out = render(*e, in);
    for (std::size_t i = 7000; i < in.size(); ++i)
    {
        const float v = in[i];
        const float a = std::abs(v);
        const float want = a > 0.9f ? std::copysign(0.9f + 0.08f * std::tanh((a - 0.9f) / 0.08f), v) : v;
        ASSERT_NEAR(out.left[i], want, 2e-4f) << i;
    }
}

TEST(MerliskEngine, ToneShapesOnlyTheOctaves)
{
    auto e = makeEngine();
    e->setTone(0.0f);
    EXPECT_NEAR(chainGain(e->mainTone, 350.0, kRate), std::sqrt(0.5), 0.01);
    EXPECT_LT(chainGain(e->mainTone, 1400.0, kRate), 0.1);
    e->setTone(1.0f);
    EXPECT_NEAR(20.0 * std::log10(chainGain(e->mainTone, 12000.0, kRate)), 10.0, 0.5);
    EXPECT_NEAR(20.0 * std::log10(chainGain(e->secondTone, 100.0, kRate)), 0.0, 0.2);
    const float b0 = e->mainTone[0].b0;
    e->setTone(0.9985f); // within 0.002 of the last design: kept
    EXPECT_EQ(e->mainTone[0].b0, b0);
    e->setTone(0.5f);
    EXPECT_NEAR(chainGain(e->mainTone, 5000.0, kRate), 1.0, 0.01);
    // Rendered: a dark tone takes the octave's upper partials away.
    const auto in = sine(880.0, 0.4f, 48000);
    auto dark = makeEngine();
    dark->params.dryGain = 0.0f;
    dark->params.oneDownLevel = 0.0f;
    dark->params.oneUpLevel = 1.0f;
    auto open = makeEngine();
    open->params.dryGain = 0.0f;
    open->params.oneDownLevel = 0.0f;
    open->params.oneUpLevel = 1.0f;
    dark->params.tone = 0.0f;
    const auto a = render(*dark, in);
    const auto b = render(*open, in);
    EXPECT_LT(amplitudeAt(a.left, 1760.0, 24000), 0.05 * amplitudeAt(b.left, 1760.0, 24000));
}

TEST(MerliskEngine, OutputNeverPassesTheCeilingAndTwoRunsAreIdentical)
{
    auto loud = makeEngine();
    loud->params.twoDownLevel = loud->params.oneDownLevel = loud->params.oneUpLevel = loud->params.twoUpLevel = 1.0f;
    loud->params.dryGain = 2.0f;
    loud->params.secondOn = true;
    loud->params.secondMixTarget = 1.0f;
    auto in = plucks(48000, 200, 4.0f);
    const auto out = render(*loud, in);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_LE(std::abs(out.left[i]), 0.98f);
        ASSERT_LE(std::abs(out.right[i]), 0.98f);
    }
    auto a = makeEngine(), b = makeEngine();
    for (auto* e : {a.get(), b.get()})
    {
        e->params.secondOn = true;
        e->params.secondMixTarget = 1.0f;
        e->params.vibDepthMax = 12.0f;
        e->params.settings.engine = 2;
        e->mainVoices.character = e->secondVoices.character = e->params.settings.character = 0.4f;
    }
    in = plucks(48000, 170);
    const auto x = render(*a, in);
    const auto y = render(*b, in, true, 37);
    EXPECT_EQ(x.left, y.left);
    EXPECT_EQ(x.right, y.right);
    // And again from prepare.
    a->prepare(kRate);
    const auto z = render(*a, in);
    EXPECT_EQ(x.left, z.left);
}

TEST(MerliskEngine, RateZeroPlaysAtFortyEightKilohertz)
{
    auto e = makeEngine(0.0);
    EXPECT_EQ(e->sampleRate, 48000.0f);
    EXPECT_EQ(e->mainVoices.refBank.decimation, 3);
    const auto out = render(*e, plucks(4800, 50));
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace

namespace
{
/** The weight every band takes from the root's first twelve harmonics, over every band and harmonic. */
std::array<float, PolyBank::kBands> harmonicTarget(const PolyBank& bank, float root)
{
    std::array<float, PolyBank::kBands> target{};
    for (int j = 1; j <= 12; ++j)
    {
        const float h = static_cast<float>(j) * root;
        for (std::size_t i = 0; i < PolyBank::kBands; ++i)
        {
            const float c = bank.centreHz[i];
            const float spread = bank.harmonicSpread * h, halfWidth = bank.bandwidthHz[i] * 0.5f;
            const float f = spread > halfWidth ? spread : halfWidth;
            const float u = std::abs(c - h) / (f > 0.5f ? f : 0.5f) - 1.0f;
            const float t = std::min(std::max(u, 0.0f), 1.0f);
            const float weight = 1.0f - t * t * (3.0f - 2.0f * t);
            const float near = c + bank.bandwidthHz[i] > h ? weight : 0.0f;
            target[i] = near > target[i] ? near : target[i];
        }
    }
    return target;
}
} // namespace

// A tracking bank visits only the bands each harmonic can reach; the weights must come out as if every band had
// weighed every harmonic, for narrow and wide bands, spreads up to one past any bound, and roots across the range.
TEST(MerliskBank, TrackedWeightsAreThoseOfEveryBandAgainstEveryHarmonic)
{
    VoiceSettings root;
    root.range = 1; // Root: the bank tracks
    for (float width : {1.0f, 8.0f})
        for (float spread : {0.0f, 0.03f, 0.2f, 0.5f})
            for (float hz : {31.0f, 60.0f, 97.3f, 140.0f, 233.0f, 611.0f, 1500.0f, 2400.0f})
            {
                SCOPED_TRACE(testing::Message() << width << " " << spread << " " << hz);
                auto bank = std::make_unique<PolyBank>();
                bank->prepare(kRate);
                bank->designBands(width);
                bank->harmonicSpread = spread;
                bank->harmonicWeight.fill(0.5f);
                bank->rootHz = hz;
                bank->phase = 0;         // the next sample steps the bank
                bank->detectCounter = 1; // and it does not search for a root first
                const std::array<float, PolyBank::kBands> target = harmonicTarget(*bank, hz);
                bank->process(0.0f, root);
                for (std::size_t i = 0; i < PolyBank::kBands; ++i)
                    ASSERT_EQ(bank->harmonicWeight[i], 0.5f + (target[i] - 0.5f) * bank->weightCoef) << i;
            }
}
