#include "amp/looks/Palette.h"
#include "framework/text/EnvironmentVariable.h"
#include "framework/text/HexDigit.h"

#include "framework/sprites/Sprites.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vantrel_ui
{
namespace
{
/** Reads every hexadecimal digit of `piece` in order, skipping everything else; keeps the low 32 bits. */
juce::Colour hexColour(const std::string& piece)
{
    std::uint32_t value = 0;
    for (const auto c : piece)
    {
        const int digit = tolvane::hexDigitValue(c);
        if (digit >= 0)
            value = (value << 4) | (std::uint32_t)digit;
    }
    return juce::Colour(value);
}
} // namespace

Accent accent()
{
    const auto value = tolvane::environmentVariable("TOLVANE_VANTREL_PALETTE");
    if (!value || value->empty())
        return {};
    const char* text = value->c_str();

    std::vector<std::string> pieces(1);
    for (const auto* p = text; *p != 0; ++p)
    {
        if (*p == ',')
            pieces.emplace_back();
        else
            pieces.back() += *p;
    }
    if (pieces.size() != 3)
        return {};
    return {hexColour(pieces[0]), hexColour(pieces[1]), hexColour(pieces[2])};
}

Accent brassAccent()
{
    return {juce::Colour(0xfff0d596), brass::b2, brass::b3};
}

namespace bk
{
juce::Font sans(float size, bool bold)
{
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), size, bold ? juce::Font::bold : juce::Font::plain);
}

float spacedWidth(const juce::String& text, const juce::Font& font, float tracking)
{
    float width = 0;
    bool first = true;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        width += font.getStringWidthFloat(juce::String::charToString(p.getAndAdvance())) + (first ? 0.0f : tracking);
        first = false;
    }
    return width;
}

LineFit fitLine(const juce::String& text, float room, const std::function<float(const juce::String&, float)>& widthAt)
{
    LineFit fit;
    fit.text = text;
    for (int k = 0; k <= kShrinkSteps; ++k)
    {
        fit.scale = 1.0f - kShrinkStep * (float)k;
        if (text.isEmpty() || widthAt(text, fit.scale) <= room)
            return fit;
    }

    // The longest start of the text that holds with the ellipsis after it (the widths grow with the length).
    const auto ellipsis = juce::String::charToString((juce::juce_wchar)0x2026);
    const auto withEllipsis = [&](int n) { return text.substring(0, n).trimEnd() + ellipsis; };
    int lo = 0, hi = text.length() - 1;
    while (lo < hi)
    {
        const int mid = (lo + hi + 1) / 2;
        if (widthAt(withEllipsis(mid), fit.scale) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    fit.cut = true;
    fit.text = lo > 0 || widthAt(ellipsis, fit.scale) <= room ? withEllipsis(lo) : juce::String();
    return fit;
}

void plainSpaced(juce::Graphics& g,
                 const juce::String& text,
                 const juce::Font& font,
                 juce::Colour colour,
                 float centreX,
                 float baselineY,
                 float tracking)
{
    g.setColour(colour);
    g.setFont(font);
    auto x = centreX - spacedWidth(text, font, tracking) / 2.0f;
    const auto y = (int)std::round(baselineY);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto letter = juce::String::charToString(p.getAndAdvance());
        g.drawSingleLineText(letter, (int)std::round(x), y, juce::Justification::left);
        x += font.getStringWidthFloat(letter) + tracking;
    }
}

namespace
{
struct BrassCache
{
    std::map<std::tuple<int, int, int>, juce::Image> scaled;
    juce::Image sources[2];
    bool decoded[2]{};

    const juce::Image& source(Brass which)
    {
        const auto i = which == Brass::fader ? 1 : 0;
        if (!decoded[i])
        {
            decoded[i] = true;
            auto image =
                i == 0 ? juce::ImageFileFormat::loadFrom(brass_data::brass_knob_png, brass_data::brass_knob_png_size)
                       : juce::ImageFileFormat::loadFrom(brass_data::brass_fader_png, brass_data::brass_fader_png_size);
            if (image.isValid() && image.getFormat() != juce::Image::ARGB)
                image = image.convertedToFormat(juce::Image::ARGB);
            sources[i] = image;
        }
        return sources[i];
    }
};

BrassCache& cache()
{
    static BrassCache instance;
    return instance;
}

constexpr std::size_t kMostSizes = 49;
} // namespace

juce::Image brassScaled(Brass which, int width, int height)
{
    auto& c = cache();
    const auto key = std::make_tuple((int)which, width, height);
    if (const auto found = c.scaled.find(key); found != c.scaled.end())
        return found->second;

    // A window dragged through many sizes would otherwise keep every one of them.
    if (c.scaled.size() >= kMostSizes)
        c.scaled.clear();

    const auto& source = c.source(which);
    auto image = source.isValid()
                     ? tolvane::sprites::detail::lanczosRescale(source, std::max(1, width), std::max(1, height))
                     : juce::Image();
    return c.scaled.emplace(key, image).first->second;
}

std::size_t detail::brassCacheEntries()
{
    return cache().scaled.size();
}
} // namespace bk

} // namespace vantrel_ui
