#pragma once

#include "neural/ir/PartitionedConvolver.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace neural::ir
{

/** An impulse response of one or two channels, ready to play on one or two channels of a stream.

    Stream channel c is convolved with the response's channel c, or with its last channel when it has fewer
    (a mono response plays on both sides), every tap multiplied by `scale`. Each stream channel has its own
    zero-latency PartitionedConvolver, so the sound never waits for input.

    Construction allocates and belongs on the message or a worker thread; clear() and process() allocate
    nothing, take no lock and throw nothing. */
class ChannelResponse
{
public:
    /** `channels[c]` holds `length` taps for c below `numChannels` (1 or 2); `played` (1 or 2) stream channels
        are sized. Throws std::bad_alloc, or std::invalid_argument for no taps or a channel count out of range. */
    ChannelResponse (const float* const* channels, int numChannels, int length, float scale, int played);

    ChannelResponse (const ChannelResponse&) = delete;
    ChannelResponse& operator= (const ChannelResponse&) = delete;

    /** Taps per channel. */
    int length() const noexcept { return taps; }

    /** Stream channels it plays on. */
    int channels() const noexcept { return played; }

    /** Forgets all past input. */
    void clear() noexcept;

    /** Convolves `n` samples of the first min(numChannels, channels()) arrays in place; others are left as
        they are. */
    void process (float* const* io, int numChannels, int n) noexcept;

private:
    std::array<PartitionedConvolver, 2> convolvers;
    int taps = 0;
    int played = 0;
};

/** Plays one ChannelResponse and changes to another while the stream runs, fading from the old one to the new one
    so the change never clicks.

    A new response is built on the message (or a worker) thread and handed over with offer(); the audio thread
    takes it in update() at the start of a block, and for the next fadeSamples samples both responses hear the
    same input while the output moves linearly from the old one's to the new one's. A response the audio thread
    has finished with is handed back through a single slot and freed by the next offer() or prepare(), never on
    the audio thread. Before any response is installed the stream passes unchanged, and a fade from nothing
    starts from the unchanged stream.

    Threads: prepare(), installOffered() and the destructor while no block runs; offer() on one non-audio
    thread at a time, also while blocks run; update() and process() on the audio thread, allocating nothing,
    taking no lock and throwing nothing. */
class CrossfadingConvolver
{
public:
    CrossfadingConvolver() = default;
    ~CrossfadingConvolver();

    CrossfadingConvolver (const CrossfadingConvolver&) = delete;
    CrossfadingConvolver& operator= (const CrossfadingConvolver&) = delete;

    /** Sizes the fade (`fadeSamples`, at least 1) and its scratch for blocks of up to `maxBlock` samples (longer
        ones are played in pieces), ends any fade, frees what was finished with and clears the installed
        response's past input. Throws std::bad_alloc. */
    void prepare (int fadeSamples, int maxBlock);

    /** Hands `response` over to be faded to at the audio thread's next update(). A response offered earlier and
        not yet taken is dropped. Responses the audio thread has finished with are freed here. */
    void offer (std::unique_ptr<ChannelResponse> response);

    /** Makes the offered response (if any) the installed one at once, without a fade, its past input cleared; the
        one it replaces is freed. Only while no block runs. */
    void installOffered();

    /** Once per block, before process(): takes an offered response when no fade is running and returns whether
        the output is changing over (a fade runs or a response waits). */
    bool update() noexcept;

    /** Convolves `n` samples of the first one or two arrays of `io` in place. */
    void process (float* const* io, int numChannels, int n) noexcept;

    /** Taps per channel of the installed response (0 when none). Audio thread, or while no block runs. */
    int installedLength() const noexcept { return current != nullptr ? current->length() : 0; }

private:
    void freeRetired() noexcept;

    std::unique_ptr<ChannelResponse> current;
    std::unique_ptr<ChannelResponse> previous; // faded from; kept until the slot below takes it
    std::atomic<ChannelResponse*> offered { nullptr };
    std::atomic<ChannelResponse*> retired { nullptr };
    std::vector<float> scratch; // the previous response's output, per channel `chunk` samples
    int chunk = 0;
    int fadeLength = 1;
    int fadeLeft = 0;
};

} // namespace neural::ir
