#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantrel::t3k::pictures
{

/** The most bytes of a picture read from the network or the fixture. */
constexpr juce::int64 kMaxBytes = 8 * 1024 * 1024;

/** The largest side a picture may declare; a larger one is refused before it is decoded. */
constexpr int kMaxSide = 8192;

/** The bytes at `url` (a plain GET without credentials, https or http to this machine, at most `kMaxBytes`);
    empty on any failure. Blocking; worker threads. */
juce::MemoryBlock fetch(const juce::String& url);

/** The width and height a PNG or JPEG header declares; nothing for other data or a header cut short. */
std::optional<std::pair<int, int>> declaredSize(const void* data, size_t size);

/** A PNG or JPEG picture decoded, or null: other formats, more than `kMaxBytes`, or a declared side over
    `kMaxSide` are refused before decoding. Any thread. */
juce::Image decode(const void* data, size_t size);

/** `picture` shrunk so that neither side exceeds `size` (each at least 1), high-quality resampling; a picture
    already small enough is kept. */
juce::Image shrink(const juce::Image& picture, int size);

} // namespace vantrel::t3k::pictures
