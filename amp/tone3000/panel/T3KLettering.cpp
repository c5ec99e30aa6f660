#include "amp/tone3000/panel/T3KLettering.h"

#include "amp/looks/Palette.h"
#include "amp/tone3000/Plates.h"
#include "framework/light/Light.h"

#include <map>

namespace vantrel_ui
{

juce::Font T3KLettering::sans(float size, bool bold)
{
    return bk::sans(size, bold);
}

float T3KLettering::glyphWidth(const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

float T3KLettering::spacedWidth(const juce::String& text, const juce::Font& font)
{
    return bk::spacedWidth(text, font, kTracking);
}

void T3KLettering::spacedIn(juce::Graphics& g,
                            const juce::String& text,
                            const juce::Font& font,
                            juce::Colour ink,
                            juce::Rectangle<float> r,
                            float offset,
                            float tracking)
{
    tolvane::light::drawSpaced(g, text, font, ink, r.getCentreX(), r.getCentreY() + offset, tracking);
}

std::pair<juce::String, float>
T3KLettering::fitLeftSpaced(const juce::String& text, const juce::Font& font, float tracking, float maxWidth)
{
    if (text.isEmpty())
        return {{}, 0.0f};
    auto p = text.getCharPointer();
    float width = font.getStringWidthFloat(juce::String::charToString(p.getAndAdvance()));
    if (width > maxWidth)
        return {{}, 0.0f};
    int kept = 1;
    while (!p.isEmpty())
    {
        const float candidate =
            width + tracking + font.getStringWidthFloat(juce::String::charToString(p.getAndAdvance()));
        if (candidate > maxWidth)
            break;
        width = candidate;
        ++kept;
    }
    return {text.substring(0, kept), width};
}

void T3KLettering::drawLeftSpaced(juce::Graphics& g,
                                  const juce::String& text,
                                  const juce::Font& font,
                                  juce::Colour colour,
                                  float x,
                                  float baseline,
                                  float tracking,
                                  float maxWidth)
{
    const auto [kept, width] = fitLeftSpaced(text, font, tracking, maxWidth);
    tolvane::light::drawSpaced(g, kept, font, colour, x + width / 2.0f, baseline, tracking);
}

juce::String T3KLettering::licenceBadge(const juce::String& licence)
{
    static const std::map<juce::String, juce::String> badges{{"t3k", "TONE3000 LICENSE"},    {"cc-by", "CC BY"},
                                                             {"cc-by-sa", "CC BY-SA"},       {"cc-by-nc", "CC BY-NC"},
                                                             {"cc-by-nc-sa", "CC BY-NC-SA"}, {"cc-by-nd", "CC BY-ND"},
                                                             {"cc-by-nc-nd", "CC BY-NC-ND"}, {"cco", "CC0"}};
    if (const auto found = badges.find(licence); found != badges.end())
        return found->second;
    return licence.toUpperCase();
}

juce::String T3KLettering::nameOf(const ::t3k::ui::User& user)
{
    const auto display = ::t3k::ui::displayText(user.displayName, kNameChars);
    return display.isNotEmpty() ? display : ::t3k::ui::displayText(user.username, kNameChars);
}

juce::String T3KLettering::titleOf(const ::t3k::ui::Tone& tone)
{
    return ::t3k::ui::displayText(tone.title, kTitleChars);
}

juce::String T3KLettering::titleOf(const ::t3k::ui::Model& model)
{
    return ::t3k::ui::displayText(model.name, kTitleChars);
}

juce::String T3KLettering::gearAndFormatOf(const ::t3k::ui::Tone& tone)
{
    return vantrel::t3k::gearLabel(::t3k::ui::displayText(tone.gear, kWordChars)) + "  .  " +
           ::t3k::ui::displayText(tone.format, kWordChars).toUpperCase();
}

} // namespace vantrel_ui
