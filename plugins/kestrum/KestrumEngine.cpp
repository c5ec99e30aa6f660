#include "plugins/kestrum/KestrumEngine.h"

#include "dsp/Engine.h"
#include "dsp/Hermite.h"
#include "dsp/OnePole.h"
#include "dsp/Random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrum
{
namespace
{
using tolvane::dsp::kHashStep;
using tolvane::dsp::uniformHash;

constexpr std::array<float, KestrumEngine::kClocks> kRatios{0.125f, 0.16666667f, 0.25f, 0.33333334f, 0.5f, 0.6666667f,
                                                             1.0f, 1.3333334f, 2.0f, 2.6666667f, 4.0f};
constexpr std::array<const char*, KestrumEngine::kClocks> kLabels{"-3 8VE", "-19th", "-2 8VE", "-12th", "-8VE", "-5th",
                                                                   "UNISON", "+4th", "+8VE", "+11th", "+2 8VE"};
constexpr std::array<float, 5> kGrids{0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
constexpr std::array<float, 3> kOctaves{0.5f, 1.0f, 2.0f};
constexpr std::array<float, 4> kFifths{0.6666667f, 1.0f, 1.5f, 2.0f};

constexpr float kNominalRatio = 1.81f;
constexpr float kWetTrim = 2.2f;

float dryGainFor(float m) noexcept
{
    if (m <= 0.5f)
        return 1.0f;
    if (m >= 1.0f)
        return 0.0f;
    return std::cos((2.0f * m - 1.0f) * std::numbers::pi_v<float> * 0.5f);
}
} // namespace

float KestrumEngine::clockRatio(int index) noexcept
{
    return kRatios[static_cast<std::size_t>(std::clamp(index, 0, kClocks - 1))];
}

const char* KestrumEngine::clockLabel(int index) noexcept
{
    return kLabels[static_cast<std::size_t>(std::clamp(index, 0, kClocks - 1))];
}

float KestrumEngine::lengthGrids(int index) noexcept
{
    return kGrids[static_cast<std::size_t>(std::clamp(index, 0, 4))];
}

float KestrumEngine::stackMul(int mode, int k) noexcept
{
    if (mode == 1)
        return kOctaves[static_cast<std::size_t>(std::clamp(k, 0, 2))];
    if (mode == 2)
        return kFifths[static_cast<std::size_t>(std::clamp(k, 0, 3))];
    return 1.0f;
}

float KestrumEngine::memoryAt(int index) const noexcept
{
    if (memorySize < 1)
        return 0.0f;
    const int i = ((index % memorySize) + memorySize) % memorySize;
    return memory[static_cast<std::size_t>(i)];
}

void KestrumEngine::prepare(double sampleRate, int)
{
    fs = static_cast<float>(tolvane::dsp::usableRate(sampleRate));
    memorySize = std::max(static_cast<int>(std::ceil(32.0 * static_cast<double>(fs))), 1016) + 8;
    memory.assign(static_cast<std::size_t>(memorySize), 0.0f);
    wearFilter.reset();
    wearFilter.update(0.0f, 0.0f, fs);
    ce = 1.0f - std::exp(-9424.778f / fs);
    ca = 1.0f - std::exp(-1.0f / (0.3f * fs));
    cp = 1.0f - std::exp(-64.0f / (4.0f * fs));
    reset();
}

void KestrumEngine::reset() noexcept
{
    std::fill(memory.begin(), memory.end(), 0.0f);
    writePos = 0;
    for (auto& v : voiceBank)
        v = Voice{};
    wearFilter.reset();
    tickPhase = 0.0f;
    ticks = 0;
    events = 0;
    primed = false;
    mixNow = std::clamp(params.mix, 0.0f, 1.0f);
    flashValue = 0.0f;
    voiceCount = 0.0f;
    route2 = params.route == 2 ? 1.0f : 0.0f;
    lawMix = -1.0f;

    counter = 0;
    emphIn = emphWet = accIn = accWet = accRaw = 0.0f;
    pWet = 1e-4f;
    pIn = std::max(kNominalRatio * kNominalRatio - 1.0f, 0.0f) * 1e-4f;
    const float dry = dryGainFor(mixNow);
    autoGainNow = autoTarget = std::sqrt((1.0f - dry * dry) * std::min(pIn / 1e-4f, 35.0f) + 1.0f);
}

void KestrumEngine::mixLaw(float m, float& wet, float& dry) const noexcept
{
    if (m <= 0.5f)
    {
        wet = 2.0f * m;
        dry = 1.0f;
        return;
    }
    const float u = 2.0f * m - 1.0f;
    dry = m < 1.0f ? std::cos(u * std::numbers::pi_v<float> * 0.5f) : 0.0f;
    wet = 1.0f + (1.2f - 1.0f) * std::min(u, 1.0f);
}

void KestrumEngine::startFragment() noexcept
{
    const std::uint32_t x = static_cast<std::uint32_t>(events) * kHashStep;
    const int choices = params.stack == 0 ? 1 : (params.stack == 1 ? 3 : 4);
    const int k = std::min(choices - 1, static_cast<int>(static_cast<float>(choices) * uniformHash(x + 0x7a11b0a7u)));
    const float multiplier = params.stack == 0 ? 1.0f : (params.stack == 1 ? kOctaves[static_cast<std::size_t>(k)] : kFifths[static_cast<std::size_t>(k)]);
    events += 1;

    bool reversed = false;
    if (params.play == 1)
        reversed = true;
    else if (params.play == 2)
        reversed = uniformHash(x + 0xb16b00b5u) < 0.5f;

    Voice* voice = nullptr;
    for (auto& v : voiceBank)
        if (!v.active)
        {
            voice = &v;
            break;
        }
    if (voice == nullptr)
    {
        voice = &voiceBank[0];
        for (auto& v : voiceBank)
            if (v.age > voice->age)
                voice = &v;
    }

    const double n = static_cast<double>(memorySize);
    const double span = std::min(n - 8.0, static_cast<double>(lengthGrids(lengthIndex)) * static_cast<double>(periodSamples));
    const float rate = multiplier * ratio;
    const double twenty = 20.0 * static_cast<double>(fs);
    const int duration = static_cast<int>(std::max(32.0, std::min(twenty, span / static_cast<double>(rate))));
    const int fade = std::max(8, std::min(duration / 4, static_cast<int>(0.008f * fs)));
    const int ticksBack = static_cast<int>(uniformHash(x + 0x0ff1ce5bu) * static_cast<float>(reachTickCount)) + 1;
    const double back = std::min(n - 8.0, static_cast<double>(periodSamples) * ticksBack);
    double start = static_cast<double>(writePos) - back + (reversed ? span : 0.0);
    while (start < 0.0)
        start += n;
    while (start >= n)
        start -= n;
    const float theta = uniformHash(x + 0xc0ffee11u) * std::numbers::pi_v<float> * 0.5f;

    voice->active = true;
    voice->position = start;
    voice->increment = reversed ? -static_cast<double>(rate) : static_cast<double>(rate);
    voice->age = 0;
    voice->duration = duration;
    voice->fade = fade;
    voice->gainL = std::cos(theta);
    voice->gainR = std::sin(theta);
    flashValue = 1.0f;
}

void KestrumEngine::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n < 1 || memorySize < 1)
        return;

    const double bpm = params.bpm;
    // Worked in double so that round tempos give whole periods (100 BPM at 48 kHz is 14400 samples exactly).
    const double beat = (bpm > 20.0 && bpm < 300.0) ? 60.0 / bpm : 0.6;
    periodSamples = static_cast<float>(std::max(64.0, beat * static_cast<double>(fs) * 0.5));
    lengthIndex = static_cast<int>(std::lround(std::clamp(params.length, 0.0f, 1.0f) * 4.0f));
    ratio = clockRatio(std::clamp(params.clock, 0, kClocks - 1));
    reachTickCount = static_cast<int>(std::floor(std::clamp(params.reach, 0.0f, 1.0f) * 20.0f * fs / periodSamples));
    if (reachTickCount < 2)
        reachTickCount = 1;
    const float mixTarget = std::clamp(params.mix, 0.0f, 1.0f);
    const float route2Target = params.route == 2 ? 1.0f : 0.0f;
    const float density = std::clamp(params.density, 0.0f, 1.0f);
    const float a30 = 1.0f - std::exp(-1.0f / (0.03f * fs));
    const float a120 = 1.0f - std::exp(-1.0f / (0.12f * fs));
    const float a220 = 1.0f - std::exp(-1.0f / (0.22f * fs));
    wearFilter.update(std::clamp(params.wear, 0.0f, 1.0f), 0.0f, fs);
    const bool wearOn = !wearFilter.bypassed();
    const int mem = memorySize;
    const double memD = static_cast<double>(mem);

    for (int i = 0; i < n; ++i)
    {
        const float x = inL[i];
        const float y = inR[i];

        const float mBefore = mixNow;
        tolvane::dsp::glide(mixNow, mixTarget, a30);
        if (mixTarget == 0.0f && mixNow < 5e-8f)
            mixNow = 0.0f;
        if (mixNow > 0.5f && (mixNow == mBefore || std::fabs(mixTarget - mixNow) < 1e-4f))
            mixNow = mixTarget;

        tickPhase += 1.0f;
        if (tickPhase >= periodSamples)
        {
            tickPhase -= periodSamples;
            ticks += 1;
            bool goes = true;
            if (!primed)
            {
                if (static_cast<float>(ticks) * periodSamples < fs)
                    goes = false;
                else
                    primed = true;
            }
            if (goes && density > 0.0f && uniformHash(static_cast<std::uint32_t>(ticks) * kHashStep + 0x5ca1ab1eu) < density)
                startFragment();
        }

        float L = 0.0f, R = 0.0f;
        int activeCount = 0;
        for (auto& v : voiceBank)
        {
            if (!v.active)
                continue;
            double p = v.position;
            if (p < 0.0)
                p += memD;
            if (p >= memD)
                p -= memD;
            const int i0 = static_cast<int>(p);
            const float t = static_cast<float>(p - i0);
            const int im = i0 == 0 ? mem - 1 : i0 - 1;
            int i1 = i0 + 1;
            if (i1 >= mem)
                i1 -= mem;
            int i2 = i0 + 2;
            if (i2 >= mem)
                i2 -= mem;
            const float xm = memory[static_cast<std::size_t>(im)];
            const float x0 = memory[static_cast<std::size_t>(i0)];
            const float x1 = memory[static_cast<std::size_t>(i1)];
            const float x2 = memory[static_cast<std::size_t>(i2)];
            const float s = tolvane::dsp::hermite4(xm, x0, x1, x2, t);

            float window = 1.0f;
            if (v.duration < 1)
                window = 0.0f;
            else if (v.age < v.fade)
                window = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * static_cast<float>(v.age) / static_cast<float>(v.fade));
            else if (v.age > v.duration - v.fade)
                window = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * static_cast<float>(v.duration - v.age) / static_cast<float>(v.fade));
            L += s * window * v.gainL;
            R += s * window * v.gainR;
            activeCount += 1;

            double next = v.position + v.increment;
            if (next < 0.0)
                next += memD;
            if (next >= memD)
                next -= memD;
            v.position = next;
            v.age += 1;
            if (v.age >= v.duration)
                v.active = false;
        }

        tolvane::dsp::glide(voiceCount, static_cast<float>(activeCount), a220);
        const float norm = 1.0f / std::sqrt(std::max(voiceCount, 1.0f));
        L *= norm;
        R *= norm;

        if (wearOn)
            wearFilter.processSample(L, R);

        if (!std::isfinite(L))
            L = 0.0f;
        if (!std::isfinite(R))
            R = 0.0f;
        const float wetL = std::clamp(L, -4.0f, 4.0f);
        const float wetR = std::clamp(R, -4.0f, 4.0f);

        float r = x;
        if (params.route == 1)
            r = x + 0.55f * wetL;
        else if (params.route == 2)
            r = 0.3f * x + 0.88f * wetL;
        r = std::clamp(r, -4.0f, 4.0f);
        if (!(std::fabs(r) >= 1e-20f)) // also catches a non-finite input
            r = 0.0f;
        memory[static_cast<std::size_t>(writePos)] = r;
        writePos += 1;
        if (writePos >= mem)
            writePos = 0;

        flashValue -= flashValue * a120;
        const float gBefore = route2;
        tolvane::dsp::glide(route2, route2Target, a30);
        if (route2 == gBefore || std::fabs(route2Target - route2) < 1e-4f)
            route2 = route2Target;

        // The law's cosine is taken only while the smoothed mix moves; once settled it is reused.
        if (mixNow != lawMix)
        {
            lawMix = mixNow;
            mixLaw(mixNow, lawWet, lawDry);
        }
        float wet = lawWet;
        const float dry = lawDry;

        const float W = kWetTrim * wetL;
        tolvane::dsp::glide(emphIn, x, ce);
        tolvane::dsp::glide(emphWet, W, ce);
        const float eIn = x + 0.585f * (x - emphIn);
        const float eW = W + 0.585f * (W - emphWet);
        accIn += eIn * eIn;
        accWet += eW * eW;
        accRaw += x * x;
        if (counter == 63)
        {
            if (accRaw / 64.0f > 1e-6f)
            {
                tolvane::dsp::glide(pIn, accIn / 64.0f, cp);
                tolvane::dsp::glide(pWet, accWet / 64.0f, cp);
            }
            accIn = accWet = accRaw = 0.0f;
            counter = 0;
            const float level = std::min(pIn / std::max(pWet, 1e-12f), 35.0f);
            autoTarget = std::sqrt((1.0f - dry * dry) * level + 1.0f);
        }
        else
            counter += 1;

        if (mixNow <= 0.5f)
            autoGainNow = 1.0f;
        else
        {
            tolvane::dsp::glide(autoGainNow, autoTarget, ca);
            if (route2 > 0.0f)
                wet = route2 < 1.0f ? wet + (autoGainNow - wet) * route2 : autoGainNow;
        }
        lastWetGain = wet;
        lastDryGain = dry;

        outL[i] = wet * kWetTrim * wetL + dry * x;
        outR[i] = wet * kWetTrim * wetR + dry * y;
    }
}

} // namespace kestrum
