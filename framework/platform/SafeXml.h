#pragma once

// The one door for XML from outside (a file, a saved state, a settings file): the text is parsed by expat, which
// keeps its own stack, into a `juce::XmlElement` built level by level with a depth bound. JUCE's own parser
// recurses once per level and loops or reads past the end on some broken texts, so it never sees outside text.

#include "framework/text/Nesting.h"
#include "framework/text/RegularFile.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace tolvane
{

/** The most a settings, presets or state file we read may hold. */
inline constexpr std::size_t kOutsideXmlFileCap = std::size_t{16} << 20;

/** The parsed text, or nullptr when it is not well-formed XML, nests deeper than `nesting`, declares a document
    type, or gives one element more than a thousand attributes. A UTF-8 byte order mark is skipped, and a text
    with a UTF-16 byte order mark is converted first; the declared encoding is not looked at (the text is UTF-8).
    The text ends at its first zero byte, as JUCE's parser read it. Text between elements that is only white
    space is dropped, the way JUCE's parser does; comments and processing instructions are dropped.

    What JUCE's writer puts in our own files always reads back: it writes a character that XML does not allow in
    a document (a control character, U+FFFE, U+FFFF) as a numeric reference that expat refuses, so such
    references are carried through the parse and become that character again. */
std::unique_ptr<juce::XmlElement> parseOutsideXml(std::string_view bytes, int nesting = kOwnFormatNesting);

/** The same for a file of at most `maxBytes`, read only when it is a regular file (a named pipe is never waited
    on). */
std::unique_ptr<juce::XmlElement> parseOutsideXmlFile(const std::filesystem::path& file,
                                                      int nesting = kOwnFormatNesting,
                                                      std::size_t maxBytes = kOutsideXmlFileCap);

/** The XML text inside a plug-in state block as `juce::AudioProcessor::copyXmlToBinary` writes it ("VC2!", the
    text's length, the text), or an empty view when the block is not one. */
std::string_view xmlTextOfStateBlock(const void* data, int sizeInBytes);

/** The parsed XML of a state block; nullptr for anything else or anything `parseOutsideXml` refuses. A state holds
    no text between tags (`juce::ValueTree` has nowhere to keep it): any there is dropped. */
std::unique_ptr<juce::XmlElement> parseStateBlock(const void* data, int sizeInBytes);

/** `element` as one line of XML text, as `toString (TextFormat().singleLine().withoutHeader())` writes it (the
    form a settings file's value holding XML is kept in). JUCE's own writer passes a null pointer to strlen when an
    element that follows text holds elements or several attributes, which a crafted file can give it; this one
    writes every tree the door reads. */
juce::String singleLineXml(const juce::XmlElement& element);

/** Removes every text element under `root`, so that `juce::ValueTree::fromXml` (which has nowhere to keep text and
    complains of it) can take the tree. */
void dropTextElements(juce::XmlElement& root);

} // namespace tolvane
