// The rig alignment analysis: both chains rendered offline over one test signal and compared.

#include "amp/engine/dual_rig/DualRig.h"
#include "dsp/Engine.h"
#include "dsp/Random.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vantrel
{
namespace
{
constexpr int kRenderBlock = 512;
constexpr double kSkipSeconds = 0.25;    // the first quarter second is left out of every sum
constexpr double kSearchSeconds = 0.003; // lags searched each way
constexpr int kMaxCandidates = 6;
constexpr double kSpacingAt48k = 8.0;  // accepted candidates lie further apart than this many samples
constexpr float kEligibleShare = 0.4f; // of the best score
constexpr float kLowestGainB = 0.25f;
constexpr float kHighestGainB = 4.0f;
constexpr double kRhoStepSeconds = 0.0005;
constexpr double kQuiet = 1e-12;

// The four analysis bands (low edge, high edge), Hz.
constexpr std::array<std::array<double, 2>, 4> kBands{
    {{60.0, 150.0}, {150.0, 400.0}, {400.0, 1500.0}, {1500.0, 6000.0}}};
constexpr double kButterworthQ = 0.70710678118654752;

// The synthetic test signal: the six open strings as an arpeggio, then strummed.
constexpr std::array<double, 6> kStrings{82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
constexpr std::uint32_t kTestSeed = 20260924u;

/** The analysis' working record of one candidate. */
struct Cand
{
    std::int32_t lag = 0;
    float polarity = 1.0f;
    float worstDb = 0.0f;
    float score = 0.0f;
    std::array<float, 4> bandDb{};
};

/** Builds the test signal: owns its random state and rate for the plucked strings. */
struct TestSignalMaker
{
    std::uint32_t state = kTestSeed;
    double rate = 48000.0;

    /** Adds one Karplus-Strong string at `start` (single precision throughout), growing `out` with zeros. */
    void pluck(std::vector<float>& out, std::size_t start, double frequency, double seconds, float amplitude)
    {
        const auto period = static_cast<std::size_t>(std::max(2L, std::lround(rate / frequency)));
        std::vector<float> table(period);
        for (float& v : table)
        {
            state = tolvane::dsp::lcg32(state);
            v = static_cast<float>((state >> 8) & 0xFFFFu) * 0x1p-15f - 1.0f;
        }
        const auto length = static_cast<std::size_t>(seconds * rate);
        if (out.size() < start + length)
            out.resize(start + length, 0.0f);
        std::size_t j = 0;
        for (std::size_t i = 0; i < length; ++i)
        {
            const float v = table[j];
            const std::size_t next = j + 1 == period ? 0 : j + 1;
            table[j] = (table[next] + v) * 0.498f;
            out[start + i] += v * amplitude;
            j = next;
        }
    }
};

double sanitisedRate(double sampleRate) noexcept
{
    return tolvane::dsp::usableRate(sampleRate);
}

/** A model of one file of a chain: made from its image when the slot gave one, else read through `load`. */
std::unique_ptr<Model> modelOf(const std::string& path,
                               const std::shared_ptr<const ModelImage>& image,
                               const DualRig::ModelLoader& load)
{
    if (image != nullptr)
        return image->make();
    LoadResult loaded = load(path);
    return loaded.status == LoadResult::kBuilt ? std::move(loaded.model) : nullptr;
}

/** Prepares `engine` for one chain of the analysis; false when the chain cannot be built. */
bool buildChain(const DualRig::ChainPaths& chain,
                VantrelEngine& engine,
                const VantrelEngine::Params& live,
                double sampleRate,
                const DualRig::ModelLoader& load)
{
    engine.prepare(pimmet::EngineConfig{sampleRate, kRenderBlock});
    VantrelEngine::Params p;
    p.input = std::clamp(live.input, 0.0f, 1.0f);
    p.output = 0.5f;
    p.mix = 1.0f;
    p.normalise = live.normalise;
    p.cabOn = true;
    p.ampOn = true;
    p.gate = 0;
    engine.params = p;
    engine.setToneGains(0.0f, 0.0f, 0.0f); // the reset below jumps the tone stack there too

    if (chain.amp.empty())
        return false;
    if (!chain.ampBypassed)
    {
        std::unique_ptr<Model> amp = modelOf(chain.amp, chain.ampImage, load);
        if (amp == nullptr)
            return false;
        engine.install(engine.amp, std::move(amp), false);
    }
    if (!chain.cab.empty())
    {
        // A cabinet that does not load is left out: the chain is measured without it.
        if (std::unique_ptr<Model> cab = modelOf(chain.cab, chain.cabImage, load))
            engine.install(engine.cabinet, std::move(cab), false);
    }
    engine.reset();
    return true;
}

std::vector<float> render(VantrelEngine& engine, const std::vector<float>& signal, std::int32_t padSamples)
{
    const std::size_t n = signal.size();
    std::vector<float> out(n, 0.0f);
    for (std::size_t o = 0; o < n; o += kRenderBlock)
    {
        const int block = static_cast<int>(std::min<std::size_t>(kRenderBlock, n - o));
        engine.process(signal.data() + o, signal.data() + o, out.data() + o, out.data() + o, block);
    }
    if (padSamples > 0)
    {
        const std::size_t pad = std::min(static_cast<std::size_t>(padSamples), n);
        out.insert(out.begin(), pad, 0.0f);
        out.resize(n);
    }
    return out;
}

double energy(const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t l = from; l < x.size(); ++l)
        sum += static_cast<double>(x[l]) * x[l];
    return sum;
}

/** Sum over l in [from, x.size()) of x[l] * y[l + shift], leaving out indices outside y. */
double crossSum(const std::vector<float>& x, const std::vector<float>& y, std::size_t from, long shift)
{
    const long size = static_cast<long>(y.size());
    const long first = std::max(static_cast<long>(from), -shift);
    const long last = std::min(static_cast<long>(x.size()), size - shift);
    double sum = 0.0;
    for (long l = first; l < last; ++l)
        sum += static_cast<double>(x[static_cast<std::size_t>(l)]) * y[static_cast<std::size_t>(l + shift)];
    return sum;
}

std::vector<float> kWeighted(const std::vector<float>& x, double sampleRate)
{
    tolvane::dsp::KWeighting k;
    k.design(sampleRate);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = k.processRounded(x[i]);
    return y;
}
} // namespace

std::vector<float> DualRig::testSignal(double sampleRate)
{
    TestSignalMaker maker;
    maker.rate = sanitisedRate(sampleRate);
    const auto start = static_cast<std::size_t>(0.05 * maker.rate);
    const auto step = static_cast<std::size_t>(0.22 * maker.rate);

    std::vector<float> signal;
    for (std::size_t i = 0; i < kStrings.size(); ++i)
        maker.pluck(signal, start + i * step, kStrings[i], 0.3, 0.3f);
    for (double frequency : kStrings)
        maker.pluck(signal, start + 6 * step, frequency, 0.6, 0.12f);
    signal.resize(start + 6 * step + static_cast<std::size_t>(0.65 * maker.rate), 0.0f);
    return signal;
}

std::array<float, 4> DualRig::bandGainsDb(const std::vector<float>& outA,
                                          const std::vector<float>& outB,
                                          int lag,
                                          float polarity,
                                          std::size_t from,
                                          std::size_t to,
                                          double sampleRate)
{
    const double fs = sanitisedRate(sampleRate);
    const long sizeB = static_cast<long>(outB.size());
    const std::size_t end = std::min(to, outA.size());
    std::array<float, 4> gains{};
    for (std::size_t band = 0; band < kBands.size(); ++band)
    {
        // One band pass (second-order high pass, then low pass) per signal: rig A, rig B and their sum.
        struct Chain
        {
            tolvane::dsp::Biquad<double> high, low;
            double energy = 0.0;

            float run(float x) noexcept
            {
                const auto y = static_cast<float>(high.process(x));
                const auto z = static_cast<float>(low.process(y));
                return z;
            }
        };
        std::array<Chain, 3> chains;
        for (Chain& c : chains)
        {
            c.high = tolvane::dsp::Biquad<double>::highPass(fs, kBands[band][0], kButterworthQ);
            c.low = tolvane::dsp::Biquad<double>::lowPass(fs, kBands[band][1], kButterworthQ);
        }
        for (std::size_t u = 0; u < end; ++u)
        {
            const float a = outA[u];
            const long v = static_cast<long>(u) + lag;
            const float b = v >= 0 && v < sizeB ? polarity * outB[static_cast<std::size_t>(v)] : 0.0f;
            const float ya = chains[0].run(a);
            const float yb = chains[1].run(b);
            const float ys = chains[2].run(a + b);
            if (u >= from)
            {
                chains[0].energy += static_cast<double>(ya) * ya;
                chains[1].energy += static_cast<double>(yb) * yb;
                chains[2].energy += static_cast<double>(ys) * ys;
            }
        }
        gains[band] = static_cast<float>(
            10.0 * std::log10((chains[2].energy + 1e-20) / (chains[0].energy + chains[1].energy + 1e-20)));
    }
    return gains;
}

RigAlign DualRig::measure(const ChainPaths& a,
                          const ChainPaths& b,
                          const VantrelEngine::Params& params,
                          double sampleRate,
                          const std::vector<float>& played,
                          int maxLead,
                          const ModelLoader& load)
{
    RigAlign result;
    const double sr = sanitisedRate(sampleRate);
    if (!load)
        return result;

    VantrelEngine engineA;
    VantrelEngine engineB;
    if (!buildChain(a, engineA, params, sr, load) || !buildChain(b, engineB, params, sr, load))
        return result;

    std::vector<float> signal;
    if (!played.empty())
    {
        signal = played;
        result.fromPlaying = true;
    }
    else
    {
        signal = testSignal(sr);
    }
    const std::vector<float> outA = render(engineA, signal, a.padSamples);
    const std::vector<float> outB = render(engineB, signal, b.padSamples);

    // Normalised cross-correlation over +-3 ms; a positive lag means rig B sounds after rig A.
    const std::size_t total = signal.size();
    const auto skip = static_cast<std::size_t>(kSkipSeconds * sr);
    const int range = static_cast<int>(std::lround(kSearchSeconds * sr));
    if (total <= skip)
        return result;
    const double energyA = energy(outA, skip);
    const double energyB = energy(outB, skip);
    if (energyA <= kQuiet || energyB <= kQuiet)
        return result;
    const double norm = std::sqrt(energyA * energyB);
    // A lead outside the searched lags would leave no candidate at all (or none to forbid): the earliest or the
    // latest searched lag stands in for it.
    maxLead = std::clamp(maxLead, -range, range);
    std::vector<double> r(static_cast<std::size_t>(2 * range + 1));
    for (int k = -range; k <= range; ++k)
        r[static_cast<std::size_t>(k + range)] = crossSum(outA, outB, skip, k) / norm;

    // Strongest correlation first; equal magnitudes in a fixed order (nearer zero lag first, then earlier),
    // so the result never depends on the sorting algorithm.
    std::vector<int> order(r.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&r, range](int x, int y)
                     {
                         const double mx = std::fabs(r[static_cast<std::size_t>(x)]);
                         const double my = std::fabs(r[static_cast<std::size_t>(y)]);
                         if (mx != my)
                             return mx > my;
                         const int lx = std::abs(x - range), ly = std::abs(y - range);
                         return lx != ly ? lx < ly : x < y;
                     });

    const int spacing = std::max(2, static_cast<int>(std::lround(kSpacingAt48k * sr / 48000.0)));
    std::vector<Cand> accepted;
    for (int index : order)
    {
        const int lag = index - range;
        if (lag > maxLead)
            continue;
        const bool apart = std::all_of(accepted.begin(), accepted.end(),
                                       [lag, spacing](const Cand& c) { return std::abs(lag - c.lag) > spacing; });
        if (!apart)
            continue;
        const double value = r[static_cast<std::size_t>(index)];
        Cand c;
        c.lag = lag;
        c.polarity = value < 0.0 ? -1.0f : 1.0f;
        c.score = static_cast<float>(std::fabs(value));
        accepted.push_back(c);
        if (static_cast<int>(accepted.size()) == kMaxCandidates)
            break;
    }

    // The band coherence test: the lag that cancels least in its worst band wins among the strong ones.
    float best = 0.0f;
    for (Cand& c : accepted)
    {
        c.bandDb = bandGainsDb(outA, outB, c.lag, c.polarity, skip, total, sr);
        c.worstDb = *std::min_element(c.bandDb.begin(), c.bandDb.end());
        result.candidates.push_back(RigAlign::Candidate{c.lag, c.polarity, c.score, c.bandDb});
        best = std::max(best, c.score);
    }
    if (accepted.empty())
        return result;
    const float threshold = kEligibleShare * best;
    const Cand* choice = &accepted.front();
    for (const Cand& c : accepted)
    {
        if (c.score >= threshold && c.worstDb > choice->worstDb)
            choice = &c;
    }
    result.lag = choice->lag;
    result.polarity = choice->polarity;
    result.worstBandDb = choice->worstDb;
    result.delayA = std::max(choice->lag, 0);
    result.delayB = std::max(-choice->lag, 0);

    // Level match on the K-weighted outputs.
    const std::vector<float> weightedA = kWeighted(outA, sr);
    const std::vector<float> weightedB = kWeighted(outB, sr);
    const double loudA = energy(weightedA, skip);
    const double loudB = energy(weightedB, skip);
    if (loudA <= kQuiet || loudB <= kQuiet)
        return result;
    result.gainB = std::clamp(static_cast<float>(std::sqrt(loudA / loudB)), kLowestGainB, kHighestGainB);

    // How well the aligned rigs still correlate with rig B held back further.
    const double loudNorm = std::sqrt(loudA * loudB);
    for (int i = 0; i < RigAlign::kRhoSize; ++i)
    {
        const long shift = std::lround(i * kRhoStepSeconds * sr);
        const double value = result.polarity * crossSum(weightedA, weightedB, skip, result.lag - shift) / loudNorm;
        result.rho[static_cast<std::size_t>(i)] = static_cast<float>(std::clamp(value, -1.0, 1.0));
    }
    result.valid = true;
    return result;
}

} // namespace vantrel
