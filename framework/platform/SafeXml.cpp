#include "framework/platform/SafeXml.h"

#include "framework/text/Utf8.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane
{

namespace
{

/** An element with more attributes than this is no file of ours (JUCE looks each one up by name as it is set). */
constexpr int kMaxAttributes = 1024;

/** Stands for a character expat refuses in a document; doubled it stands for itself. U+F8FF: private use, never
    a name character. */
constexpr juce::juce_wchar kCarrier = 0xF8FF;
constexpr std::string_view kCarrierUtf8 = "\xEF\xA3\xBF";

/** Characters XML 1.0 forbids even as numeric references, all of which JUCE's writer writes as references. */
bool forbiddenInXml(std::uint32_t c)
{
    return (c >= 1 && c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF;
}

/** The character a reference "&#...;" at `at` names and its length, or 0 length when it is none we rewrite. */
std::pair<std::uint32_t, std::size_t> numericReference(std::string_view text, std::size_t at)
{
    std::size_t i = at + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;
    std::uint32_t value = 0;
    const std::size_t first = i;
    for (; i < text.size() && i - first < 8; ++i)
    {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    }
    if (i == first || i >= text.size() || text[i] != ';')
        return {0, 0};
    return {value, i + 1 - at};
}

/** The text with every reference to a forbidden character replaced by the carrier and a letter, and every
    carrier (written or referenced) doubled. Comments and CDATA sections are copied as they stand, carriers
    doubled. */
std::string carryForbiddenReferences(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const auto copyUntil = [&](std::string_view end)
    {
        const auto stop = text.find(end, i);
        const auto last = stop == std::string_view::npos ? text.size() : stop + end.size();
        for (; i < last; ++i)
        {
            out.push_back(text[i]);
            if (text.substr(i, kCarrierUtf8.size()) == kCarrierUtf8)
            {
                out.append(kCarrierUtf8.substr(1));
                out.append(kCarrierUtf8);
                i += kCarrierUtf8.size() - 1;
            }
        }
    };
    while (i < text.size())
    {
        if (text.compare(i, 4, "<!--") == 0)
            copyUntil("-->");
        else if (text.compare(i, 9, "<![CDATA[") == 0)
            copyUntil("]]>");
        else if (text.compare(i, 2, "&#") == 0)
        {
            const auto [value, length] = numericReference(text, i);
            if (length > 0 && (forbiddenInXml(value) || value == kCarrier))
            {
                out.append(kCarrierUtf8);
                if (value == kCarrier)
                    out.append(kCarrierUtf8);
                else
                    out.push_back(static_cast<char>(value < 0x20 ? '@' + value : (value == 0xFFFE ? '!' : '?')));
                i += length;
            }
            else
                out.push_back(text[i++]);
        }
        else if (text.compare(i, kCarrierUtf8.size(), kCarrierUtf8) == 0)
        {
            out.append(kCarrierUtf8);
            out.append(kCarrierUtf8);
            i += kCarrierUtf8.size();
        }
        else
            out.push_back(text[i++]);
    }
    return out;
}

/** A parsed string with the carried characters put back. */
juce::String uncarried(const char* utf8, std::size_t length)
{
    juce::String text = juce::String::fromUTF8(utf8, static_cast<int>(length));
    if (std::string_view(utf8, length).find(kCarrierUtf8) == std::string_view::npos)
        return text;
    juce::String out;
    out.preallocateBytes(length);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != kCarrier || p.isEmpty())
        {
            out += juce::String::charToString(c);
            continue;
        }
        const auto next = p.getAndAdvance();
        if (next == kCarrier)
            out += juce::String::charToString(kCarrier);
        else if (next == '!')
            out += juce::String::charToString(0xFFFE);
        else if (next == '?')
            out += juce::String::charToString(0xFFFF);
        else if (next > '@' && next < '@' + 0x20)
            out += juce::String::charToString(next - '@');
        else
            out += juce::String::charToString(c) + juce::String::charToString(next);
    }
    return out;
}

/** Builds the element tree from expat's events: one open element per level on a list of our own. An element's
    children are gathered apart and put in when it closes, last first: JUCE's `addChildElement` walks the list to
    its end, so appending each would take time growing with the square of a wide element's children. */
class TreeBuilder
{
public:
    TreeBuilder(XML_Parser p, int nestingLimit) : parser(p), limit(nestingLimit) {}

    std::unique_ptr<juce::XmlElement> root;
    bool failed = false;

    static void XMLCALL start(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TreeBuilder*>(self)->opened(name, attributes);
    }
    static void XMLCALL end(void* self, const XML_Char*) { static_cast<TreeBuilder*>(self)->closed(); }
    static void XMLCALL text(void* self, const XML_Char* s, int length)
    {
        static_cast<TreeBuilder*>(self)->pending.append(s, static_cast<std::size_t>(length));
    }
    static void XMLCALL doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        // No file of ours declares a document type; refusing them leaves no entity to expand.
        static_cast<TreeBuilder*>(self)->fail();
    }

private:
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    void fail()
    {
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }

    /** The text since the last tag, as a text element when it holds more than white space. */
    void flushText()
    {
        if (open.empty() || pending.empty())
        {
            pending.clear();
            return;
        }
        const bool blank = std::all_of(pending.begin(), pending.end(),
                                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        if (!blank)
            open.back().children.emplace_back(
                juce::XmlElement::createTextElement(uncarried(pending.data(), pending.size())));
        pending.clear();
    }

    void opened(const XML_Char* name, const XML_Char** attributes)
    {
        if (failed)
            return;
        flushText();
        const auto tag = juce::String::fromUTF8(name);
        if (static_cast<int>(open.size()) >= limit || !juce::XmlElement::isValidXmlName(tag))
            return fail();
        auto element = std::make_unique<juce::XmlElement>(tag);
        int count = 0;
        for (auto** a = attributes; a[0] != nullptr; a += 2)
        {
            const auto attribute = juce::String::fromUTF8(a[0]);
            if (++count > kMaxAttributes || !juce::XmlElement::isValidXmlName(attribute))
                return fail();
            element->setAttribute(juce::Identifier(attribute), uncarried(a[1], std::strlen(a[1])));
        }
        open.push_back({std::move(element), {}});
    }

    void closed()
    {
        if (failed)
            return;
        flushText();
        auto done = std::move(open.back());
        open.pop_back();
        for (auto child = done.children.rbegin(); child != done.children.rend(); ++child)
            done.element->prependChildElement(child->release());
        if (open.empty())
            root = std::move(done.element);
        else
            open.back().children.push_back(std::move(done.element));
    }

    XML_Parser parser;
    int limit;
    std::vector<Open> open;
    std::string pending;
};

/** UTF-8 without a byte order mark, up to the first zero byte. */
std::string_view asUtf8(std::string_view bytes, std::string& converted)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool utf16 =
        bytes.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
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
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace

std::unique_ptr<juce::XmlElement> parseOutsideXml(std::string_view bytes, int nesting)
{
    std::string converted;
    bytes = asUtf8(bytes, converted);
    // Expat checks the text's UTF-8 too; checked here as well, JUCE's strings rely on it.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !isValidUtf8(bytes))
        return nullptr;
    const std::string text = carryForbiddenReferences(bytes);
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr;

    // The encoding named here overrides the document's declaration: the text is UTF-8 by now.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return nullptr;
    TreeBuilder builder(parser, nesting);
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(parser, &TreeBuilder::start, &TreeBuilder::end);
    XML_SetCharacterDataHandler(parser, &TreeBuilder::text);
    XML_SetStartDoctypeDeclHandler(parser, &TreeBuilder::doctype);
    const auto status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    XML_ParserFree(parser);
    if (status != XML_STATUS_OK || builder.failed)
        return nullptr;
    return std::move(builder.root);
}

std::unique_ptr<juce::XmlElement>
parseOutsideXmlFile(const std::filesystem::path& file, int nesting, std::size_t maxBytes)
{
    const auto text = readRegularFile(file, nullptr, maxBytes);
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
    auto xml = parseOutsideXml(xmlTextOfStateBlock(data, sizeInBytes));
    if (xml != nullptr)
        dropTextElements(*xml);
    return xml;
}

void dropTextElements(juce::XmlElement& root)
{
    std::vector<juce::XmlElement*> pending{&root};
    while (!pending.empty())
    {
        auto* element = pending.back();
        pending.pop_back();
        element->deleteAllTextElements();
        for (auto* child : element->getChildIterator())
            pending.push_back(child);
    }
}

namespace
{
/** Text as JUCE's writer escapes it: ASCII letters, digits and a few marks as they are, every other character as a
    reference (line breaks kept in text, referenced in attribute values). */
void writeEscaped(juce::MemoryOutputStream& out, const juce::String& text, bool attributeValue)
{
    static constexpr std::string_view kPlainMarks = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
    for (auto t = text.getCharPointer();;)
    {
        const auto c = static_cast<juce::uint32>(t.getAndAdvance());
        if (c == 0)
            return;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           (c < 128 && c != 0 && kPlainMarks.find(static_cast<char>(c)) != std::string_view::npos);
        if (plain)
            out << static_cast<char>(c);
        else if (c == '&')
            out << "&amp;";
        else if (c == '"')
            out << "&quot;";
        else if (c == '>')
            out << "&gt;";
        else if (c == '<')
            out << "&lt;";
        else if ((c == '\n' || c == '\r') && !attributeValue)
            out << static_cast<char>(c);
        else
            out << "&#" << static_cast<int>(c) << ';';
    }
}

/** Depth is bounded by the parse that built the tree. */
void writeSingleLine(juce::MemoryOutputStream& out, const juce::XmlElement& element)
{
    if (element.isTextElement())
    {
        writeEscaped(out, element.getText(), false);
        return;
    }
    out << '<' << element.getTagName();
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        out << ' ' << element.getAttributeName(i) << "=\"";
        writeEscaped(out, element.getAttributeValue(i), true);
        out << '"';
    }
    auto* child = element.getFirstChildElement();
    if (child == nullptr)
    {
        out << "/>";
        return;
    }
    out << '>';
    for (; child != nullptr; child = child->getNextElement())
        writeSingleLine(out, *child);
    out << "</" << element.getTagName() << '>';
}
} // namespace

juce::String singleLineXml(const juce::XmlElement& element)
{
    juce::MemoryOutputStream out;
    writeSingleLine(out, element);
    return out.toUTF8();
}

} // namespace tolvane
