#include "plugins/pondrel/PondrelEngine.h"

#include "dsp/Engine.h"
#include "dsp/Recovery.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pondrel
{
namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;
/** 2 pi x 141.421356 Hz and 2 pi x 4525.483407187808 Hz: the shelf corners. */
constexpr double kLowShelfOmega = 888.5765861406136;
constexpr double kHighShelfOmega = 28434.450851927446;
/** The gain each band's response column is measured at. */
constexpr double kProbeDb = 17.0;
/** The highest frequency a filter is designed at, as a phase step: 0.45 of the rate. A centre or corner above it
    (a band of 6.4 kHz at 11.025 kHz, say) is moved down to it, and a peak's bandwidth is kept below it, so the
    bandwidth's tangent stays short of pi/2 and every band stays stable at low rates. At 44.1 kHz and above no
    band comes near it, and the filters there are exactly what the unclamped formulas give. */
constexpr double kHighestOmega = 0.9 * std::numbers::pi;

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    Biquad f;
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
    return f;
}

/** Column i of `m`: band i's response in dB at each grid point, per dB of `gains[i]`. */
void responseColumns(const Design& design, const double* gains, Matrix13x7& m) noexcept
{
    for (int i = 0; i < kBands; ++i)
    {
        const Biquad f = bandCoeffs(i, gains[i], design.fs);
        for (int j = 0; j < kGridPoints; ++j)
            m[j][i] = responseDb(f, kTwoPi * design.grid[j] / design.fs) / gains[i];
    }
}

/** Moves `value` toward `target` by at most `stepSize`; true while it is still short of the target. */
bool approach(double& value, double target, double stepSize) noexcept
{
    const double d = target - value;
    if (std::abs(d) <= stepSize)
    {
        value = target;
        return false;
    }
    value += d > 0.0 ? stepSize : -stepSize;
    return true;
}
} // namespace

// -----------------------------------------------------------------------------------------------------------
// Filters

Biquad bandCoeffs(int band, double gainDb, double rate) noexcept
{
    if (std::abs(gainDb) < 1e-9)
        return {};

    if (band <= 0 || band >= kBands - 1)
    {
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w = std::min((band <= 0 ? kLowShelfOmega : kHighShelfOmega) / rate, kHighestOmega);
        const double s = std::sin(w);
        const double c = std::cos(w);
        const double alpha = s / 2.0 * std::sqrt(2.0);
        const double k = 2.0 * std::sqrt(a) * alpha;
        if (band <= 0)
            return normalised(a * ((a + 1) - (a - 1) * c + k), 2 * a * ((a - 1) - (a + 1) * c),
                              a * ((a + 1) - (a - 1) * c - k), (a + 1) + (a - 1) * c + k, -2 * ((a - 1) + (a + 1) * c),
                              (a + 1) + (a - 1) * c - k);
        return normalised(a * ((a + 1) + (a - 1) * c + k), -2 * a * ((a - 1) + (a + 1) * c),
                          a * ((a + 1) + (a - 1) * c - k), (a + 1) - (a - 1) * c + k, 2 * ((a - 1) - (a + 1) * c),
                          (a + 1) - (a - 1) * c - k);
    }

    const double w0 = std::min(kTwoPi * kCentres[static_cast<std::size_t>(band)] / rate, kHighestOmega);
    const double g = std::pow(10.0, gainDb / 20.0);
    const double gb = std::pow(10.0, 0.3 * gainDb / 20.0);
    const double beta =
        std::sqrt(std::abs((gb * gb - 1.0) / (g * g - gb * gb))) * std::tan(std::min(1.5 * w0, kHighestOmega) / 2.0);
    Biquad f;
    f.b0 = (1.0 + g * beta) / (1.0 + beta);
    f.b1 = -2.0 * std::cos(w0) / (1.0 + beta);
    f.a1 = f.b1;
    f.b2 = (1.0 - g * beta) / (1.0 + beta);
    f.a2 = (1.0 - beta) / (1.0 + beta);
    return f;
}

double powerResponse(const Biquad& f, double w) noexcept
{
    const double c1 = std::cos(w), s1 = std::sin(w);
    const double c2 = std::cos(2.0 * w), s2 = std::sin(2.0 * w);
    const double nr = f.b0 + f.b1 * c1 + f.b2 * c2;
    const double ni = f.b1 * s1 + f.b2 * s2;
    const double dr = 1.0 + f.a1 * c1 + f.a2 * c2;
    const double di = f.a1 * s1 + f.a2 * s2;
    return (nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-30);
}

double responseDb(const Biquad& f, double w) noexcept
{
    return 10.0 * std::log10(std::max(powerResponse(f, w), 1e-30));
}

// -----------------------------------------------------------------------------------------------------------
// Design

