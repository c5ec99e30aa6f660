#include "neural/ir/CrossfadingConvolver.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace neural::ir
{

ChannelResponse::ChannelResponse (const float* const* channels, int numChannels, int length, float scale,
                                  int playedChannels)
{
    if (numChannels < 1 || numChannels > 2 || playedChannels < 1 || playedChannels > 2)
        throw std::invalid_argument ("A response has one or two channels and plays on one or two.");
    if (length < 1)
        throw std::invalid_argument ("A response needs at least one tap.");
    for (int c = 0; c < playedChannels; ++c)
        convolvers[(std::size_t) c].prepare (channels[std::min (c, numChannels - 1)], length, scale);
    taps = length;
    played = playedChannels;
}

void ChannelResponse::clear() noexcept
{
    for (int c = 0; c < played; ++c)
        convolvers[(std::size_t) c].clear();
}

void ChannelResponse::process (float* const* io, int numChannels, int n) noexcept
{
    for (int c = 0; c < std::min (numChannels, played); ++c)
        convolvers[(std::size_t) c].process (io[c], io[c], n);
}

CrossfadingConvolver::~CrossfadingConvolver()
{
    freeRetired();
    delete offered.exchange (nullptr);
}

void CrossfadingConvolver::freeRetired() noexcept
{
    delete retired.exchange (nullptr, std::memory_order_acq_rel);
}

void CrossfadingConvolver::prepare (int fadeSamples, int maxBlock)
{
    const int newChunk = std::max (1, maxBlock);
    scratch.assign (2 * (std::size_t) newChunk, 0.0f);
    chunk = newChunk;
    fadeLength = std::max (1, fadeSamples);
    fadeLeft = 0;
    previous.reset();
    freeRetired();
    if (current != nullptr)
        current->clear();
}

void CrossfadingConvolver::offer (std::unique_ptr<ChannelResponse> response)
{
    freeRetired();
    delete offered.exchange (response.release(), std::memory_order_acq_rel);
}

void CrossfadingConvolver::installOffered()
{
    freeRetired();
    previous.reset();
    fadeLeft = 0;
    if (ChannelResponse* next = offered.exchange (nullptr, std::memory_order_acq_rel))
        current.reset (next);
    if (current != nullptr)
        current->clear();
}

bool CrossfadingConvolver::update() noexcept
{
    // The response faded from goes back only when the slot is free, and until then no new fade starts: the
    // audio thread never frees one itself.
    if (fadeLeft == 0 && previous != nullptr && retired.load (std::memory_order_acquire) == nullptr)
        retired.store (previous.release(), std::memory_order_release);
    if (fadeLeft == 0 && previous == nullptr && chunk > 0)
        if (ChannelResponse* next = offered.exchange (nullptr, std::memory_order_acq_rel))
        {
            previous = std::move (current);
            current.reset (next);
            fadeLeft = fadeLength;
        }
    return fadeLeft > 0 || offered.load (std::memory_order_acquire) != nullptr;
}

void CrossfadingConvolver::process (float* const* io, int numChannels, int n) noexcept
{
    if (current == nullptr || n <= 0)
        return;
    numChannels = std::min (numChannels, current->channels());
    if (fadeLeft == 0)
    {
        current->process (io, numChannels, n);
        return;
    }

    const float step = 1.0f / (float) fadeLength;
    for (int done = 0; done < n;)
    {
        float* part[2] {};
        float* old[2] {};
        const int m = fadeLeft > 0 ? std::min ({ n - done, chunk, fadeLeft }) : n - done;
        for (int c = 0; c < numChannels; ++c)
        {
            part[c] = io[c] + done;
            old[c] = scratch.data() + (std::size_t) c * (std::size_t) chunk;
        }
        if (fadeLeft == 0)
        {
            current->process (part, numChannels, m);
            done += m;
            continue;
        }

        // Both hear the same input; with nothing installed before, the old output is the input itself.
        for (int c = 0; c < numChannels; ++c)
            std::memcpy (old[c], part[c], (std::size_t) m * sizeof (float));
        if (previous != nullptr)
            previous->process (old, numChannels, m);
        current->process (part, numChannels, m);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < m; ++i)
            {
                const float oldWeight = (float) (fadeLeft - 1 - i) * step;
                part[c][i] += (old[c][i] - part[c][i]) * oldWeight;
            }
        fadeLeft -= m;
        done += m;
    }
}

} // namespace neural::ir
