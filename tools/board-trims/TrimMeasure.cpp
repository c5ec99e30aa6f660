#include "tools/board-trims/TrimMeasure.h"

#include "dsp/KWeighting.h"
#include "tools/pink-noise/PinkNoise.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace boardtrims
{

namespace
{
std::vector<float> pinkNoise()
{
    const auto values = pinknoise::generate(pinknoise::kSeed);
    std::vector<float> x(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        x[i] = (float)((double)values[i] / pinknoise::kFullScale);
    return x;
}

/** Six notes from the low E string to the high E, half a second each: twelve harmonics of amplitude 1/h whose
    upper ones die faster (harmonic h decays at 1.5 + 0.1 h nepers per second), as a picked string's do, with a
    2 ms onset. */
std::vector<float> plucks()
{
    const int notes[] = {40, 45, 50, 55, 59, 64};
    const int noteLength = (int)(0.5 * kRate);
    std::vector<float> x((std::size_t)noteLength * 6, 0.0f);
    for (int k = 0; k < 6; ++k)
    {
        const double f0 = 440.0 * std::pow(2.0, (notes[k] - 69) / 12.0);
        for (int i = 0; i < noteLength; ++i)
        {
            const double t = i / kRate;
            double v = 0.0;
            for (int h = 1; h <= 12; ++h)
                if (f0 * h < 0.45 * kRate)
                    v += std::sin(2.0 * std::numbers::pi * f0 * h * t + 0.3 * h) / h * std::exp(-t * (1.5 + 0.1 * h));
            const double onset = std::min(1.0, t / 0.002);
            // The last 5 ms fade to silence so the loop has no click.
            const double tail = std::min(1.0, (double)(noteLength - i) / (0.005 * kRate));
            x[(std::size_t)(k * noteLength + i)] = (float)(0.22 * v * onset * tail);
        }
    }
    return x;
}
} // namespace

std::vector<float> testSignal(Signal signal)
{
    return signal == Signal::pinkNoise ? pinkNoise() : plucks();
}

double levelChangeDb(
    const Render& render, const std::vector<float>& signal, Weighting weighting, int warmSamples, int measureSamples)
{
    constexpr int block = 256;
    std::vector<float> left(block), right(block), in(block);
    tolvane::dsp::KWeighting kIn, kLeft, kRight;
    kIn.design(kRate);
    kLeft.design(kRate);
    kRight.design(kRate);
    const bool weighted = weighting == Weighting::kWeighted;

    double inPower = 0.0, outPower = 0.0;
    const int total = warmSamples + measureSamples;
    std::size_t pos = 0;
    for (int done = 0; done < total; done += block)
    {
        const int n = std::min(block, total - done);
        for (int i = 0; i < n; ++i)
        {
            left[(std::size_t)i] = right[(std::size_t)i] = signal[pos];
            pos = pos + 1 < signal.size() ? pos + 1 : 0;
        }
        std::copy(left.begin(), left.begin() + n, in.begin());
        render(left.data(), right.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const double x = weighted ? kIn.process(in[(std::size_t)i]) : in[(std::size_t)i];
            const double l = weighted ? kLeft.process(left[(std::size_t)i]) : left[(std::size_t)i];
            const double r = weighted ? kRight.process(right[(std::size_t)i]) : right[(std::size_t)i];
            if (done + i >= warmSamples)
            {
                inPower += 2.0 * x * x;
                outPower += l * l + r * r;
            }
        }
    }
    return 10.0 * std::log10(std::max(outPower, 1e-30) / std::max(inPower, 1e-30));
}

double Powers::mixDb(double a) const
{
    const double p = (1.0 - a) * (1.0 - a) * xx + 2.0 * a * (1.0 - a) * xy + a * a * yy;
    return 10.0 * std::log10(std::max(p, 1e-30) / std::max(xx, 1e-30));
}

double Powers::addedDb(double a) const
{
    const double p = xx + 2.0 * a * xy + a * a * yy;
    return 10.0 * std::log10(std::max(p, 1e-30) / std::max(xx, 1e-30));
}

Powers powersOf(
    const Render& render, const std::vector<float>& signal, Weighting weighting, int warmSamples, int measureSamples)
{
    constexpr int block = 256;
    std::vector<float> left(block), right(block);
    tolvane::dsp::KWeighting kIn, kLeft, kRight;
    kIn.design(kRate);
    kLeft.design(kRate);
    kRight.design(kRate);
    const bool weighted = weighting == Weighting::kWeighted;
    Powers p;
    const int total = warmSamples + measureSamples;
    std::size_t pos = 0;
    for (int done = 0; done < total; done += block)
    {
        const int n = std::min(block, total - done);
        const std::size_t start = pos;
        for (int i = 0; i < n; ++i)
        {
            left[(std::size_t)i] = right[(std::size_t)i] = signal[pos];
            pos = pos + 1 < signal.size() ? pos + 1 : 0;
        }
        render(left.data(), right.data(), n);
        std::size_t at = start;
        for (int i = 0; i < n; ++i)
        {
            const double x = weighted ? kIn.process(signal[at]) : signal[at];
            at = at + 1 < signal.size() ? at + 1 : 0;
            const double l = weighted ? kLeft.process(left[(std::size_t)i]) : left[(std::size_t)i];
            const double r = weighted ? kRight.process(right[(std::size_t)i]) : right[(std::size_t)i];
            if (done + i < warmSamples)
                continue;
            p.xx += 2.0 * x * x;
            p.xy += x * (l + r);
            p.yy += l * l + r * r;
        }
    }
    return p;
}

int wholeCycles(double hz, double minimumSeconds)
{
    const double period = 1.0 / hz;
    const double cycles = std::max(1.0, std::ceil(minimumSeconds / period));
    return (int)std::lround(cycles * period * kRate);
}

void parallelFor(int count, const std::function<void(int)>& job)
{
    std::atomic<int> next{0};
    const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < workers; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = next++; i < count; i = next++)
                    job(i);
            });
    for (auto& t : threads)
        t.join();
}

} // namespace boardtrims
