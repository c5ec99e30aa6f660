#include "amp/engine/core/VantrelEngine.h"

#include "dsp/Engine.h"

#include <algorithm>
#include <cmath>

namespace vantrel
{
namespace
{
constexpr double kMeasureSeconds = 0.1;     // loudness comparison before a model change is heard
constexpr double kSwitchFadeSeconds = 0.01; // audible cross-fade and on/off fades
constexpr float kSmoothingSeconds = 0.02f;  // input, output, mix and loudness gains
constexpr int kMaxClaims = 4;

/** Maps a 0..1 control to -12..+12 dB as a linear gain; a NaN control plays at unity. */
float levelGain(float control) noexcept
{
    const float c = std::isnan(control) ? 0.5f : std::clamp(control, 0.0f, 1.0f);
    return std::pow(10.0f, (24.0f * c - 12.0f) / 20.0f);
}

float sanitisedMix(float mix) noexcept
{
    return std::isnan(mix) ? 1.0f : std::clamp(mix, 0.0f, 1.0f);
}

void copyOrProcess(Model* model, const float* in, float* out, int n) noexcept
{
    if (model != nullptr)
        model->process(in, out, n);
    else
        std::copy(in, in + n, out);
}
} // namespace

VantrelEngine::RetiredModels::~RetiredModels()
{
    while (!models.empty())
        models.pop_back();
}

VantrelEngine::VantrelEngine()
{
    // Sized for the defaults, so that an engine used before its owner prepares it plays safely.
    prepare(pimmet::EngineConfig{});
}

VantrelEngine::~VantrelEngine()
{
    for (Stage* stage : {&amp, &cabinet})
    {
        delete stage->requested.exchange(nullptr);
        stage->owned.clear();
    }
}

void VantrelEngine::prepare(const pimmet::EngineConfig& config)
{
    // A rate the engine cannot divide by plays as 48 kHz, so that every time constant stays meaningful.
    rate = tolvane::dsp::usableRate(config.sampleRate);
    blockSize = config.maxBlockSize >= 1 ? config.maxBlockSize : 4096;

    for (Smoother* s : {&inputGain, &outputGain, &mixAmount, &loudness})
        s->setTimeConstant(kSmoothingSeconds, rate);

    for (std::vector<float>* buffer :
         {&dry, &work, &stageOut, &incomingOut, &chainOld, &chainNew, &detector, &presence, &around})
        buffer->assign(static_cast<std::size_t>(blockSize), 0.0f);
    ring.clear();
    ringWrite = 0;
    crossfade = std::max(1, static_cast<int>(std::lround(kMeasureSeconds * rate)));
    switchFade = std::max(1, static_cast<int>(std::lround(kSwitchFadeSeconds * rate)));

    for (Stage* stage : {&amp, &cabinet})
    {
        stage->outgoingFilter.design(rate);
        stage->incomingFilter.design(rate);
        stage->reportReady = false;
    }

    tone.setTargets(params.bass, params.mid, params.treble);
    tone.prepare(rate);

    for (Stage* stage : {&amp, &cabinet})
    {
        if (Model* model = stage->requested.load())
            model->reset(rate, blockSize);
    }
    reset();
}

void VantrelEngine::reset() noexcept
{
    primed = false;
    poll(amp, true);
    poll(cabinet, true);

    setSwitchesFromParams();
    updateGainTargets();
    jumpSmoothers();

    tone.reset();
    toneDual = false;

    for (std::vector<float>* buffer :
         {&dry, &work, &stageOut, &incomingOut, &chainOld, &chainNew, &detector, &presence, &around})
        std::fill(buffer->begin(), buffer->end(), 0.0f);
    ring.clear();
    ringWrite = 0;

    noiseGate.restart();
    noiseGate.configure(params.gate, rate, true);
}

std::unique_ptr<VantrelEngine::RetiredModels>
VantrelEngine::install(Stage& stage, std::unique_ptr<Model> model, bool prepared)
{
    Model* const incomingModel = model.get();

    // A model handed back that the stage already owns (to return to the playing model) must keep exactly
    // one owner and must never be freed or reset here: the audio thread may be playing it.
    const auto ownedIndex =
        static_cast<std::size_t>(std::find_if(stage.owned.begin(), stage.owned.end(),
                                              [incomingModel](const auto& m) { return m.get() == incomingModel; }) -
                                 stage.owned.begin());
    const bool inOwned = incomingModel != nullptr && ownedIndex < stage.owned.size();
    const bool alreadyOwned = inOwned || (incomingModel != nullptr && incomingModel == stage.requested.load());
    if (alreadyOwned)
        model.release();

    if (incomingModel != nullptr && !prepared && !alreadyOwned)
        model->reset(rate, blockSize);
    stage.owned.reserve(stage.owned.size() + 1); // so that the hand-over below cannot fail half-way

    if (inOwned)
    {
        stage.owned[ownedIndex].release();
        std::swap(stage.owned[ownedIndex], stage.owned.back());
        stage.owned.pop_back();
    }
    Model* const previous = stage.requested.exchange(incomingModel);
    model.release();
    if (previous != nullptr && previous != incomingModel)
        stage.owned.emplace_back(previous);

    std::unique_ptr<RetiredModels> retired;
    retireUnused(amp, retired);
    retireUnused(cabinet, retired);
    return retired;
}

void VantrelEngine::retireUnused(Stage& stage, std::unique_ptr<RetiredModels>& retired)
{
    // The audio thread moves a model along claimed -> arriving -> active, publishing each station before it
    // clears the previous one. Reading the stations in that same order (claimed first) therefore always
    // finds a model the audio thread still holds at one of them.
    Model* const claimedModel = stage.claimed.load();
    Model* const arrivingModel = stage.arriving.load();
    Model* const activeModel = stage.active.load();

    for (std::size_t i = 0; i < stage.owned.size();)
    {
        Model* const model = stage.owned[i].get();
        if (model == claimedModel || model == arrivingModel || model == activeModel)
        {
            ++i;
            continue;
        }
        if (retired == nullptr)
            retired = std::make_unique<RetiredModels>();
        retired->models.push_back(std::move(stage.owned[i]));
        std::swap(stage.owned[i], stage.owned.back());
        stage.owned.pop_back();
    }
}

bool VantrelEngine::poll(Stage& stage, bool immediate) noexcept
{
    bool claimedAny = false;
    const auto leave = [&stage, &claimedAny]() noexcept
    {
        if (claimedAny)
            stage.claimed.exchange(nullptr);
        return false;
    };

    int claims = 0;
    while (claims < kMaxClaims)
    {
        Model* const req = stage.requested.load();
        if (!stage.fading && req == stage.current)
            return leave();
        if (stage.fading)
        {
            if (req == stage.incoming)
            {
                if (!immediate)
                    return leave();
                finishChange(stage, false);
                leave();
                return true;
            }
            // Once the old and new model have been compared the change is let through; a newer request
            // waits for it. Before that point the newer request replaces the one being measured.
            if (!immediate && stage.fadePosition >= crossfade)
                return leave();
        }

        // Publish the claim, then confirm that the model is still the requested one: only then may this
        // thread touch it, because `install` retires nothing that is claimed.
        if (req != nullptr)
        {
            stage.claimed.exchange(req);
            claimedAny = true;
            ++claims;
            if (stage.requested.load() != req)
                continue;
        }

        if (req == stage.current)
        {
            stage.incoming = nullptr;
            stage.fading = false;
            stage.arriving.exchange(nullptr);
            stage.claimed.exchange(nullptr);
            return false;
        }

        const float gain = req != nullptr ? loudnessGain(req->info()) : 1.0f;
        if (immediate)
        {
            stage.active.exchange(req);
            stage.current = req;
            stage.gain = gain;
            stage.incoming = nullptr;
            stage.fading = false;
            stage.arriving.exchange(nullptr);
            stage.claimed.exchange(nullptr);
            return true;
        }

        stage.arriving.exchange(req);
        stage.claimed.exchange(nullptr);
        stage.incoming = req;
        stage.incomingGain = gain;
        stage.fading = true;
        stage.fadePosition = 0;
        restartComparison(stage);
        return false;
    }
    return leave(); // the request kept changing under us: try again next block
}

void VantrelEngine::restartComparison(Stage& stage) noexcept
{
    stage.outgoingFilter.clear();
    stage.incomingFilter.clear();
    stage.outgoingEnergy = 0.0;
    stage.incomingEnergy = 0.0;
    stage.measuredSamples = 0;
    stage.reportReady = true;
}

void VantrelEngine::finishChange(Stage& stage, bool isAmp) noexcept
{
    stage.active.exchange(stage.incoming);
    stage.current = stage.incoming;
    stage.gain = stage.incomingGain;
    stage.incoming = nullptr;
    stage.fading = false;
    stage.arriving.exchange(nullptr);
    if (isAmp)
        loudness.jumpTo(loudnessTarget(amp));
}

float VantrelEngine::loudnessTarget(const Stage& stage) const noexcept
{
    return params.normalise ? stage.gain : 1.0f;
}

void VantrelEngine::setToneGains(float bass, float mid, float treble) noexcept
{
    params.bass = bass;
    params.mid = mid;
    params.treble = treble;
    tone.setTargets(bass, mid, treble);
}

VantrelEngine::Switch VantrelEngine::settledSwitch(bool on) noexcept
{
    return Switch{on, on ? 1.0f : 0.0f, 0};
}

void VantrelEngine::setSwitchesFromParams() noexcept
{
    cabSw = settledSwitch(params.cabOn);
    ampSw = settledSwitch(params.ampOn);
}

void VantrelEngine::updateGainTargets() noexcept
{
    inputGain.target = levelGain(params.input);
    outputGain.target = levelGain(params.output);
    mixAmount.target = sanitisedMix(params.mix);
}

void VantrelEngine::jumpSmoothers() noexcept
{
    inputGain.jump();
    outputGain.jump();
    mixAmount.jumpTo(sanitisedMix(params.mix));
    loudness.jumpTo(loudnessTarget(amp));
}

void VantrelEngine::process(
    const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    updateGainTargets();
    const bool ampInstalled = poll(amp, !primed);
    const bool cabinetInstalled = poll(cabinet, !primed);
    if (ampInstalled || cabinetInstalled)
        jumpSmoothers();

    if (!primed)
    {
        setSwitchesFromParams();
        tone.snapToTargets();
    }

    // Two changes that started a few blocks apart are brought into step so they can run as one. The stage
    // that is wound back measures again from the new start: its report must describe one comparison only.
    if (amp.fading && cabinet.fading && amp.fadePosition < crossfade && cabinet.fadePosition < crossfade &&
        amp.fadePosition != cabinet.fadePosition)
    {
        Stage& ahead = amp.fadePosition > cabinet.fadePosition ? amp : cabinet;
        ahead.fadePosition = std::min(amp.fadePosition, cabinet.fadePosition);
        restartComparison(ahead);
    }

    noiseGate.configure(params.gate, rate);
    const int delay = std::clamp(static_cast<int>(ampOffDelay.load()), 0, kMaxAmpOffDelay);

    for (int offset = 0; offset < numSamples; offset += blockSize)
    {
        const int n = std::min(blockSize, numSamples - offset);
        processChunk(inLeft + offset, inRight + offset, outLeft + offset, outRight + offset, n, delay);
    }

    primed = true;
    recoverNonFinite();
}

void VantrelEngine::processChunk(
    const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n, int delay) noexcept
{
    // Smoothers and scales are used as copies in the loops: every store into a buffer could otherwise be taken
    // to change them, and they would go through memory on every sample.
    Smoother input = inputGain;
    const float detectorScale = gateDetectorScale;
    for (int i = 0; i < n; ++i)
    {
        dry[i] = (inLeft[i] + inRight[i]) * 0.5f;
        work[i] = dry[i] * input.step();
        detector[i] = std::fabs(work[i]) * detectorScale;
    }
    inputGain = input;

    // The ring keeps the input so that the signal passing around a switched-off amp can keep the amp's
    // latency; written sample by sample so that chunks longer than the ring work as well.
    for (int i = 0; i < n; ++i)
    {
        ring[ringWrite] = work[i];
        if (delay > 0)
            around[i] = ring[ringWrite - delay];
        ringWrite = static_cast<int>(ring.wrap(ringWrite + 1));
    }
    const float* const aroundAmp = delay > 0 ? around.data() : work.data();

    if (jointChange())
    {
        runChain(n);
        std::fill_n(presence.begin(), n, 1.0f);
    }
    else
    {
        toneDual = false;
        runAmp(aroundAmp, n);
        if (!tone.isIdle())
            tone.run(work.data(), nullptr, n);
        runCabinet(n);
    }

    noiseGate.process(work.data(), detector.data(), n);

    Smoother mix = mixAmount, output = outputGain;
    for (int i = 0; i < n; ++i)
    {
        const float m = mix.step();
        const float g = output.step();
        const float y = (m * work[i] + (1.0f - m) * dry[i]) * g;
        outLeft[i] = y;
        outRight[i] = y;
    }
    mixAmount = mix;
    outputGain = output;
}

bool VantrelEngine::jointChange() const noexcept
{
    const auto fullyOn = [](const Switch& sw) { return sw.engaged && sw.level == 1.0f && sw.hold == 0; };
    return amp.fading && cabinet.fading && amp.fadePosition == cabinet.fadePosition && params.cabOn && params.ampOn &&
           fullyOn(ampSw) && fullyOn(cabSw);
}

void VantrelEngine::runAmp(const float* aroundAmp, int n) noexcept
{
    if (amp.current == nullptr && !amp.fading)
    {
        // Nothing plays, so there is nothing to fade: the switch simply follows the parameter, and a model
        // that arrives later is faded in by its change rather than by a stale warm-up.
        ampSw = settledSwitch(params.ampOn);
    }
    else
    {
        if (params.ampOn && !ampSw.engaged)
            ampSw.hold = crossfade;
        ampSw.engaged = params.ampOn;
        if (ampSw.engaged || ampSw.level > 0.0f)
        {
            runStage(amp, n, true);
            applySwitch(ampSw, aroundAmp, stageOut.data(), work.data(), presence.data(), n);
            return;
        }
    }

    // Bypassed: switched off and faded out, or nothing to play.
    if (amp.fading)
        finishChange(amp, true);
    std::fill_n(presence.begin(), n, 0.0f);
    if (aroundAmp != work.data())
        std::copy(aroundAmp, aroundAmp + n, work.begin());
}

void VantrelEngine::runCabinet(int n) noexcept
{
    if (cabinet.current == nullptr && !cabinet.fading)
    {
        cabSw = settledSwitch(params.cabOn); // as for the amp: an empty stage has nothing to fade
        return;
    }
    if (params.cabOn && !cabSw.engaged)
        cabSw.hold = crossfade;
    cabSw.engaged = params.cabOn;

    if (cabSw.engaged || cabSw.level > 0.0f)
    {
        runStage(cabinet, n, false);
        applySwitch(cabSw, work.data(), stageOut.data(), work.data(), nullptr, n);
    }
    else if (cabinet.fading)
    {
        finishChange(cabinet, false);
    }
}

void VantrelEngine::applySwitch(
    Switch& sw, const float* bypassed, const float* processed, float* out, float* presenceOut, int n) noexcept
{
    if (sw.engaged && sw.level >= 1.0f)
    {
        std::copy(processed, processed + n, out);
        if (presenceOut != nullptr)
            std::fill_n(presenceOut, n, 1.0f);
        return;
    }

    const float step = 1.0f / static_cast<float>(switchFade);
    for (int i = 0; i < n; ++i)
    {
        if (!sw.engaged)
            sw.level = std::max(0.0f, sw.level - step);
        else if (sw.hold > 0)
            --sw.hold;
        else
            sw.level = std::min(1.0f, sw.level + step);
        out[i] = bypassed[i] + (processed[i] - bypassed[i]) * sw.level;
        if (presenceOut != nullptr)
            presenceOut[i] = sw.level;
    }
}

void VantrelEngine::runStage(Stage& stage, int n, bool isAmp) noexcept
{
    float* const out = stageOut.data();
    copyOrProcess(stage.current, work.data(), out, n);

    if (isAmp)
        loudness.target = loudnessTarget(stage);

    if (!stage.fading)
    {
        if (isAmp)
        {
            Smoother level = loudness;
            for (int i = 0; i < n; ++i)
                out[i] *= level.step();
            loudness = level;
        }
        return;
    }

    copyOrProcess(stage.incoming, work.data(), incomingOut.data(), n);
    const float incomingLevel = isAmp && params.normalise ? stage.incomingGain : 1.0f;
    measureOrFade(stage, out, incomingOut.data(), isAmp, incomingLevel, out, n);
    stage.fadePosition += n;
    if (stage.fadePosition >= crossfade + switchFade)
        finishChange(stage, isAmp);
}

void VantrelEngine::measureOrFade(Stage& measured,
                                  const float* oldOut,
                                  const float* newOut,
                                  bool stepLoudness,
                                  float incomingLevel,
                                  float* out,
                                  int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float g = stepLoudness ? loudness.step() : 1.0f;
        const float before = g * oldOut[i];
        const float after = incomingLevel * newOut[i];
        const int k = measured.fadePosition + i - crossfade;
        if (k < 1)
        {
            const double ko = measured.outgoingFilter.process(before);
            const double ki = measured.incomingFilter.process(after);
            measured.outgoingEnergy += ko * ko;
            measured.incomingEnergy += ki * ki;
            ++measured.measuredSamples;
            out[i] = before;
        }
        else
        {
            const float t = k < switchFade ? static_cast<float>(k) / static_cast<float>(switchFade) : 1.0f;
            out[i] = before + (after - before) * t;
        }
    }
}

