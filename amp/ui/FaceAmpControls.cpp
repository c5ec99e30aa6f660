// The rigs' knob captures on the face: each rig's tile of capture knobs (shown in place of its tone faders while
// its amp has knobs) and the amp screen a tile opens. Message thread.
#include "amp/engine/knobs/Knobs.h"
#include "amp/ui/Face.h"

#include <cmath>

namespace vantrel_ui
{

juce::String Face::tileValueText(const std::vector<float>& values, int index)
{
    if (index < 0 || index >= (int)values.size())
        return "-";
    double v = std::round((double)values[(size_t)index] * 10.0) / 10.0;
    if (std::abs(v) < 0.05)
        v = 0.0;
    return juce::String(v, 1);
}

bool Face::sameSpecs(const std::vector<vantrel::KnobSpec>& a, const std::vector<vantrel::KnobSpec>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].min != b[i].min || a[i].max != b[i].max)
            return false;
    return true;
}

void Face::refreshKnobs()
{
    for (int r = 0; r < 2; ++r)
    {
        const auto& specs = r == 0 ? state.ampKnobSpecs : state.ampBKnobSpecs;
        const auto& values = r == 0 ? state.ampKnobValues : state.ampBKnobValues;
        const bool shown =
            !specs.empty() && (r == 0 ? state.ampLoaded : (skin.secondRig && state.rigBOwnAmp && state.ampBLoaded));
        knobTileShown[(size_t)r] = shown;
        auto& plate = plates[r == 0 ? vantrel::AmpA : vantrel::AmpB];
        if (plate.adjustable != shown)
        {
            plate.adjustable = shown;
            plate.repaint();
        }
        for (int j = 0; j < 3; ++j)
        {
            auto& fader = toneFaders[(size_t)(3 * r + j)];
            const bool visible = !shown && toneAttachments[(size_t)(3 * r + j)] != nullptr;
            if (fader.isVisible() != visible)
                fader.setVisible(visible);
        }
        auto& tile = ampTiles[(size_t)r];
        const bool tileVisible = shown && (r == 0 || skin.secondRig);
        if (tile.isVisible() != tileVisible)
            tile.setVisible(tileVisible);
        if (!shown)
            continue;

        const auto layoutOf = vantrel::layoutKnobs(specs);
        std::vector<AmpControlsTile::Item> rows;
        for (int position = 0; position < vantrel::KnobLayout::kPanelPositions; ++position)
            if (const int index = layoutOf.panel[(size_t)position]; index >= 0)
                rows.emplace_back(juce::String(vantrel::panelWord(position)), tileValueText(values, index));
        for (size_t e = 0; e < layoutOf.extra.size(); ++e)
            rows.emplace_back(
                juce::String::fromUTF8(e < layoutOf.extraLabels.size() ? layoutOf.extraLabels[e].c_str() : ""),
                tileValueText(values, layoutOf.extra[e]));
        std::array<float, 3> toneValues{};
        for (int j = 0; j < 3; ++j)
            if (auto* p = parameter(faceControl(ControlKind::toneFader, 3 * r + j).parameter))
                toneValues[(size_t)j] = p->convertFrom0to1(p->getValue());
        if (rows != tile.rows || toneValues != tile.tones)
        {
            tile.rows = std::move(rows);
            tile.tones = toneValues;
            tile.fit();
            tile.repaint();
        }
    }

    if (ampScreen != nullptr && ampScreen->isVisible())
    {
        const int r = ampScreen->row;
        const auto& specs = r == 0 ? state.ampKnobSpecs : state.ampBKnobSpecs;
        if (knobTileShown[(size_t)(r & 1)] && sameSpecs(specs, ampScreen->specs))
            ampScreen->syncFromProcessor();
        else
        {
            ampScreen->setVisible(false);
            if (ampScreen->onClose)
                ampScreen->onClose();
        }
    }
}

void Face::openAmpScreen(int which)
{
    const int r = which & 1;
    if (ampScreen == nullptr || !knobTileShown[(size_t)r])
        return;
    closeTypeIn(true);
    const auto name = r == 0 ? state.ampName : state.ampBName;
    auto meta = (r == 0 ? state.ampSub : state.ampBSub)
                    .replace("  ", juce::String::fromUTF8(" \xc2\xb7 "))
                    .replace("CAPTURE ", "");
    const auto file = r == 0 ? state.ampFile : state.ampBFile;
    if (file.isNotEmpty())
    {
        const auto source = processor.modelLibrary().source(file.toStdString());
        if (source.service == "tone3000")
            meta << juce::String::fromUTF8(" \xc2\xb7 by ")
                 << juce::String::fromUTF8(source.creatorName.empty() ? source.creator.c_str()
                                                                      : source.creatorName.c_str());
    }
    const auto& L = layout();
    AmpScreen::Where where;
    where.stacked = !L.wide;
    const auto body = L.ampPlateGeometry.body;
    where.leftA = L.bodyOrigin.x + L.ampPlateA.getX() + body.getX();
    where.rightA = where.leftA + body.getWidth();
    where.leftB = L.bodyOrigin.x + L.ampPlateB.getX() + body.getX();
    where.rightB = where.leftB + body.getWidth();
    where.bodyLeft = L.bodyOrigin.x;
    where.bodyRight = L.bodyOrigin.x + L.bodySize.x;
    ampScreen->open(r, where, name, meta);
}

} // namespace vantrel_ui
