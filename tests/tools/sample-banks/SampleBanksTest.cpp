#include "resources/halvenor/HalvenorSamples.h"
#include "resources/plenwick/PlenwickSamples.h"
#include "resources/tresk/TreskSamples.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

using tolvane::pedal::ResourceTable;

enum class Kind
{
    oneShot, ///< silent at both ends
    loop,    ///< its end runs on into its start
    clap,    ///< six claps, one at the start of each 0.6 s section
    call     ///< a steady animal call at a root note (MIDI)
};

struct Expected
{
    const ResourceTable& (*bank)() noexcept;
    const char* name;
    int frames;
    double rate;
    Kind kind;
    double root = 0.0;                 ///< MIDI note of a call
    double bandLo = 0.0, bandHi = 0.0; ///< where the strongest third-octave band must lie, when given
};

constexpr auto P = &plenwick::samples::resources;
constexpr auto T = &tresk::samples::resources;
constexpr auto H = &halvenor::samples::resources;

// Lengths, rates and kinds of every committed recording: Plenwick's ten, Tresk's eight calls, Halvenor's 25.
const Expected kFiles[] = {
    {P, "cheer_ogg", 576000, 48000, Kind::loop},
    {P, "boo_ogg", 336000, 48000, Kind::oneShot, 0, 200, 420},
    {P, "clap_ogg", 172799, 48000, Kind::clap},
    {P, "whistles_ogg", 576000, 48000, Kind::oneShot, 0, 1800, 3300},
    {P, "gasp_ogg", 163200, 48000, Kind::oneShot, 0, 1200, 1900},
    {P, "sigh_ogg", 187199, 48000, Kind::oneShot},
    {P, "letdown_ogg", 312000, 48000, Kind::oneShot},
    {P, "affirm_ogg", 139200, 48000, Kind::oneShot},
    {P, "murmur_ogg", 386400, 48000, Kind::loop},
    {P, "example_ogg", 271200, 48000, Kind::oneShot},
    {T, "goat_wav", 44160, 48000, Kind::call, 58.9},
    {T, "horse_wav", 69600, 48000, Kind::call, 69.7},
    {T, "dog_wav", 23040, 48000, Kind::call, 67.2},
    {T, "cow_wav", 88800, 48000, Kind::call, 43.5},
    {T, "pig_wav", 62400, 48000, Kind::call, 71.2},
    {T, "cat_wav", 20640, 48000, Kind::call, 68.4},
    {T, "crow_wav", 28800, 48000, Kind::call, 80.0},
    {T, "donkey_wav", 100800, 48000, Kind::call, 64.5},
    {H, "glasses_ogg", 640800, 48000, Kind::oneShot},
    {H, "door_ogg", 313440, 48000, Kind::oneShot},
    {H, "cough_ogg", 169440, 48000, Kind::oneShot},
    {H, "bottle_ogg", 79200, 48000, Kind::oneShot},
    {H, "vomit_ogg", 136800, 48000, Kind::oneShot},
    {H, "burp_ogg", 35520, 48000, Kind::oneShot},
    {H, "freebird_ogg", 62400, 48000, Kind::oneShot},
    {H, "toilet_ogg", 355200, 48000, Kind::oneShot},
    {H, "phone_buzz_ogg", 144000, 48000, Kind::oneShot},
    {H, "phone_ring_ogg", 201600, 48000, Kind::oneShot},
    {H, "harley_ogg", 393600, 48000, Kind::oneShot},
    {H, "dog_ogg", 120000, 48000, Kind::oneShot},
    {H, "zapper_ogg", 28800, 48000, Kind::oneShot},
    {H, "thunder_ogg", 1003200, 48000, Kind::oneShot, 0, 20, 200},
    {H, "pans_ogg", 432000, 48000, Kind::oneShot},
    {H, "dishes_ogg", 384000, 48000, Kind::oneShot},
    {H, "bell_ogg", 96000, 48000, Kind::oneShot, 0, 850, 1200},
    {H, "chair_ogg", 384000, 48000, Kind::oneShot},
    {H, "dogs_ogg", 816000, 48000, Kind::oneShot},
    {H, "growl_ogg", 1004160, 48000, Kind::oneShot},
    {H, "siren_ogg", 600000, 48000, Kind::oneShot},
    {H, "crickets_ogg", 290400, 48000, Kind::loop, 0, 3800, 5500},
    {H, "rain_ogg", 290400, 48000, Kind::loop},
    {H, "murmur_ogg", 576000, 24000, Kind::loop},
    {H, "clap_ogg", 172799, 48000, Kind::clap},
};

