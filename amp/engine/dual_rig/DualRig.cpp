#include "amp/engine/dual_rig/DualRig.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel
{
namespace
{
constexpr float kSmoothingSeconds = 0.02f; // mix, output gain, spread, split and rig B level
constexpr float kActivitySeconds = 0.012f;
constexpr float kModeBlendSeconds = 0.01f;
constexpr float kInputFadeSeconds = 0.003f;
constexpr float kHandSeconds = 0.25f;
constexpr float kHandMatchSeconds = 0.001f;
constexpr double kMatchRiseSeconds = 0.003;
constexpr double kMatchFallSeconds = 0.05;
constexpr double kTwinWarmSeconds = 0.1;
constexpr double kRecentSeconds = 8.0;
constexpr double kPlayingSeconds = 3.0; // the analysis wants at least this much actual playing
constexpr float kPlayingLevel = 0.003f;
constexpr double kLimiterCeiling = 0.98;
constexpr double kLimiterRelease = 9.6; // per second of samples: a time constant of about 104 ms
constexpr double kAlignmentFadeSeconds = 0.01;

float clamp01(float v, float fallback) noexcept
{
    return std::isnan(v) ? fallback : std::clamp(v, 0.0f, 1.0f);
}

float levelGain(float control) noexcept
{
    return std::pow(10.0f, (24.0f * clamp01(control, 0.5f) - 12.0f) / 20.0f);
}

float dbToGain(float db) noexcept
{
    return std::isfinite(db) ? std::pow(10.0f, db / 20.0f) : 1.0f;
}

void trackPeak(double& gain, double peak, double release) noexcept
{
    const double target = peak > 1e-9 && gain * peak > kLimiterCeiling ? kLimiterCeiling / peak : 1.0;
    if (gain > target)
    {
        gain = target;
        return;
    }
    tolvane::dsp::glide(gain, target, release);
    if (gain > 0.99999)
        gain = 1.0;
}

float limitChannel(float x, double gain) noexcept
{
    return gain < 1.0 ? std::clamp(static_cast<float>(x * gain), -1.0f, 1.0f) : x;
}
} // namespace

void DualRig::Limiter::apply(float& l, float& r, float splitValue) noexcept
{
    // The last stage before the player: a sample that is not a number (a model that overflowed) leaves as
    // silence and never reaches the gains, so the next finite sample is limited as if it had not come.
    if (!std::isfinite(l))
        l = 0.0f;
    if (!std::isfinite(r))
        r = 0.0f;
    const double pl = std::fabs(l);
    const double pr = std::fabs(r);
    // Resting at unity below the ceiling (nearly always): every tracker would stay at exactly 1.
    if (joint == 1.0 && left == 1.0 && right == 1.0 && std::max(pl, pr) <= kLimiterCeiling)
        return;
    trackPeak(joint, std::max(pl, pr), release);
    trackPeak(left, pl, release);
    trackPeak(right, pr, release);

    // Separate tracks are limited separately, blended in with the split.
    double gl = joint, gr = joint;
    if (splitValue >= 1.0f)
    {
        gl = left;
        gr = right;
    }
    else if (splitValue > 0.0f)
    {
        gl = joint + (left - joint) * splitValue;
        gr = joint + (right - joint) * splitValue;
    }
    l = limitChannel(l, gl);
    r = limitChannel(r, gr);
}

void DualRig::Limiter::applyBlock(float* l, float* r, const float* splitValues, int n) noexcept
{
    if (joint == 1.0 && left == 1.0 && right == 1.0)
    {
        // A sample that is not finite fails the comparison as well and takes the way through `apply`.
        bool below = true;
        for (int i = 0; i < n; ++i)
            below &= static_cast<double>(std::fabs(l[i])) <= kLimiterCeiling &&
                     static_cast<double>(std::fabs(r[i])) <= kLimiterCeiling;
        if (below)
            return;
    }
    for (int i = 0; i < n; ++i)
        apply(l[i], r[i], splitValues[i]);
}

DualRig::DualRig() = default;

void DualRig::prepare(const pimmet::EngineConfig& host)
{
    config.sampleRate = tolvane::dsp::usableRate(host.sampleRate);
    config.maxBlockSize = host.maxBlockSize >= 1 ? host.maxBlockSize : 4096;
    engineA.prepare(host);
    engineB.prepare(host);
    twin.prepare(host);
    const double fs = config.sampleRate;

    player.sampleRate = static_cast<float>(fs);
    player.prepare();

    const auto chunk = static_cast<std::size_t>(config.maxBlockSize);
    for (std::vector<float>* buffer :
         {&mono, &rigA, &rigB, &rigBInput, &modeBuffer, &twinInput, &twinOutput, &splitBuffer, &rightBuffer})
        buffer->assign(chunk, 0.0f);

    for (Smoother* s : {&mix, &outputGain, &spread, &split, &levelB})
        s->setTimeConstant(kSmoothingSeconds, fs);
    activity.setTimeConstant(kActivitySeconds, fs);
    modeBlend.setTimeConstant(kModeBlendSeconds, fs);
    inputFade.setTimeConstant(kInputFadeSeconds, fs);
    hand.setTimeConstant(kHandSeconds, fs);
    handMatch.setTimeConstant(kHandMatchSeconds, fs);
    powerRise = 1.0 - std::exp(-1.0 / (kMatchRiseSeconds * fs));
    powerFall = 1.0 - std::exp(-1.0 / (kMatchFallSeconds * fs));
    twinWarmSamples = std::max<std::int64_t>(1, std::lround(kTwinWarmSeconds * fs));
    matchWeightB.design(fs);
    matchWeightTwin.design(fs);
    powerB = powerTwin = 0.0;
    limiter.release = kLimiterRelease / fs;
    fadeLength = std::max(1, static_cast<int>(std::lround(kAlignmentFadeSeconds * fs)));

    recent.assign(static_cast<std::size_t>(kRecentSeconds * fs), 0.0f);
    recentWrite = 0;
    recentPublished.store(0);

    pushEngineParams();
    engineA.reset();
    engineB.reset();
    twin.reset();
    twinActive = false;
    twinSamples = 0;
    started = false;

    for (auto* ring : {&ringA, &ringB, &ringDry})
        ring->clear();
    ringWrite = 0;
    limiter.reset();
    tracker.prepare(fs);
    clearHandOver();
    lastGain = applied.gainB;

    const BlockFlags f = blockFlags();
    setTargets(f);
    for (Smoother* s : {&mix, &outputGain, &spread, &split, &levelB})
        s->jump();
    modeBlend.jumpTo(params.twoPlayers ? 1.0f : 0.0f);
    activity.jumpTo(0.0f);
    inputFade.jumpTo(1.0f);
    hand.jumpTo(1.0f);
    handMatch.jumpTo(1.0f);
    rigBRanLastChunk = false;
    cachedSpread = cachedEffB = -1.0f;
}

void DualRig::pushEngineParams() noexcept
{
    const bool own = rigBOwnAmp.load(std::memory_order_relaxed);
    for (VantrelEngine* e : {&engineA, &engineB, &twin})
    {
        e->params.input = std::clamp(params.input, 0.0f, 1.0f); // a NaN stays NaN: the engine plays it at unity
        e->params.output = 0.5f; // unity: the dual rig applies output level and mix itself
        e->params.mix = 1.0f;
        e->params.normalise = params.normalise;
        e->params.gate = std::clamp(params.gate, 0, 2);
    }
    engineA.params.cabOn = params.cabOn;
    engineA.params.ampOn = params.ampOn;
    engineA.setToneGains(params.bass, params.mid, params.treble);
    for (VantrelEngine* e : {&engineB, &twin})
    {
        e->params.cabOn = own ? params.cabOnB : params.cabOn;
        e->params.ampOn = own ? params.ampOnB : params.ampOn;
        e->setToneGains(params.bassB, params.midB, params.trebleB);
    }
}

DualRig::BlockFlags DualRig::blockFlags() const noexcept
{
    BlockFlags f{};
    f.mono = monoOutput.load(std::memory_order_relaxed);
    f.ownAmp = rigBOwnAmp.load(std::memory_order_relaxed);
    f.secondActive = (params.twoPlayers || params.twoAmps) && !f.mono;
    f.rigBOn = f.secondActive && engineB.amp.requested.load() != nullptr;
    f.splitOn = params.split && params.twoPlayers && !f.mono;
    return f;
}

void DualRig::setTargets(const BlockFlags& f) noexcept
{
    mix.target = clamp01(params.mix, 1.0f);
    outputGain.target = levelGain(params.output);
    spread.target = f.splitOn ? 1.0f : f.mono ? 0.0f : clamp01(params.spread, 0.0f);
    split.target = f.splitOn ? 1.0f : 0.0f;
    levelB.target = dbToGain(params.levelB);
    activity.target = f.rigBOn ? 1.0f : 0.0f;
    if (params.twoPlayers && f.secondActive)
        modeBlend.target = 1.0f;
    else if (params.twoAmps)
        modeBlend.target = 0.0f;
    inputFade.target = 1.0f;
}

void DualRig::process(
    const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    if (mono.empty() || recent.empty())
    {
        if (outLeft != inLeft)
            std::copy(inLeft, inLeft + numSamples, outLeft);
        if (outRight != inRight)
            std::copy(inRight, inRight + numSamples, outRight);
        return;
    }

    const BlockFlags f = blockFlags();
    beginBlock(numSamples, f);
    started = true;

    setTargets(f);
    player.blockStep(numSamples);
    rhoTarget = rhoAt(applied.rho, player.effectiveTime());
    previousRhoTarget = rhoAt(previous.rho, player.effectiveTime());
    blockDryLatency = std::clamp(static_cast<int>(dryLatency.load(std::memory_order_relaxed)), 0, kMaxDryLatency);
    blockCompensated = hostCompensated.load(std::memory_order_relaxed);

    for (int offset = 0; offset < numSamples; offset += config.maxBlockSize)
    {
        const int n = std::min(config.maxBlockSize, numSamples - offset);
        runChunk(inLeft + offset, inRight + offset, outLeft + offset, outRight + offset, n, f);
    }
    recoverNonFinite();
}

void DualRig::runChunk(
    const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n, const BlockFlags& f) noexcept
{
    player.chunkStep();
    // An idle rig B does not hear the second player: it only listens, so that it plays on from the same state.
    const bool rigBRuns = f.rigBOn || activity.value > kIdleActivity;
    for (int i = 0; i < n; ++i)
    {
        float x = 0.5f * (inLeft[i] + inRight[i]);
        if (!std::isfinite(x))
            x = 0.0f;
        mono[i] = x;
        recent[recentWrite] = x;
        if (++recentWrite == recent.size())
            recentWrite = 0;
    }
    if (rigBRuns)
        player.playBlock(mono.data(), rigBInput.data(), n);
    else
        player.listenBlock(mono.data(), n);
    recentPublished.store(recentWrite, std::memory_order_release);

    engineA.process(inLeft, inRight, rigA.data(), rigA.data(), n);

    if (rigBRuns)
    {
        runRigB(n, f);
        twoRigOutput(outLeft, outRight, n, f);
        if (!f.rigBOn && activity.value <= kIdleActivity)
            activity.value = 0.0f;
        rigBRanLastChunk = true;
        return;
    }

    // Rig B idles: warm (its output discarded) when it has an amp of its own and may be switched in.
    if (f.ownAmp && !f.mono && engineB.amp.requested.load() != nullptr)
    {
        engineB.gateDetectorScale = 1.0f;
        engineB.process(mono.data(), mono.data(), rigB.data(), rigB.data(), n);
    }
    else
    {
        engineB.primed = false;
    }
    activity.jumpTo(0.0f);
    modeBlend.jumpTo(params.twoPlayers && !f.mono ? 1.0f : 0.0f);
    hand.jumpTo(1.0f);
    handMatch.jumpTo(1.0f);
    twinActive = false;
    twin.primed = false;
    player.jumpPickup();
    spread.jump();
    levelB.jump();
    rigBRanLastChunk = false;
    oneRigOutput(outLeft, outRight, n, f);
}

void DualRig::runRigB(int n, const BlockFlags& f) noexcept
{
    if (activity.value <= kIdleActivity)
        modeBlend.jump();
    if (!rigBRanLastChunk)
        inputFade.value = 0.0f;

    prepareHandBoost();

    player.pickupToneBlock(rigBInput.data(), n);
    Smoother mode = modeBlend, handGain = hand, fadeIn = inputFade;
    for (int i = 0; i < n; ++i)
    {
        const float m = mode.step();
        modeBuffer[i] = m;
        const float p = rigBInput[i];
        const float hg = handGain.step();
        const float fade = fadeIn.step();
        const float x = mono[i];
        // "Two amps" (m = 0) plays the player's own signal, "Two players" (m = 1) the second player's.
        rigBInput[i] = (x + (hg * p - x) * m) * fade;
        twinInput[i] = (x + (p - x) * m) * fade;
    }
    modeBlend = mode;
    hand = handGain;
    inputFade = fadeIn;

    // Rig B's gate listens to the playing without the hand boost.
    engineB.gateDetectorScale = 1.0f / std::max(0.001f, hand.value);
    engineB.process(rigBInput.data(), rigBInput.data(), rigB.data(), rigB.data(), n);
    if (twinActive)
    {
        twin.gateDetectorScale = 1.0f;
        twin.process(twinInput.data(), twinInput.data(), twinOutput.data(), twinOutput.data(), n);
        twinSamples += n;
    }
    else
    {
        twin.primed = false;
    }
    matchHandLoudness(n);
}

void DualRig::prepareHandBoost() noexcept
{
    // A harder picking hand drives rig B's amp harder; the twin plays the unboosted signal through copies of
    // rig B's models so that rig B's loudness can be held at the unboosted level. No twin, no boost.
    const float boost = dbToGain(player.effectiveHand());
    const bool needed = (boost != 1.0f || hand.value != 1.0f) && twin.amp.requested.load() != nullptr;
    if (needed && !twinActive)
    {
        twinActive = true;
        twinSamples = 0;
        matchWeightB.clear();
        matchWeightTwin.clear();
        powerB = powerTwin = 0.0;
    }
    else if (!needed)
    {
        twinActive = false;
    }
    const bool warm = twinActive && twinSamples >= twinWarmSamples;
    hand.target = warm ? boost : 1.0f;
}

void DualRig::matchHandLoudness(int n) noexcept
{
    if (!twinActive && handMatch.value == 1.0f && handMatch.target == 1.0f)
        return;

    const bool matching = twinActive && twinSamples >= twinWarmSamples && hand.value != 1.0f;
    const auto follow = [this](double& power, double k)
    {
        const double square = k * k;
        tolvane::dsp::followEnvelope(power, square, powerRise, powerFall);
    };
    // The smoother glides on a copy: every store into rig B's output could otherwise be taken to change it.
    Smoother match = handMatch;
    for (int i = 0; i < n; ++i)
    {
        if (twinActive)
        {
            follow(powerB, matchWeightB.process(rigB[i]));
            follow(powerTwin, matchWeightTwin.process(twinOutput[i]));
        }
        match.target =
            matching ? static_cast<float>(std::clamp(std::sqrt((powerTwin + 1e-9) / (powerB + 1e-9)), 0.125, 8.0))
                     : 1.0f;
        const float g = match.step();
        if (g != 1.0f)
            rigB[i] *= 1.0f + (g - 1.0f) * modeBuffer[i];
    }
    handMatch = match;
}

DualRig::Taps DualRig::taps(int delayA, int delayB, int i) const noexcept
{
    const int w = ringWrite;
    Taps t{ringA[w - delayA], ringB[w - delayB], ringDry[w - delayA]};

    // The dry signal keeps time with rig A's amp model: fully when the host compensates latency, otherwise as
    // far as the amp is heard.
    if (blockDryLatency > 0)
    {
        const float u = blockCompensated ? 1.0f : engineA.ampPresence()[i];
        if (u > 0.0f)
        {
            const float late = ringDry[w - delayA - blockDryLatency];
            t.dry = u >= 1.0f ? late : t.dry + (late - t.dry) * u;
        }
    }
    return t;
}

DualRig::Frame DualRig::twoRigMix(
    const Taps& t, const MixLevels& levels, float polarity, float gain, float rho, bool monoOut) noexcept
{
    const float act = levels.activity;
    const float s = levels.split;
    const float gB = act * levels.levelB;
    const float effB = s >= 1.0f ? 1.0f : act + (1.0f - act) * s;

    if (levels.spread != cachedSpread || effB != cachedEffB)
    {
        cachedSpread = levels.spread;
        cachedEffB = effB;
        constexpr float quarter = std::numbers::pi_v<float> / 2.0f;
        const float thetaA = quarter * (0.5f - 0.5f * levels.spread * effB);
        const float thetaB = quarter * (0.5f + 0.5f * levels.spread);
        cosA = std::cos(thetaA);
        sinA = std::sin(thetaA);
        cosB = std::cos(thetaB);
        sinB = std::sin(thetaB);
        angleProduct = sinA * sinB + cosA * cosB;
    }

    // Keep the sum's loudness independent of how correlated the rigs are; with rig B silent, P = 1 and rig A
    // plays at unity. Separate tracks fade the normalisation out.
    const float r = std::clamp(rho, 0.0f, 1.0f);
    const float power = 1.0f + gB * gB + 2.0f * r * gB * angleProduct;
    float norm = std::sqrt(2.0f / std::max(power, 0.25f));
    if (s > 0.0f)
        norm = s >= 1.0f ? 1.0f : norm + (1.0f - norm) * s;

    const float bw = t.b * polarity * gain * gB;
    const float wetLeft = norm * (t.a * cosA + bw * cosB);
    const float wetRight = norm * (t.a * sinA + bw * sinB);
    const float m = levels.mix;
    const float g = levels.output;
    const float left = (m * wetLeft + (1.0f - m) * t.dry) * g;
    if (monoOut)
        return {left, left};
    const float dryRight = s >= 1.0f ? 0.0f : t.dry * (1.0f - s);
    return {left, (m * wetRight + (1.0f - m) * dryRight) * g};
}

float DualRig::nextFadeShare() noexcept
{
    if (fadeHold > 0)
    {
        --fadeHold;
        return 0.0f;
    }
    const float share = 1.0f - static_cast<float>(fadeRemaining) / static_cast<float>(fadeLength);
    --fadeRemaining;
    return share;
}

float* DualRig::rightBefore(float* outLeft, float* outRight) noexcept
{
    return outLeft == outRight ? rightBuffer.data() : outRight;
}

void DualRig::limitOutput(float* outLeft, float* outRight, float* right, int n) noexcept
{
    limiter.applyBlock(outLeft, right, splitBuffer.data(), n);
    if (right != outRight)
        std::copy(right, right + n, outRight); // one buffer for both: the right channel is written last
}

void DualRig::twoRigOutput(float* outLeft, float* outRight, int n, const BlockFlags& f) noexcept
{
    float* const right = rightBefore(outLeft, outRight);
    // The smoothers glide on copies: every store into a ring or an output could otherwise be taken to change
    // them, and they would go through memory on every sample.
    Smoother activityNow = activity, spreadNow = spread, splitNow = split, levelBNow = levelB, mixNow = mix,
             gainNow = outputGain;
    for (int i = 0; i < n; ++i)
    {
        MixLevels levels{};
        levels.activity = activityNow.step();
        levels.spread = spreadNow.step();
        const float s = levels.split = splitNow.step();
        levels.levelB = levelBNow.step();

        const int w = ringWrite;
        ringA[w] = rigA[i];
        ringB[w] = rigB[i];
        ringDry[w] = mono[i];

        const Taps now = taps(applied.delayA, applied.delayB, i);
        const float gain = f.ownAmp ? tracker.process(now.a, now.b, now.dry, applied.gainB) : applied.gainB;
        lastGain = gain;

        // "Two amps" uses the zero-delay correlation, "Two players" the one at the player's offset.
        const float m = modeBuffer[i];
        const float rho = applied.rho[0] + (rhoTarget - applied.rho[0]) * m;
        levels.mix = mixNow.step();
        levels.output = gainNow.step();
        Frame out = twoRigMix(now, levels, applied.polarity, gain, rho, f.mono);

        if (fadeRemaining > 0)
        {
            const Taps then = taps(previous.delayA, previous.delayB, i);
            const float oldGain = oldUsesTracked ? gain : previous.rigBGain;
            const float oldRho = previous.rho[0] + (previousRhoTarget - previous.rho[0]) * m;
            const Frame old = twoRigMix(then, levels, previous.polarity, oldGain, oldRho, f.mono);
            const float share = nextFadeShare();
            out.left = old.left + (out.left - old.left) * share;
            out.right = old.right + (out.right - old.right) * share;
        }

        splitBuffer[i] = s;
        outLeft[i] = out.left;
        right[i] = out.right;
        ringWrite = static_cast<int>(ringA.wrap(w + 1));
    }
    activity = activityNow;
    spread = spreadNow;
    split = splitNow;
    levelB = levelBNow;
    mix = mixNow;
    outputGain = gainNow;
    limitOutput(outLeft, outRight, right, n);
}

void DualRig::oneRigOutput(float* outLeft, float* outRight, int n, const BlockFlags& f) noexcept
{
    // A mono output takes no alignment delay: there is no rig B to line up with.
    const int delayNow = f.mono ? 0 : applied.delayA;
    const int delayBefore = f.mono ? 0 : previous.delayA;
    float* const right = rightBefore(outLeft, outRight);
    // The smoothers glide on copies: every store into a ring or an output could otherwise be taken to change
    // them, and they would go through memory on every sample.
    Smoother mixNow = mix, gainNow = outputGain, splitNow = split;
    for (int i = 0; i < n; ++i)
    {
        const int w = ringWrite;
        ringA[w] = rigA[i];
        ringB[w] = 0.0f;
        ringDry[w] = mono[i];

        Taps now = taps(delayNow, 0, i);
        if (fadeRemaining > 0)
        {
            const Taps then = taps(delayBefore, 0, i);
            const float share = nextFadeShare();
            now.a = then.a + (now.a - then.a) * share;
            now.dry = then.dry + (now.dry - then.dry) * share;
        }

        const float m = mixNow.step();
        const float g = gainNow.step();
        const float out = (now.a * m + now.dry * (1.0f - m)) * g;
        const float s = splitNow.step();
        splitBuffer[i] = s;
        outLeft[i] = out;
        right[i] = s > 0.0f ? out * (1.0f - std::min(s, 1.0f)) : out;
        ringWrite = static_cast<int>(ringA.wrap(w + 1));
    }
    mix = mixNow;
    outputGain = gainNow;
    split = splitNow;
    limitOutput(outLeft, outRight, right, n);
}

bool DualRig::recentPlaying(std::vector<float>& into) const
{
    const std::size_t length = recent.size();
    if (length == 0)
    {
        into.clear();
        return false;
    }
    const std::size_t start = static_cast<std::size_t>(recentPublished.load(std::memory_order_acquire) % length);

    // Count first: most calls find too little playing and then copy nothing.
    std::size_t playing = 0;
    for (std::size_t i = 0; i < length; ++i)
        if (std::fabs(recent[i]) > kPlayingLevel)
            ++playing;
    if (static_cast<double>(playing) < kPlayingSeconds * config.sampleRate)
    {
        into.clear();
        return false;
    }

    into.resize(length);
    for (std::size_t i = 0; i < length; ++i)
        into[i] = recent[(start + i) % length];
    return true;
}

std::vector<float> DualRig::recentPlaying() const
{
    std::vector<float> out;
    recentPlaying(out);
    return out;
}

void DualRig::setAmpKnob(bool right, int index, float value) noexcept
{
    const auto forward = [index, value](VantrelEngine& engine)
    {
        if (Model* model = engine.amp.requested.load())
            model->setKnob(index, value, false);
    };
    if (right)
    {
        forward(engineB);
        forward(twin);
    }
    else
    {
        forward(engineA);
    }
}

void DualRig::markNotStarted() noexcept
{
    started = false;
    engineA.primed = false;
    engineB.primed = false;
    twin.primed = false;
    twinActive = false;
}

void DualRig::snapLevels(float mixControl, float outputControl) noexcept
{
    mix.jumpTo(clamp01(mixControl, 1.0f));
    outputGain.jumpTo(levelGain(outputControl));
}

void DualRig::snapSplit() noexcept
{
    if (blockFlags().splitOn)
    {
        split.jumpTo(1.0f);
        spread.jumpTo(1.0f);
    }
    else
    {
        split.jumpTo(0.0f);
    }
}

void DualRig::recoverNonFinite() noexcept
{
    if (!matchWeightB.isFinite() || !matchWeightTwin.isFinite() || !std::isfinite(powerB) ||
        !std::isfinite(powerTwin) || !std::isfinite(handMatch.value) || !std::isfinite(hand.value))
    {
        matchWeightB.clear();
        matchWeightTwin.clear();
        powerB = powerTwin = 0.0;
        hand.jumpTo(1.0f);
        handMatch.jumpTo(1.0f);
        twinSamples = 0;
    }
    if (!tracker.isFinite())
        tracker.recover(applied.gainB);
    for (Smoother* s : {&mix, &outputGain, &spread, &levelB, &activity, &modeBlend, &inputFade, &split})
    {
        if (!std::isfinite(s->value))
            s->value = 0.0f;
    }
    for (double* g : {&limiter.joint, &limiter.left, &limiter.right})
    {
        if (!std::isfinite(*g))
            *g = 1.0;
    }
    if (!std::isfinite(lastGain))
        lastGain = 1.0f;
    player.recoverNonFinite();
}

} // namespace vantrel
