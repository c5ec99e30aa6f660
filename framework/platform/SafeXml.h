#pragma once

// Parsing XML that comes from outside (a file, a saved state, a settings file) without handing JUCE's parser a
// text it cannot take: invalid UTF-8 makes it read past the end, deep nesting overflows the stack (it recurses
// once per level), and a processing instruction inside the root element makes it loop forever.

#include "framework/text/Nesting.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace tolvane
{

/** The parsed text, or nullptr when it is not XML or not safe to parse (see above). A UTF-8 byte order mark is
    skipped, and a text with a UTF-16 byte order mark is converted first. The text ends at its first zero byte,
    as JUCE reads it. */
std::unique_ptr<juce::XmlElement> parseOutsideXml(std::string_view bytes, int nesting = kOwnFormatNesting);

/** The same for a file, read only when it is a regular file (a named pipe is never waited on). */
std::unique_ptr<juce::XmlElement> parseOutsideXmlFile(const std::filesystem::path& file,
                                                      int nesting = kOwnFormatNesting);

/** The XML text inside a plug-in state block as `juce::AudioProcessor::copyXmlToBinary` writes it ("VC2!", the
    text's length, the text), or an empty view when the block is not one. */
std::string_view xmlTextOfStateBlock(const void* data, int sizeInBytes);

/** The parsed XML of a state block; nullptr for anything else or anything unsafe. */
std::unique_ptr<juce::XmlElement> parseStateBlock(const void* data, int sizeInBytes);

} // namespace tolvane