void Design::prepare(double rate) noexcept
{
    fs = rate;
    for (int k = 0; k < kGridPoints; ++k)
        grid[k] = 100.0 * std::pow(2.0, k / 2.0);
    double probe[kBands];
    std::fill(std::begin(probe), std::end(probe), kProbeDb);
    responseColumns(*this, probe, response);
    pinv(response, pinvResponse);
}

void Design::solve(const float* b, double* out) const noexcept
{
    double target[kGridPoints];
    for (int k = 0; k < kBands; ++k)
        target[2 * k] = b[k];
    for (int k = 0; k + 1 < kBands; ++k)
        target[2 * k + 1] = static_cast<double>(b[k] + b[k + 1]) * 0.5;

    double estimate[kBands];
    apply(pinvResponse, target, estimate);

    // The bands are not linear in dB: measure each at the gain it is about to get and solve once more.
    for (double& p : estimate)
        if (std::abs(p) <= 1e-6)
            p = 0.001;
    Matrix13x7 local;
    responseColumns(*this, estimate, local);
    Matrix7x13 localPinv;
    pinv(local, localPinv);
    apply(localPinv, target, out);
    for (int i = 0; i < kBands; ++i)
        out[i] = std::isfinite(out[i]) ? std::clamp(out[i], -36.0, 36.0) : 0.0;
}

double Design::matchDb(const double* g) const noexcept
{
    Biquad bank[kBands];
    for (int i = 0; i < kBands; ++i)
        bank[i] = bandCoeffs(i, g[i], fs);
    double total = 0.0;
    double weights = 0.0;
    for (int j = 0; j < kGridPoints; ++j)
    {
        double sumDb = 0.0;
        for (const Biquad& f : bank)
            sumDb += responseDb(f, kTwoPi * grid[j] / fs);
        total += kGuitarWeight[j] * std::pow(10.0, sumDb / 10.0);
        weights += kGuitarWeight[j];
    }
    return -10.0 * std::log10(std::max(total / weights, 1e-12));
}

void Design::apply(const Matrix7x13& p, const double* t, double* out) noexcept
{
    for (int i = 0; i < kBands; ++i)
    {
        double sum = 0.0;
        for (int j = 0; j < kGridPoints; ++j)
            sum += p[i][j] * t[j];
        out[i] = sum;
    }
}

void Design::pinv(const Matrix13x7& a, Matrix7x13& out) noexcept
{
    Matrix7 normal{};
    for (int r = 0; r < kBands; ++r)
        for (int c = 0; c < kBands; ++c)
        {
            double sum = 0.0;
            for (int j = 0; j < kGridPoints; ++j)
                sum += a[j][r] * a[j][c];
            normal[r][c] = sum;
        }
    Matrix7 inverse;
    invert(normal, inverse);
    for (int i = 0; i < kBands; ++i)
        for (int j = 0; j < kGridPoints; ++j)
        {
            double sum = 0.0;
            for (int k = 0; k < kBands; ++k)
                sum += inverse[i][k] * a[j][k];
            out[i][j] = sum;
        }
}

void Design::invert(const Matrix7& a, Matrix7& out) noexcept
{
    std::array<std::array<double, 2 * kBands>, kBands> m{};
    for (int r = 0; r < kBands; ++r)
    {
        for (int c = 0; c < kBands; ++c)
            m[r][c] = a[r][c];
        m[r][kBands + r] = 1.0;
    }
    for (int i = 0; i < kBands; ++i)
    {
        int pivotRow = i;
        for (int r = i + 1; r < kBands; ++r)
            if (std::abs(m[r][i]) > std::abs(m[pivotRow][i]))
                pivotRow = r;
        if (pivotRow != i)
            std::swap(m[pivotRow], m[i]);
        double pivot = m[i][i];
        if (pivot == 0.0)
            pivot = 1e-12;
        for (double& v : m[i])
            v /= pivot;
        for (int r = 0; r < kBands; ++r)
        {
            const double factor = m[r][i];
            if (r == i || factor == 0.0)
                continue;
            for (int c = 0; c < 2 * kBands; ++c)
                m[r][c] -= factor * m[i][c];
        }
    }
    for (int r = 0; r < kBands; ++r)
        for (int c = 0; c < kBands; ++c)
            out[r][c] = m[r][kBands + c];
}

// -----------------------------------------------------------------------------------------------------------
// Meter

void BandMeter::prepare(double rate) noexcept
{
    fs = rate;
    for (int i = 0; i < kBands; ++i)
    {
        const double w = std::min(kTwoPi * 100.0 * std::pow(2.0, i) / rate, kHighestOmega);
        const double alpha = std::sin(w) / 2.8284;
        const double a0 = 1.0 + alpha;
        BiquadState& f = filters[static_cast<std::size_t>(i)];
        f = {};
        f.b0 = alpha / a0;
        f.b1 = 0.0;
        f.b2 = -alpha / a0;
        f.a1 = -2.0 * std::cos(w) / a0;
        f.a2 = (1.0 - alpha) / a0;
        levelDb[static_cast<std::size_t>(i)] = kFloorDb;
        levelView[static_cast<std::size_t>(i)].store(kFloorDb, std::memory_order_relaxed);
    }
}

