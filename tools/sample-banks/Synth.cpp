#include "tools/sample-banks/Synth.h"

#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvane::samplegen
{

namespace
{

using Filter = dsp::Biquad<double>;

constexpr double kPi = std::numbers::pi;

/** A band pass whose peak gain is 1 (the cookbook's constant 0 dB peak form). */
Filter bandPass(double rate, double hz, double q)
{
    const double w = 2.0 * kPi * std::clamp(hz, 20.0, 0.45 * rate) / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    Filter f;
    f.b0 = alpha / a0;
    f.b1 = 0.0;
    f.b2 = -alpha / a0;
    f.a1 = -2.0 * std::cos(w) / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
}

/** Parallel band passes, summed with their gains. */
class FormantBank
{
public:
    void design(double rate, const std::vector<Formant>& resonances)
    {
        filters.resize(resonances.size());
        gains.resize(resonances.size());
        for (size_t i = 0; i < resonances.size(); ++i)
        {
            filters[i].setCoefficients(bandPass(rate, resonances[i].hz, resonances[i].q));
            gains[i] = resonances[i].gain;
        }
    }

    double process(double x)
    {
        if (filters.empty())
            return x;
        double sum = 0.0;
        for (size_t i = 0; i < filters.size(); ++i)
            sum += gains[i] * filters[i].process(x);
        return sum;
    }

private:
    std::vector<Filter> filters;
    std::vector<double> gains;
};

/** The correction that takes the step out of a sawtooth at its wrap (two-sample polynomial). */
double polyBlep(double phase, double step)
{
    if (phase < step)
    {
        const double t = phase / step;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - step)
    {
        const double t = (phase - 1.0) / step;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

std::uint32_t mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

/** Mean removed and peak set to `peakDb`. */
std::vector<float> levelled(std::vector<double> x, double peakDb)
{
    double mean = 0.0;
    for (const double v : x)
        mean += v;
    mean /= static_cast<double>(std::max<size_t>(1, x.size()));
    double peak = 0.0;
    for (double& v : x)
    {
        v -= mean;
        peak = std::max(peak, std::abs(v));
    }
    const double gain = peak > 0.0 ? std::pow(10.0, peakDb / 20.0) / peak : 0.0;
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = static_cast<float>(x[i] * gain);
    return out;
}

} // namespace

Wander::Wander(std::uint32_t seedValue, double pointsPerSecond, double low, double high)
    : seed(seedValue), rate(pointsPerSecond), lo(low), hi(high)
{
}

double Wander::at(double seconds) const
{
    const double position = std::max(0.0, seconds) * rate;
    const auto k = static_cast<std::uint32_t>(position);
    const double frac = position - static_cast<double>(k);
    auto point = [this](std::uint32_t n) { return static_cast<double>(mix(seed * 0x9E3779B9u + n) >> 8) / 16777216.0; };
    const double blend = 0.5 - 0.5 * std::cos(kPi * frac);
    const double v = point(k) + (point(k + 1) - point(k)) * blend;
    return lo + (hi - lo) * v;
}

double midiToHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

Curve constant(double value)
{
    return [value](double) { return value; };
}

Take::Take(int sampleRate, double seconds) : rate(sampleRate), x(static_cast<size_t>(seconds * sampleRate + 0.5), 0.0)
{
}

Take::Take(int sampleRate, long frameCount) : rate(sampleRate), x(static_cast<size_t>(frameCount), 0.0) {}

void Take::addVoice(const Voice& voice, double start, double seconds, Random& random)
{
    const long first = std::max(0L, at(start));
    const long last = std::min(frames(), at(start + seconds));
    std::vector<Formant> resonances = voice.resonances;
    FormantBank bank;
    bank.design(rate, resonances);
    double phase = random.unit();
    for (long n = first; n < last; ++n)
    {
        const double t = static_cast<double>(n - first) / rate;
        if (voice.formants && ((n - first) & 31) == 0)
        {
            voice.formants(t, resonances);
            bank.design(rate, resonances);
        }
        const double step = std::clamp(voice.pitch(t), 1.0, 0.45 * rate) / rate;
        const double saw = 2.0 * phase - 1.0 - polyBlep(phase, step);
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
        const double source = (1.0 - voice.breath) * saw + voice.breath * random.bipolar();
        x[static_cast<size_t>(n)] += voice.level(t) * bank.process(source);
    }
}

void Take::addNoise(
    const Curve& level, const std::vector<Formant>& resonances, double start, double seconds, Random& random)
{
    const long first = std::max(0L, at(start));
    const long last = std::min(frames(), at(start + seconds));
    FormantBank bank;
    bank.design(rate, resonances);
    for (long n = first; n < last; ++n)
    {
        const double t = static_cast<double>(n - first) / rate;
        x[static_cast<size_t>(n)] += level(t) * bank.process(random.bipolar());
    }
}

void Take::addPartials(const std::vector<Partial>& partials, double start, double seconds)
{
    const long first = std::max(0L, at(start));
    const long last = std::min(frames(), at(start + seconds));
    for (const auto& partial : partials)
    {
        const double w = 2.0 * kPi * partial.hz / rate;
        for (long n = first; n < last; ++n)
        {
            const double t = static_cast<double>(n - first) / rate;
            x[static_cast<size_t>(n)] +=
                partial.amplitude * strike(t, 0.001, partial.decay) * std::sin(w * static_cast<double>(n - first));
        }
    }
}

void Take::highPass(double hz)
{
    auto f = Filter::highPass(static_cast<double>(rate), hz, std::numbers::sqrt2 / 2.0);
    for (double& v : x)
        v = f.process(v);
}

void Take::lowPass(double hz)
{
    auto f = Filter::lowPass(static_cast<double>(rate), hz, std::numbers::sqrt2 / 2.0);
    for (double& v : x)
        v = f.process(v);
}

double swell(double t, double attack, double release, double length)
{
    if (t <= 0.0 || t >= length)
        return 0.0;
    const double rise = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
    const double fall = release > 0.0 ? std::min(1.0, (length - t) / release) : 1.0;
    return std::sin(0.5 * kPi * rise) * std::sin(0.5 * kPi * fall);
}

double strike(double t, double attack, double decay)
{
    if (t < 0.0)
        return 0.0;
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / decay);
}

Recording oneShot(Take take, double peakDb)
{
    Recording out{levelled(std::move(take.x), peakDb), take.rate};
    const size_t n = out.samples.size();
    // The encoder spreads a loud block's noise over the whole block and the next (up to about 80 ms), so the fade out
    // ends 80 ms early and the rest stays silent: the decoded end is silent too.
    const auto fade = static_cast<size_t>(0.01 * take.rate), quiet = static_cast<size_t>(0.08 * take.rate);
    for (size_t i = 0; i < std::min(fade, n); ++i)
        out.samples[i] *= static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / fade));
    for (size_t i = 0; i < std::min(quiet + fade, n); ++i)
    {
        const double g = i < quiet ? 0.0 : 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i - quiet) / fade);
        out.samples[n - 1 - i] *= static_cast<float>(g);
    }
    return out;
}

Recording asIs(Take take, double peakDb)
{
    return {levelled(std::move(take.x), peakDb), take.rate};
}

Recording loop(Take take, long frames, double peakDb)
{
    const auto overlap = static_cast<long>(0.5 * take.rate);
    std::vector<double> x(take.x.begin(), take.x.begin() + frames);
    for (long i = 0; i < overlap; ++i)
    {
        // Equal-power cross-fade: the overhang (which follows the last sample) fades out as the head fades in.
        const double a = 0.5 * kPi * static_cast<double>(i) / overlap;
        x[static_cast<size_t>(i)] =
            take.x[static_cast<size_t>(frames + i)] * std::cos(a) + take.x[static_cast<size_t>(i)] * std::sin(a);
    }
    return {levelled(std::move(x), peakDb), take.rate};
}

} // namespace tolvane::samplegen
