#pragma once

#include "dsp/Engine.h"
#include "dsp/Recovery.h"
#include "plugins/tresk/TreskSynthLayer.h"
#include "plugins/tresk/TreskTracker.h"

#include <array>
#include <vector>

/** Tresk's sound: every played note starts an animal call at the played pitch, with an optional herd, through
    a small reverb or a delay, blended with the dry input. No JUCE, no face. */
namespace tolvane::tresk
{

/** The animal slots, in the order of the "animal" choice; a slot's resource is its name followed by "_wav". */
inline constexpr std::array<const char*, 8> kSampleNames{"goat", "horse", "dog", "cow", "pig", "cat", "crow", "donkey"};

/** The MIDI note (fractional) at which each slot's recording sounds. */
inline constexpr std::array<float, 8> kSampleRootMidi{58.9f, 69.7f, 67.2f, 43.5f, 71.2f, 68.4f, 80.0f, 64.5f};

/** The voice engine.

    Threads: `prepare` and `reset` run while no block is processed; `process` runs on the audio thread and
    allocates nothing, takes no lock and cannot fail. `setParams` hands over the controls before each block.
    `tracker.inputLevel` is a relaxed atomic the processor publishes from. Every member is public so the tests
    can look inside. */
class TreskEngine
{
public:
    /** One animal recording: mono frames owned by the processor, or none (null data). */
    struct Sample
    {
        const float* data = nullptr;
        int length = 0;
        double sampleRate = 48000.0;
        float rootMidi = 60.0f;
    };

    /** One playing copy of a recording. */
    struct Voice
    {
        bool active = false;
        const float* data = nullptr;
        int length = 0;
        double position = 0.0;
        double baseRate = 1.0;
        double rate = 1.0;
        float semitones = 0.0f;
        float octaveShift = 0.0f; ///< whole octaves taken out of the transposition (bookkeeping for the re-tune)
        bool lead = false;
        float gain = 1.0f;
        float releaseStep = 0.0f; ///< 0 while sustaining
        float fade = 1.0f;        ///< the opening fade's gain: 0 at the start, up by `fadeStep` a sample to 1
        float lowState = 0.0f;
        float direction = 1.0f;
    };

    /** A reverb comb: its line, write index and damping state. */
    struct Comb
    {
        std::vector<float> line;
        int index = 0;
        float state = 0.0f;
    };
    struct Allpass
    {
        std::vector<float> line;
        int index = 0;
    };

    static constexpr int kVoices = 6;
    static constexpr int kSlots = 8;

    TreskEngine();

    /** Sizes the lines and the synthesis buffer for `sampleRate` (1000 Hz or below, or not a number, counts as
        48 kHz) and resets. */
    void prepare(double sampleRate, int maxBlockSize);
    /** Back to the state `prepare` left (the sample slots stay). */
    void reset() noexcept;
    /** Renders one block; the outputs may be the inputs. Before `prepare` the input passes unchanged. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    /** Starts `voice` on `sample` (slot `animal`), `semitoneOffset` away from the played pitch. */
    void configVoice(Voice& voice, const Sample& sample, int animal, float semitoneOffset, bool lead) noexcept;

    /** The display names of an animal and of its call (index clamped to 0..7). */
    static const char* animalName(int index) noexcept;
    static const char* characterName(int index) noexcept;

    /** The controls of a block. */
    struct Params
    {
        int animal = 0; ///< slot 0..7, clamped when played
        float character = 0.5f, size = 0.5f, blend = 1.0f;
        int space = 0; ///< 0 none, 1 reverb, 2 delay
        bool reverse = false, herd = false;
    };

    /** Takes the block's record. */
    void setParams(const Params& record) noexcept { params = record; }

    Params params;

    std::array<Sample, kSlots> samples{};
    std::array<Voice, kVoices> voices{};
    int lastVoice = 0;

    double sampleRate = 48000.0;
    float invSampleRate = 1.0f / 48000.0f;
    float releaseStep = 0.0f;
    /** A call starts wherever its recording stands (a fifth of the way in at the brightest character), so it
        opens with a fade of `kFadeSeconds`, the same time at every rate, or its first sample would click. */
    static constexpr double kFadeSeconds = 0.003;
    float fadeStep = 0.0f;
    PitchTracker tracker;
    float strength = 0.0f, strengthSmoothed = 0.0f;
    float glide = 0.3f;
    float strengthCoef = 0.0f;
    float toneSplitCoef = 0.0f;
    float tone = 1.0f;
    int controlCountdown = 0;
    float antiDenormal = 1.0e-18f;

    std::vector<float> synthBuffer;
    std::array<Comb, 4> combs;
    std::array<Allpass, 2> allpasses;
    std::vector<float> delayLine;
    int delayIndex = 0;
    float spaceAntiDenormal = 1.0e-18f;

    tolvane::tresksynth::TreskSynthLayer synth;

private:
    int freeVoice() const noexcept;
    void releaseSustaining() noexcept;
    void onset(int a) noexcept;
    void controlTick(int a) noexcept;
    float renderVoices() noexcept;
    float applySpace(float w) noexcept;

    tolvane::dsp::PeakWatch wetWatch; ///< the voices and space before the output's tanh, over the block
};

} // namespace tolvane::tresk