void BandMeter::requestStart() noexcept
{
    done.store(false);
    progress.store(0.0f);
    request.store(start, std::memory_order_release);
}

void BandMeter::requestCancel() noexcept
{
    progress.store(0.0f);
    request.store(cancel, std::memory_order_release);
}

bool BandMeter::captureFinished() const noexcept
{
    return request.load(std::memory_order_acquire) == none && done.load(std::memory_order_acquire);
}

void BandMeter::feed(const float* samples, int n) noexcept
{
    if (n < 1)
        return;

    switch (request.exchange(none, std::memory_order_acq_rel))
    {
    case start:
        captureSum.fill(0.0);
        captureCount = 0;
        done.store(false);
        progress.store(0.0f);
        capturing.store(true);
        break;
    case cancel:
        capturing.store(false);
        progress.store(0.0f);
        break;
    default:
        break;
    }

    std::array<double, kBands> energy{};
    for (int s = 0; s < n; ++s)
    {
        const double x = samples[s];
        for (int i = 0; i < kBands; ++i)
        {
            const auto y = static_cast<float>(filters[static_cast<std::size_t>(i)].process(x));
            energy[static_cast<std::size_t>(i)] += static_cast<double>(y) * static_cast<double>(y);
        }
    }

    std::array<double, kBands> powerDb{};
    bool audible = false;
    for (int i = 0; i < kBands; ++i)
    {
        const double power = std::max(energy[static_cast<std::size_t>(i)] / n, 1e-12);
        powerDb[static_cast<std::size_t>(i)] = 10.0 * std::log10(power);
        audible = audible || powerDb[static_cast<std::size_t>(i)] > -60.0;
    }

    if (audible && capturing.load(std::memory_order_relaxed))
    {
        for (int i = 0; i < kBands; ++i)
            captureSum[static_cast<std::size_t>(i)] += energy[static_cast<std::size_t>(i)];
        captureCount += n;
        const double length = 4.0 * fs;
        progress.store(static_cast<float>(std::min(static_cast<double>(captureCount) / length, 1.0)));
        if (static_cast<double>(captureCount) >= length)
        {
            capturing.store(false);
            done.store(true, std::memory_order_release);
        }
    }

    const double fall = 40.0 * n / fs;
    for (int i = 0; i < kBands; ++i)
    {
        double& level = levelDb[static_cast<std::size_t>(i)];
        level = std::max(powerDb[static_cast<std::size_t>(i)], std::max(level - fall, double(kFloorDb)));
        levelView[static_cast<std::size_t>(i)].store(static_cast<float>(level), std::memory_order_relaxed);
    }
}

std::array<float, kBands> captureShape(const BandMeter& meter) noexcept
{
    Matrix7 power{};
    for (int k = 0; k < kBands; ++k)
        for (int j = 0; j < kBands; ++j)
        {
            const double w = std::min(kTwoPi * 100.0 * std::pow(2.0, j) / meter.fs, kHighestOmega);
            power[k][j] = std::max(powerResponse(meter.filters[static_cast<std::size_t>(k)], w), 1e-30);
        }
    Matrix7 unmix;
    Design::invert(power, unmix);

    const double count = meter.captureCount > 0 ? static_cast<double>(meter.captureCount) : 1.0;
    std::array<double, kBands> mean{};
    for (int k = 0; k < kBands; ++k)
        mean[static_cast<std::size_t>(k)] = meter.captureSum[static_cast<std::size_t>(k)] / count;

    std::array<float, kBands> levels{};
    double sum = 0.0;
    for (int k = 0; k < kBands; ++k)
    {
        double corrected = 0.0;
        for (int j = 0; j < kBands; ++j)
            corrected += unmix[k][j] * mean[static_cast<std::size_t>(j)];
        corrected = std::max(0.001 * mean[static_cast<std::size_t>(k)], corrected);
        const double db = corrected > 1e-12 ? 10.0 * std::log10(corrected) : -120.0;
        levels[static_cast<std::size_t>(k)] = static_cast<float>(db);
        sum += levels[static_cast<std::size_t>(k)];
    }
    const auto average = static_cast<float>(sum / kBands);
    for (float& level : levels)
        level -= average;
    return levels;
}

std::array<float, kBands> matchGains(const std::array<float, kBands>& reference,
                                     const std::array<float, kBands>& shape) noexcept
{
    std::array<float, kBands> gains{};
    for (std::size_t k = 0; k < gains.size(); ++k)
    {
        const double tenths = std::round(static_cast<double>(reference[k] - shape[k]) * 10.0);
        gains[k] = std::clamp(static_cast<float>(tenths / 10.0), -12.0f, 12.0f);
    }
    return gains;
}

