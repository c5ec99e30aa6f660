#include "amp/looks/AmpControlsTile.h"
#include "framework/text/EnvironmentVariable.h"

#include "amp/looks/Clickable.h"
#include "amp/looks/Palette.h"
#include "framework/light/Light.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vantrel_ui
{
namespace
{
const juce::String kDot = juce::String::fromUTF8("\xc2\xb7");

juce::String oneDecimal(float value)
{
    auto v = std::round((double)value * 10.0) / 10.0;
    if (v == 0.0)
        v = 0.0; // no "-0.0"
    return juce::String(v, 1);
}
} // namespace

AmpControlsTile::AmpControlsTile() : juce::Button("ampcontrols")
{
    pointable(*this, true);
}

AmpControlsTile::Sizes AmpControlsTile::sizes() const
{
    if (compact)
        return {10.0f, 9.0f, 1.8f, 9.0f, 12.0f, 10.0f, 29.0f};
    return {10.08f, 10.0f, 2.0f, 12.0f, 20.0f, 12.0f, 37.08f};
}

float AmpControlsTile::itemWidth(const Item& item) const
{
    const auto s = sizes();
    return bk::spacedWidth(item.first, bk::sans(s.itemSize, true), s.tracking) + 0.55f * s.itemSize +
           bk::sans(s.itemSize, false).getStringWidthFloat(item.second);
}

float AmpControlsTile::gap() const
{
    const auto s = sizes();
    return 1.4f * s.itemSize + bk::sans(s.itemSize, true).getStringWidthFloat(kDot);
}

std::vector<std::vector<AmpControlsTile::Item>> AmpControlsTile::wrapped(float maxWidth) const
{
    std::vector<std::vector<Item>> result;
    std::vector<Item> row;
    const auto between = gap();
    float x = 0;
    for (const auto& item : rows)
    {
        const auto w = itemWidth(item);
        if (!row.empty() && between + x + w > maxWidth)
        {
            result.push_back(std::move(row));
            row.clear();
            x = 0;
        }
        x += w + (row.empty() ? 0.0f : between);
        row.push_back(item);
    }
    if (!row.empty())
        result.push_back(std::move(row));
    return result;
}

void AmpControlsTile::fit()
{
    if (target.getWidth() < 1 || target.getHeight() <= 0)
        return;

    auto h = target.getHeight();
    if (!compact)
    {
        const auto m = std::max<std::size_t>(1, wrapped((float)target.getWidth() - 24.0f).size());
        h = std::min(h, (int)std::ceil(18.0 * (double)m + 49.08 + 12.0 + 19.0 + 2.5 + 20.0));
    }

    static const bool keepHeight = tolvane::environmentVariable("TOLVANE_VANTREL_QC_TILE_NO_FIT").has_value();
    if (keepHeight)
        h = target.getHeight();

    const juce::Rectangle<int> bounds(target.getX(), target.getY(), target.getWidth(), std::max(0, h));
    if (getBounds() != bounds)
        setBounds(bounds);
}

juce::String AmpControlsTile::toneLine(const std::array<float, 3>& tones)
{
    return "EQ  " + oneDecimal(tones[0]) + "  " + oneDecimal(tones[1]) + "  " + oneDecimal(tones[2]) + "  dB";
}

void AmpControlsTile::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    using tolvane::light::withOpacity;

    const auto enabled = isEnabled();
    const auto t = enabled ? 1.0f : 0.6f;
    const auto s = sizes();
    const auto W = (float)getWidth(), H = (float)getHeight();
    const auto lit = highlighted && enabled;

    // Frame.
    const juce::Rectangle<float> frame(0.5f, 0.5f, std::max(0.0f, W - 1.0f), std::max(0.0f, H - 1.0f));
    auto body = juce::Colour(0xd90e0c0c);
    if (down)
        body = body.brighter(0.14f);
    else if (lit)
        body = body.brighter(0.07f);
    g.setColour(body.withAlpha((juce::uint8)0xd9));
    g.fillRoundedRectangle(frame, s.corner);
    g.setColour(withOpacity(kGold, (lit ? 1.0f : 0.8f) * t));
    g.drawRoundedRectangle(frame, s.corner, 1.0f);

    // Title.
    bk::plainSpaced(g, juce::String::fromUTF8("AMP CONTROLS  \xe2\x80\xba"), bk::sans(s.titleSize, true),
                    withOpacity(bk::ink::door, t), W / 2.0f, 0.8f * s.titleSize + s.topPad, 0.2f * s.titleSize);

    // Rules above and below the items.
    const auto innerW = W - 2.0f * s.sidePad;
    const auto eqY = H - s.topPad - 0.25f * s.itemSize;
    const auto rule2Y = eqY - s.itemSize - 9.0f;
    g.setColour(kRule.withAlpha((juce::uint8)std::min(255.0f, std::round((float)kRule.getAlpha() * t))));
    g.fillRect(s.sidePad + 10.0f, s.ruleY, innerW - 20.0f, 1.0f);
    g.fillRect(s.sidePad + 10.0f, rule2Y, innerW - 20.0f, 1.0f);

    // Items, the block of rows centred between the rules.
    const auto labelFont = bk::sans(s.itemSize, true), valueFont = bk::sans(s.itemSize, false);
    const auto labelInk = withOpacity(bk::ink::label, t), valueInk = withOpacity(bk::ink::value, t);
    const auto lines = wrapped(innerW);
    const auto n = (float)lines.size();
    const auto pitch = 1.8f * s.itemSize;
    const auto between = gap();
    for (std::size_t r = 0; r < lines.size(); ++r)
    {
        const auto baseline =
            (s.ruleY + rule2Y) / 2.0f + 0.36f * s.itemSize - (n - 1.0f) * pitch / 2.0f + (float)r * pitch;
        float width = 0;
        for (std::size_t i = 0; i < lines[r].size(); ++i)
            width += itemWidth(lines[r][i]) + (i > 0 ? between : 0.0f);

        auto x = W / 2.0f - width / 2.0f;
        for (std::size_t i = 0; i < lines[r].size(); ++i)
        {
            const auto& [label, value] = lines[r][i];
            const auto labelWidth = bk::spacedWidth(label, labelFont, s.tracking);
            const auto valueWidth = valueFont.getStringWidthFloat(value);
            tolvane::light::drawSpaced(g, label, labelFont, labelInk, x + labelWidth / 2.0f, baseline, s.tracking);
            bk::plainSpaced(g, value, valueFont, valueInk, x + labelWidth + 0.55f * s.itemSize + valueWidth / 2.0f,
                            baseline, 0.0f);
            x += itemWidth(lines[r][i]);
            if (i + 1 < lines[r].size())
            {
                bk::plainSpaced(g, kDot, labelFont, labelInk, x + between / 2.0f, baseline, 0.0f);
                x += between;
            }
        }
    }

    bk::plainSpaced(g, toneLine(tones), valueFont, valueInk, W / 2.0f, eqY, 0.0f);
}

void AmpControlsTile::enablementChanged()
{
    juce::Button::enablementChanged();
    pointable(*this, true);
}

} // namespace vantrel_ui