struct Decoded
{
    int channels = 0;
    double rate = 0.0;
    juce::int64 length = 0;
    std::vector<float> x;
};

/** The recording decoded as the pedals' banks decode it: JUCE's basic formats over the embedded bytes. Each file
    is decoded once for the whole suite. */
const Decoded& decode(const Expected& file)
{
    static std::map<std::string, Decoded> cache;
    const std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(file.bank)) + file.name;
    if (const auto found = cache.find(key); found != cache.end())
        return found->second;

    Decoded out;
    int size = 0;
    const char* data = file.bank().getNamedResource(file.name, size);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    if (data != nullptr)
    {
        std::unique_ptr<juce::AudioFormatReader> reader(
            formats.createReaderFor(std::make_unique<juce::MemoryInputStream>(data, static_cast<size_t>(size), false)));
        if (reader != nullptr)
        {
            out.channels = static_cast<int>(reader->numChannels);
            out.rate = reader->sampleRate;
            out.length = reader->lengthInSamples;
            juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), static_cast<int>(out.length));
            reader->read(&buffer, 0, static_cast<int>(out.length), 0, true, true);
            out.x.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + out.length);
        }
    }
    return cache.emplace(key, std::move(out)).first->second;
}

double peakOf(const std::vector<float>& x, size_t from, size_t to)
{
    double peak = 0.0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        peak = std::max(peak, static_cast<double>(std::abs(x[i])));
    return peak;
}

double dB(double v)
{
    return 20.0 * std::log10(std::max(v, 1e-12));
}

