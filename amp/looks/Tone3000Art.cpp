#include "amp/looks/Tone3000Art.h"

#include "framework/platform/SafeXml.h"

#include <cstddef>

namespace vantrel_ui
{
namespace t3k_data
{
extern const unsigned char tone3000_mark_svg[];
extern const std::size_t tone3000_mark_svg_size;
extern const unsigned char tone3000_wordmark_svg[];
extern const std::size_t tone3000_wordmark_svg_size;
} // namespace t3k_data

namespace t3k
{

juce::String svgText(Art which)
{
    if (which == Art::mark)
        return juce::String::fromUTF8(reinterpret_cast<const char*>(t3k_data::tone3000_mark_svg),
                                      (int)t3k_data::tone3000_mark_svg_size);
    return juce::String::fromUTF8(reinterpret_cast<const char*>(t3k_data::tone3000_wordmark_svg),
                                  (int)t3k_data::tone3000_wordmark_svg_size);
}

std::unique_ptr<juce::Drawable> drawable(Art which)
{
    // Our own documents, but read through the same parser as outside text: one XML reader in the program.
    const auto text = svgText(which).toStdString();
    const auto xml = tolvane::parseOutsideXml(text);
    if (xml == nullptr)
        return nullptr;
    return juce::Drawable::createFromSVG(*xml);
}

} // namespace t3k
} // namespace vantrel_ui
