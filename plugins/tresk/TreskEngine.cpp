#include "plugins/tresk/TreskEngine.h"

#include "dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace tolvane::tresk
{
namespace
{
constexpr std::array<const char*, 8> kAnimalNames{"GOAT", "HORSE", "DOG", "COW", "PIG", "CAT", "CROW", "DONKEY"};
constexpr std::array<const char*, 8> kCallNames{"BLEAT", "NEIGH", "BARK", "MOO", "SNOUT", "MEOW", "CAW", "HEE-HAW"};

std::size_t slotIndex(int index) noexcept
{
    return static_cast<std::size_t>(std::clamp(index, 0, 7));
}

/** The brightness of the calls' upper band for a character value. */
float toneFor(float character) noexcept
{
    return std::exp2((std::clamp(character, 0.0f, 1.0f) - 0.5f) * 3.2f);
}
} // namespace

TreskEngine::TreskEngine()
{
    tracker.prepare(48000.0);
    releaseStep = static_cast<float>(1.0 / (0.06 * sampleRate));
    fadeStep = static_cast<float>(1.0 / (kFadeSeconds * sampleRate));
}

const char* TreskEngine::animalName(int index) noexcept
{
    return kAnimalNames[slotIndex(index)];
}

const char* TreskEngine::characterName(int index) noexcept
{
    return kCallNames[slotIndex(index)];
}

void TreskEngine::prepare(double rate, int maxBlockSize)
{
    // The tracker's decimation and the space's lines need an audio rate: 1000 Hz or below is no real device.
    const double usable = tolvane::dsp::usableRate(rate);
    sampleRate = usable > 1000.0 ? usable : 48000.0;
    invSampleRate = static_cast<float>(1.0 / sampleRate);
    synthBuffer.assign(static_cast<std::size_t>(maxBlockSize > 0 ? maxBlockSize : 512), 0.0f);

    const double k = sampleRate / 44100.0;
    const auto length = [k](int base, int minimum) { return std::max(minimum, static_cast<int>(base * k)); };
    const std::array<int, 4> combLengths{1557, 1617, 1491, 1422};
    for (std::size_t i = 0; i < combs.size(); ++i)
        combs[i].line.assign(static_cast<std::size_t>(length(combLengths[i], 8)), 0.0f);
    allpasses[0].line.assign(static_cast<std::size_t>(length(225, 4)), 0.0f);
    allpasses[1].line.assign(static_cast<std::size_t>(length(556, 4)), 0.0f);
    delayLine.assign(static_cast<std::size_t>(std::floor(0.28 * sampleRate)) + 4, 0.0f);
    reset();
}

void TreskEngine::reset() noexcept
{
    tracker.prepare(sampleRate);
    strength = strengthSmoothed = 0.0f;
    glide = 0.3f;
    strengthCoef = std::min(1.0f, static_cast<float>(16.0 * (1.0 - std::exp(-1.0 / (0.03 * sampleRate)))));
    toneSplitCoef = static_cast<float>(1.0 - std::exp(-2.0 * 3.14159265358979 * 750.0 / sampleRate));
    tone = 1.0f;
    controlCountdown = 0;
    antiDenormal = 1.0e-18f;
    releaseStep = static_cast<float>(1.0 / (0.06 * sampleRate));
    fadeStep = static_cast<float>(1.0 / (kFadeSeconds * sampleRate));
    for (auto& v : voices)
        v = Voice{};
    lastVoice = 0;
    synth.prepare(sampleRate);
    std::fill(synthBuffer.begin(), synthBuffer.end(), 0.0f);
    for (auto& c : combs)
    {
        std::fill(c.line.begin(), c.line.end(), 0.0f);
        c.index = 0;
        c.state = 0.0f;
    }
    for (auto& a : allpasses)
    {
        std::fill(a.line.begin(), a.line.end(), 0.0f);
        a.index = 0;
    }
    std::fill(delayLine.begin(), delayLine.end(), 0.0f);
    delayIndex = 0;
    spaceAntiDenormal = 1.0e-18f;
}

void TreskEngine::configVoice(Voice& voice, const Sample& sample, int slot, float semitoneOffset, bool isLead) noexcept
{
    voice.active = true;
    voice.data = sample.data;
    voice.length = sample.length;
    voice.baseRate = sample.sampleRate / sampleRate;
    voice.direction = params.reverse ? -1.0f : 1.0f;
    float t = semitoneOffset + (0.5f - params.size) * 10.0f + (tracker.pitchMidi - samples[slotIndex(slot)].rootMidi);
    float octave = 0.0f;
    while (t > 6.0f)
    {
        t -= 12.0f;
        octave -= 12.0f;
    }
    while (t < -6.0f)
    {
        t += 12.0f;
        octave += 12.0f;
    }
    voice.semitones = t;
    voice.octaveShift = octave;
    voice.rate = std::exp2(static_cast<double>(t) / 12.0) * voice.baseRate * voice.direction;
    voice.lead = isLead;
    voice.gain = 1.0f;
    voice.releaseStep = 0.0f;
    voice.fade = 0.0f;
    voice.lowState = 0.0f;
    if (params.reverse)
        voice.position = static_cast<double>(voice.length - 2);
    else
    {
        const float c = std::clamp(params.character, 0.0f, 1.0f);
        const float s = c > 0.5f ? (c - 0.5f) * 2.0f * 0.2f : 0.0f;
        voice.position = static_cast<double>(voice.length - 8) * s;
    }
}

int TreskEngine::freeVoice() const noexcept
{
    for (int i = 0; i < kVoices; ++i)
        if (!voices[static_cast<std::size_t>(i)].active)
            return i;
    int victim = -1;
    for (int i = 0; i < kVoices; ++i)
    {
        if (i == lastVoice)
            continue;
        if (victim < 0 || voices[static_cast<std::size_t>(i)].gain < voices[static_cast<std::size_t>(victim)].gain)
            victim = i;
    }
    return victim;
}

void TreskEngine::releaseSustaining() noexcept
{
    for (auto& v : voices)
        if (v.active && !(v.releaseStep > 0.0f))
        {
            v.releaseStep = releaseStep;
            v.lead = false;
        }
}

void TreskEngine::onset(int a) noexcept
{
    const Sample& sample = samples[static_cast<std::size_t>(a)];
    if (sample.data == nullptr)
        return;
    releaseSustaining();
    const int lead = freeVoice();
    lastVoice = lead;
    configVoice(voices[static_cast<std::size_t>(lead)], sample, a, 0.0f, true);
    if (params.herd)
        for (const float offset : {-0.19f, 0.23f})
        {
            const int v = freeVoice();
            if (v >= 0 && v != lastVoice)
                configVoice(voices[static_cast<std::size_t>(v)], sample, a, offset, false);
        }
}

void TreskEngine::controlTick(int a) noexcept
{
    dsp::glide(strengthSmoothed, strength, strengthCoef);

    Voice& lead = voices[static_cast<std::size_t>(lastVoice)];
    const Sample& slot = samples[static_cast<std::size_t>(a)];
    if (lead.active && lead.lead && lead.data == slot.data && slot.data != nullptr)
    {
        float t = (tracker.pitchMidi - slot.rootMidi) + (0.5f - params.size) * 10.0f + lead.octaveShift;
        while (t > 6.45f)
        {
            t -= 12.0f;
            lead.octaveShift -= 12.0f;
        }
        while (t < -6.45f)
        {
            t += 12.0f;
            lead.octaveShift += 12.0f;
        }
        if (std::fabs(t - lead.semitones) > 4.0f)
            lead.semitones = t;
        else
            dsp::glide(lead.semitones, t, glide);
        lead.rate = std::exp2(static_cast<double>(lead.semitones) / 12.0) * lead.baseRate * lead.direction;
    }
    tone = toneFor(params.character);
    releaseStep = static_cast<float>(1.0 / (0.06 * sampleRate));
}

float TreskEngine::renderVoices() noexcept
{
    float sum = 0.0f;
    for (auto& v : voices)
    {
        if (!v.active)
            continue;
        if (v.position < 0.0 || v.position >= static_cast<double>(v.length - 1))
        {
            v.active = false;
            continue;
        }
        const auto i = static_cast<int>(v.position);
        const auto f = static_cast<float>(v.position - i);
        const float s = (1.0f - f) * v.data[i] + f * v.data[i + 1] + antiDenormal;
        antiDenormal = -antiDenormal;
        v.position += v.rate;
        dsp::glide(v.lowState, s, toneSplitCoef);
        const float y = v.lowState + (s - v.lowState) * tone;
        if (v.releaseStep > 0.0f)
        {
            v.gain -= v.releaseStep;
            if (v.gain <= 0.0f)
            {
                v.active = false;
                continue;
            }
        }
        if (v.fade < 1.0f)
            v.fade = std::min(1.0f, v.fade + fadeStep);
        sum += y * v.gain * v.fade;
    }
    return sum * (0.85f * strengthSmoothed + 0.25f);
}

float TreskEngine::applySpace(float w) noexcept
{
    if (params.space == 1)
    {
        float combSum = 0.0f;
        for (auto& c : combs)
        {
            float& cell = c.line[static_cast<std::size_t>(c.index)];
            const float y = cell;
            c.state = 0.8f * y + 0.2f * c.state;
            cell = 0.84f * c.state + w + spaceAntiDenormal;
            if (++c.index >= static_cast<int>(c.line.size()))
                c.index = 0;
            combSum += y;
        }
        spaceAntiDenormal = -spaceAntiDenormal;
        float u = 0.25f * combSum;
        for (auto& a : allpasses)
        {
            float& cell = a.line[static_cast<std::size_t>(a.index)];
            const float b = cell;
            cell = 0.5f * b + u;
            u = b - u;
            if (++a.index >= static_cast<int>(a.line.size()))
                a.index = 0;
        }
        return w + 0.55f * u;
    }
    if (params.space == 2)
    {
        float& cell = delayLine[static_cast<std::size_t>(delayIndex)];
        const float y = cell;
        cell = 0.42f * y + w + spaceAntiDenormal;
        spaceAntiDenormal = -spaceAntiDenormal;
        if (++delayIndex >= static_cast<int>(delayLine.size()))
            delayIndex = 0;
        return w + 0.6f * y;
    }
    return w;
}

void TreskEngine::process(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    if (numSamples < 1)
        return;
    if (synthBuffer.empty())
    {
        // Not prepared: the player hears the dry signal, and nothing else is touched.
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = inL[i], r = inR[i];
            outL[i] = l;
            outR[i] = r;
        }
        return;
    }

    const int a = std::clamp(params.animal, 0, 7);
    const bool empty = samples[static_cast<std::size_t>(a)].data == nullptr;
    const float mix = tolvane::dsp::knob(params.blend);
    const int chunk = static_cast<int>(synthBuffer.size());

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min(chunk, numSamples - start);
        if (empty)
        {
            synth.model = a;
            synth.character = params.character;
            synth.size = params.size;
            synth.render(inL + start, inR + start, synthBuffer.data(), n);
        }
        for (int j = 0; j < n; ++j)
        {
            const int i = start + j;
            const float l = inL[i], r = inR[i];
            const float x = (l + r) * 0.5f;

            if (tracker.follow(x))
            {
                strength = 0.3f;
                onset(a);
            }
            if (tracker.noteOn)
            {
                tracker.peak = std::max(tracker.peak, tracker.fastEnv);
                tracker.noteTime += invSampleRate;
                if (tracker.noteTime < 0.18f)
                    strength = std::max(strength, std::clamp(std::pow(5.0f * tracker.fastEnv, 0.7f), 0.0f, 1.0f));
                if (tracker.releaseDue())
                {
                    tracker.noteOn = false;
                    tracker.released = true;
                    releaseSustaining();
                }
            }
            tracker.feedPitch(x);

            if (controlCountdown <= 0)
            {
                controlTick(a);
                controlCountdown = 16;
            }
            --controlCountdown;

            float w = renderVoices();
            if (empty)
                w += synthBuffer[static_cast<std::size_t>(j)];
            w = applySpace(w);
            wetWatch.see(w);

            const float wet = std::tanh(w) * 0.95f * mix;
            outL[i] = l * (1.0f - mix) + wet;
            outR[i] = r * (1.0f - mix) + wet;
        }
    }
    // The tanh hides how far the voices and the space ran away, so they are watched before it. The tracker, the
    // voices it starts at the pitch it found, the synthesised layer and the space feed one another: when one of
    // them runs away (or is not finite), or the tracker's envelopes follow a level no player gives, they all
    // start again, or those envelopes would hold every onset back for seconds and a voice would play at a pitch
    // that is not a number.
    using tolvane::dsp::anyBeyond;
    const bool wetRanAway = wetWatch.tripped(tolvane::dsp::kRunawayLevel);
    if (wetRanAway || anyBeyond({tracker.fastEnv, tracker.slowEnv, tracker.peak}, tolvane::dsp::kBrokenLevel) ||
        anyBeyond({tracker.accumulator, tracker.pitchMidi, strength, strengthSmoothed, glide, tone}))
        reset();
}

} // namespace tolvane::tresk