/** Power of the recording in third-octave bands from 25 Hz up, averaged over Hann-windowed frames. */
std::vector<std::pair<double, double>> thirdOctaves(const std::vector<float>& x, double rate)
{
    constexpr int order = 13, n = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<double> power(n / 2, 0.0);
    std::vector<float> frame(2 * n);
    for (size_t start = 0; start + n <= x.size(); start += n / 2)
    {
        for (int i = 0; i < n; ++i)
            frame[static_cast<size_t>(i)] =
                x[start + static_cast<size_t>(i)] * static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
        std::fill(frame.begin() + n, frame.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform(frame.data());
        for (int k = 0; k < n / 2; ++k)
            power[static_cast<size_t>(k)] +=
                static_cast<double>(frame[static_cast<size_t>(k)]) * frame[static_cast<size_t>(k)];
    }
    std::vector<std::pair<double, double>> bands;
    for (double centre = 25.0; centre * std::pow(2.0, 1.0 / 6.0) < rate / 2.0; centre *= std::pow(2.0, 1.0 / 3.0))
    {
        const double lo = centre * std::pow(2.0, -1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
        double sum = 0.0;
        for (int k = 1; k < n / 2; ++k)
        {
            const double f = k * rate / n;
            if (f >= lo && f < hi)
                sum += power[static_cast<size_t>(k)];
        }
        bands.emplace_back(centre, sum);
    }
    return bands;
}

double dominantBand(const std::vector<float>& x, double rate)
{
    const auto bands = thirdOctaves(x, rate);
    return std::max_element(bands.begin(), bands.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

/** Fundamental over the middle 80 %: the lag of the highest normalised autocorrelation between 0.7 and 1.4 of
    the expected period, refined by a parabola through its neighbours. */
double fundamental(const std::vector<float>& x, double rate, double expectedHz)
{
    const size_t from = x.size() / 10, to = x.size() - x.size() / 10;
    const int lo = static_cast<int>(rate / (expectedHz * 1.4)), hi = static_cast<int>(rate / (expectedHz * 0.7)) + 1;
    auto r = [&](int lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = from; i + static_cast<size_t>(lag) < to; ++i)
        {
            const double a = x[i], b = x[i + static_cast<size_t>(lag)];
            xy += a * b, xx += a * a, yy += b * b;
        }
        return xy / std::sqrt(xx * yy + 1e-30);
    };
    int best = lo;
    double bestR = -2.0;
    for (int lag = lo; lag <= hi; ++lag)
        if (const double v = r(lag); v > bestR)
            best = lag, bestR = v;
    const double a = r(best - 1), b = bestR, c = r(best + 1);
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return rate / (best + shift);
}

TEST(SampleBanks, EveryRecordingDecodesToItsChannelsRateAndLength)
{
    for (const auto& file : kFiles)
    {
        SCOPED_TRACE(file.name);
        const auto& d = decode(file);
        EXPECT_EQ(d.channels, 1);
        EXPECT_EQ(d.rate, file.rate);
        ASSERT_EQ(d.length, file.frames);

        // Every file: finite, peak at most -1 dBFS, no DC.
        EXPECT_TRUE(std::all_of(d.x.begin(), d.x.end(), [](float v) { return std::isfinite(v); }));
        const double peak = peakOf(d.x, 0, d.x.size());
        EXPECT_LE(dB(peak), -1.0);
        EXPECT_GT(dB(peak), -12.0); // and not near silence either
        double mean = 0.0;
        for (const float v : d.x)
            mean += v;
        EXPECT_LT(std::abs(mean / static_cast<double>(d.x.size())), 1e-3);
    }
}

TEST(SampleBanks, BothPedalsCarryTheSameClapBytes)
{
    int plenwickSize = 0, halvenorSize = 0;
    const char* a = plenwick::samples::resources().getNamedResource("clap_ogg", plenwickSize);
    const char* b = halvenor::samples::resources().getNamedResource("clap_ogg", halvenorSize);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(plenwickSize, halvenorSize);
    EXPECT_EQ(std::memcmp(a, b, static_cast<size_t>(plenwickSize)), 0);
}

TEST(SampleBanks, SignalsHaveTheShapesThePedalsRelyOn)
{
    for (const auto& file : kFiles)
    {
        SCOPED_TRACE(file.name);
        const auto& d = decode(file);
        ASSERT_EQ(d.length, file.frames);
        const auto& x = d.x;
        const size_t n = x.size();
        const auto ms = [&](double v) { return static_cast<size_t>(v * d.rate / 1000.0); };

        switch (file.kind)
        {
        case Kind::oneShot:
            // Silent at both ends (10 ms fades).
            EXPECT_LT(dB(peakOf(x, 0, ms(1))), -40.0);
            EXPECT_LT(dB(peakOf(x, n - ms(1), n)), -40.0);
            break;
        case Kind::loop:
        {
            // The wrap from the last sample to the first steps no further than the samples around it do.
            double around = 0.0;
            for (size_t i = n - 200; i + 1 < n; ++i)
                around = std::max(around, static_cast<double>(std::abs(x[i + 1] - x[i])));
            for (size_t i = 0; i < 200; ++i)
                around = std::max(around, static_cast<double>(std::abs(x[i + 1] - x[i])));
            const double wrap = std::abs(x[0] - x[n - 1]);
            EXPECT_LT(dB(std::max(0.0, wrap - around)), -40.0) << "wrap " << wrap << " around " << around;
            // A steady level: every second within 6 dB of every other.
            std::vector<double> levels;
            for (size_t s = 0; s + static_cast<size_t>(d.rate) <= n; s += static_cast<size_t>(d.rate))
            {
                double sum = 0.0;
                for (size_t i = s; i < s + static_cast<size_t>(d.rate); ++i)
                    sum += static_cast<double>(x[i]) * x[i];
                levels.push_back(10.0 * std::log10(sum / d.rate));
            }
            const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
            EXPECT_LT(*hi - *lo, 6.0);
            break;
        }
        case Kind::clap:
        {
            std::vector<double> brightness;
            for (int k = 0; k < 6; ++k)
            {
                SCOPED_TRACE(k);
                const size_t start = static_cast<size_t>(k * 0.6 * d.rate);
                const double peak = peakOf(x, start, start + ms(250));
                ASSERT_GT(peak, 0.1);
                size_t onset = start;
                while (std::abs(x[onset]) < 0.1 * peak)
                    ++onset;
                EXPECT_LE(onset - start, ms(5));
                // Gone below -60 dB from 0.25 s to the end of what the pedals play of a section (0.57 s).
                EXPECT_LT(dB(peakOf(x, start + ms(250), start + ms(570))), -60.0);
                const std::vector<float> clap(x.begin() + static_cast<long>(start),
                                              x.begin() + static_cast<long>(start + ms(250)));
                const auto bands = thirdOctaves(clap, d.rate);
                double sum = 0.0, weighted = 0.0;
                for (const auto& [centre, power] : bands)
                    sum += power, weighted += power * std::log2(centre);
                brightness.push_back(weighted / sum);
            }
            // Each section sounds a little different: brighter one after the other.
            for (size_t k = 1; k < brightness.size(); ++k)
                EXPECT_GT(brightness[k], brightness[k - 1]) << "section " << k;
            break;
        }
        case Kind::call:
        {
            const double expected = 440.0 * std::pow(2.0, (file.root - 69.0) / 12.0);
            const double cents = 1200.0 * std::log2(fundamental(x, d.rate, expected) / expected);
            EXPECT_LT(std::abs(cents), 5.0);
            // Sounding within 10 ms, faded out over the last 20 ms.
            EXPECT_GT(dB(peakOf(x, 0, ms(10))), -30.0);
            EXPECT_LT(dB(peakOf(x, n - ms(1), n)), -40.0);
            break;
        }
        }
        if (file.bandHi > 0.0)
        {
            const double band = dominantBand(x, d.rate);
            EXPECT_GE(band, file.bandLo);
            EXPECT_LE(band, file.bandHi);
        }
    }
}

TEST(SampleBanks, TheExampleRoarSamplePeaksNearMinusSixDb)
{
    const auto& d = decode(kFiles[9]);
    ASSERT_STREQ(kFiles[9].name, "example_ogg");
    EXPECT_NEAR(dB(peakOf(d.x, 0, d.x.size())), -6.0, 1.0);
    // Broadband: no third-octave band from 200 Hz to 6 kHz more than 20 dB below the strongest.
    const auto bands = thirdOctaves(d.x, d.rate);
    double strongest = 0.0;
    for (const auto& band : bands)
        strongest = std::max(strongest, band.second);
    for (const auto& [centre, power] : bands)
    {
        if (centre < 250.0 || centre > 6000.0)
            continue;
        EXPECT_GT(10.0 * std::log10(power / strongest), -20.0) << centre << " Hz";
    }
}

TEST(ResourceTable, FindsEachResourceByNameAndNothingElse)
{
    struct Case
    {
        const ResourceTable& table;
        const char* name;
        const unsigned char* data;
        std::size_t size;
    };
    const Case cases[] = {
        {plenwick::samples::resources(), "cheer_ogg", plenwick::samples::cheer_ogg, plenwick::samples::cheer_ogg_size},
        {plenwick::samples::resources(), "example_ogg", plenwick::samples::example_ogg,
         plenwick::samples::example_ogg_size},
        {tresk::samples::resources(), "donkey_wav", tresk::samples::donkey_wav, tresk::samples::donkey_wav_size},
        {halvenor::samples::resources(), "murmur_ogg", halvenor::samples::murmur_ogg,
         halvenor::samples::murmur_ogg_size},
        {halvenor::samples::resources(), "phone_ring_ogg", halvenor::samples::phone_ring_ogg,
         halvenor::samples::phone_ring_ogg_size},
        // Names that are not there, or belong to another pedal's bank.
        {plenwick::samples::resources(), "", nullptr, 0},
        {plenwick::samples::resources(), nullptr, nullptr, 0},
        {plenwick::samples::resources(), "nope_ogg", nullptr, 0},
        {plenwick::samples::resources(), "cheer", nullptr, 0},
        {plenwick::samples::resources(), "goat_wav", nullptr, 0},
        {tresk::samples::resources(), "goat_ogg", nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
        int size = -1;
        const char* data = c.table.getNamedResource(c.name, size);
        EXPECT_EQ(data, reinterpret_cast<const char*>(c.data));
        EXPECT_EQ(size, static_cast<int>(c.size));
    }
    // The Tresk WAV files hold exactly their header and 16-bit frames.
    int size = 0;
    tresk::samples::resources().getNamedResource("goat_wav", size);
    EXPECT_EQ(size, 88364);
}

TEST(ResourceTable, AHashMatchIsConfirmedByTheName)
{
    // "Aa" and "BB" share one hash (65 x 31 + 97 = 66 x 31 + 66 = 2112).
    static const unsigned char a[] = {1}, b[] = {2, 2};
    static const tolvane::pedal::Resource entries[] = {{"Aa", a, 1}, {"BB", b, 2}};
    const ResourceTable table(entries);
    ASSERT_EQ(ResourceTable::hashName("Aa"), ResourceTable::hashName("BB"));
    EXPECT_EQ(ResourceTable::hashName("Aa"), 2112u);
    int size = 0;
    EXPECT_EQ(table.getNamedResource("BB", size), reinterpret_cast<const char*>(b));
    EXPECT_EQ(size, 2);
    EXPECT_EQ(table.getNamedResource("Ab", size), nullptr);
    EXPECT_EQ(size, 0);
}

} // namespace
