#pragma once

#include "framework/pictures/Pictures.h"

#include <juce_graphics/juce_graphics.h>

namespace vantrel::t3k::pictures
{

/** The most bytes of a picture read from the network or the fixture. */
constexpr juce::int64 kMaxBytes = tolvane::pictures::kMaxBytes;

/** The bytes at `url` (a plain GET without credentials, https or http to this machine, at most `kMaxBytes`);
    empty on any failure. Blocking; worker threads. Decoding is the framework's (`tolvane::pictures`). */
juce::MemoryBlock fetch(const juce::String& url);

} // namespace vantrel::t3k::pictures