void VantrelEngine::runChain(int n) noexcept
{
    float* const oldAmp = stageOut.data();
    float* const newAmp = incomingOut.data();
    copyOrProcess(amp.current, work.data(), oldAmp, n);
    copyOrProcess(amp.incoming, work.data(), newAmp, n);

    loudness.target = loudnessTarget(amp);
    const float incomingLevel = params.normalise ? amp.incomingGain : 1.0f;
    for (int i = 0; i < n; ++i)
    {
        oldAmp[i] *= loudness.step();
        newAmp[i] *= incomingLevel;
    }

    if (!toneDual && !tone.isIdle())
    {
        tone.beginSecondSignal();
        toneDual = true;
    }
    if (toneDual)
        tone.run(oldAmp, newAmp, n);

    copyOrProcess(cabinet.current, oldAmp, chainOld.data(), n);
    copyOrProcess(cabinet.incoming, newAmp, chainNew.data(), n);

    // The comparison covers the whole chain and is reported on the amp stage alone.
    cabinet.reportReady = false;
    measureOrFade(amp, chainOld.data(), chainNew.data(), false, 1.0f, work.data(), n);
    amp.fadePosition += n;
    cabinet.fadePosition += n;

    if (amp.fadePosition >= crossfade + switchFade)
    {
        finishChange(amp, true);
        finishChange(cabinet, false);
        if (toneDual)
        {
            tone.adoptSecondSignal();
            toneDual = false;
        }
    }
}

void VantrelEngine::recoverNonFinite() noexcept
{
    noiseGate.recoverIfNonFinite();
    if (!std::isfinite(inputGain.value))
        inputGain.jump();
    if (!std::isfinite(outputGain.value))
        outputGain.jump();
    if (!std::isfinite(mixAmount.value))
        mixAmount.jumpTo(sanitisedMix(params.mix));

    for (Stage* stage : {&amp, &cabinet})
    {
        if (!std::isfinite(stage->gain))
            stage->gain = 1.0f;
        if (!std::isfinite(stage->incomingGain))
            stage->incomingGain = 1.0f;
        if (!stage->outgoingFilter.isFinite() || !stage->incomingFilter.isFinite() ||
            !std::isfinite(stage->outgoingEnergy) || !std::isfinite(stage->incomingEnergy))
        {
            stage->outgoingFilter.clear();
            stage->incomingFilter.clear();
            stage->outgoingEnergy = 0.0;
            stage->incomingEnergy = 0.0;
        }
    }
    if (!std::isfinite(loudness.value))
        loudness.jumpTo(loudnessTarget(amp));
}

} // namespace vantrel
