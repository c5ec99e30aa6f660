#include "framework/platform/SafeXml.h"

#include "framework/platform/SafeFiles.h"
#include "framework/text/XmlText.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace tolvane
{

std::unique_ptr<juce::XmlElement> parseOutsideXml(std::string_view bytes, int nesting)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool utf16 = bytes.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
    std::string converted;
    if (utf16)
    {
        // JUCE's conversion reads one character past what it is given: its copy ends in zeros.
        std::string padded(bytes);
        padded.append(4, '\0');
        converted = juce::String::createStringFromData(padded.data(), static_cast<int>(bytes.size())).toStdString();
        bytes = converted;
    }
    else if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    bytes = bytes.substr(0, bytes.find('\0'));

    if (bytes.empty() || !xmlTextParsable(bytes, nesting))
        return nullptr;
    return juce::parseXML(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())));
}

std::unique_ptr<juce::XmlElement> parseOutsideXmlFile(const std::filesystem::path& file, int nesting)
{
    const auto text = readRegularFile(file);
    return text ? parseOutsideXml(*text, nesting) : nullptr;
}

std::string_view xmlTextOfStateBlock(const void* data, int sizeInBytes)
{
    constexpr std::uint32_t kMagic = 0x21324356; // "VC2!"
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto word = [bytes](int at)
    {
        return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    const auto length = static_cast<std::int32_t>(word(4));
    if (word(0) != kMagic || length <= 0)
        return {};
    return {reinterpret_cast<const char*>(bytes) + 8, static_cast<std::size_t>(std::min(sizeInBytes - 8, length))};
}

std::unique_ptr<juce::XmlElement> parseStateBlock(const void* data, int sizeInBytes)
{
    std::string_view text = xmlTextOfStateBlock(data, sizeInBytes);
    text = text.substr(0, text.find('\0'));
    if (text.empty() || !xmlTextParsable(text))
        return nullptr;
    return juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
}

} // namespace tolvane
