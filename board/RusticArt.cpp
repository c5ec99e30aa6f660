// The shared rustic art: loading the pictures once, drawing the knob body and the snapshot switch.
#include "board/RusticArt.h"
#include "framework/text/EnvironmentVariable.h"

namespace pimmet_ui
{

RusticArt gRustic;

namespace
{
juce::Image decode(ArtData art)
{
    if (art.data == nullptr || art.size <= 0)
        return {};
    return juce::ImageCache::getFromMemory(art.data, art.size);
}
} // namespace

void loadRusticArt(ArtData knob, ArtData foot, const std::array<ArtData, 4>& nails)
{
    if (knob.data == nullptr || foot.data == nullptr || gRustic.loaded())
        return;
    gRustic.knob = decode(knob);
    gRustic.foot = decode(foot);
    for (std::size_t n = 0; n < nails.size(); ++n)
        if (nails[n].data != nullptr)
            gRustic.nails[n] = decode(nails[n]);
}

void drawRusticKnobBody(juce::Graphics& g, juce::Point<float> centre)
{
    const juce::Image& knob = gRustic.knob;
    if (!knob.isValid())
        return;
    juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const auto transform = knob.getWidth() > 0 && knob.getHeight() > 0
                               ? juce::AffineTransform::scale(116.0f / static_cast<float>(knob.getWidth()),
                                                              116.0f / static_cast<float>(knob.getHeight()))
                                     .translated(centre.x - 58.0f, centre.y - 58.0f)
                               : juce::AffineTransform();
    g.drawImageTransformed(knob, transform);
}

bool snapshotBase()
{
    static const bool set = tolvane::environmentVariable("PIMMET_SNAPSHOT_BASE").has_value();
    return set;
}

} // namespace pimmet_ui