// -----------------------------------------------------------------------------------------------------------
// Engine

Engine::Engine()
{
    meterIn.fs = meterOut.fs = fs;
}

void Engine::prepare(double rate, int maxBlock)
{
    fs = tolvane::dsp::usableRate(rate);
    design.prepare(fs);
    rampSteps = std::max(1, static_cast<int>(std::lround(fs * 0.05 * 0.03125)));
    scratch.assign(static_cast<std::size_t>(std::max(4096, maxBlock)), 0.0f);
    reset();
}

void Engine::reset() noexcept
{
    meterIn.prepare(fs);
    meterOut.prepare(fs);
    for (auto& channel : filters)
        channel.fill(BiquadState{});
    gainDb.fill(0.0);
    targetDb.fill(0.0);
    outGain = targetOutGain = 1.0;
    ramping = false;
    designedValid = false;
}

bool Engine::retarget(const Curve& curve, bool bypassed) noexcept
{
    bool changed = !designedValid || curve.match != designed.match || bypassed != designedBypass ||
                   std::abs(curve.level - designed.level) > 0.049f;
    for (int i = 0; i < kBands && !changed; ++i)
        changed =
            std::abs(curve.bands[static_cast<std::size_t>(i)] - designed.bands[static_cast<std::size_t>(i)]) > 0.049f;
    if (!changed)
        return false;

    designed = curve;
    designedBypass = bypassed;
    designedValid = true;
    if (bypassed)
    {
        targetDb.fill(0.0);
        targetOutGain = 1.0;
    }
    else
    {
        design.solve(curve.bands.data(), targetDb.data());
        const double correction = curve.match ? design.matchDb(targetDb.data()) : 0.0;
        const double gain = std::pow(10.0, (static_cast<double>(curve.level) + correction) / 20.0);
        targetOutGain = std::isfinite(gain) ? gain : 1.0;
    }
    ramping = true;
    return true;
}

void Engine::step() noexcept
{
    if (!ramping)
        return;
    const double bandStep = 24.0 / rampSteps;
    bool moving = false;
    for (int i = 0; i < kBands; ++i)
    {
        const auto b = static_cast<std::size_t>(i);
        const double before = gainDb[b];
        moving = approach(gainDb[b], targetDb[b], bandStep) || moving;
        if (gainDb[b] != before)
        {
            const Biquad coeffs = bandCoeffs(i, gainDb[b], fs);
            filters[0][b].setCoefficients(coeffs);
            filters[1][b].setCoefficients(coeffs);
        }
    }
    moving = approach(outGain, targetOutGain, 4.0 / rampSteps) || moving;
    ramping = moving;
}

void Engine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (inL != outL)
        std::copy_n(inL, n, outL);
    // A mono output hands the same input as both channels: one channel is enough.
    const bool mono = inL == inR;
    if (!mono && inR != outR)
        std::copy_n(inR, n, outR);

    feedMeter(meterIn, outL, mono ? nullptr : outR, n);
    process(outL, mono ? nullptr : outR, n);
    feedMeter(meterOut, outL, mono ? nullptr : outR, n);
    if (mono)
        std::copy_n(outL, n, outR);
}

void Engine::process(float* left, float* right, int n) noexcept
{
    for (int start = 0; start < n; start += kSubBlock)
    {
        const int length = std::min(kSubBlock, n - start);
        step();
        const auto gain = static_cast<float>(outGain);
        float* channels[2] = {left, right};
        for (int c = 0; c < 2; ++c)
        {
            float* data = channels[c];
            if (data == nullptr)
                continue;
            auto& bank = filters[static_cast<std::size_t>(c)];
            for (int s = start; s < start + length; ++s)
            {
                float x = data[s];
                for (BiquadState& f : bank)
                    x = static_cast<float>(f.process(static_cast<double>(x)));
                data[s] = x * gain;
            }
        }
    }
    // A band that ran away (past any level the bounded input reaches, or not finite) starts again.
    for (auto& bank : filters)
        for (BiquadState& f : bank)
            f.recover(tolvane::dsp::kRunawayLevel);
}

void Engine::feedMeter(BandMeter& meter, const float* left, const float* right, int n) noexcept
{
    const int room = static_cast<int>(scratch.size());
    if (right == nullptr || room < 1)
    {
        meter.feed(left, n);
        return;
    }
    for (int start = 0; start < n; start += room)
    {
        const int length = std::min(room, n - start);
        for (int i = 0; i < length; ++i)
            scratch[static_cast<std::size_t>(i)] = (left[start + i] + right[start + i]) * 0.5f;
        meter.feed(scratch.data(), length);
    }
}

} // namespace pondrel
