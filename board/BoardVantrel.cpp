#include "board/BoardVantrel.h"

#include "amp/ui/Face.h"

#include <algorithm>
#include <cmath>

namespace board
{
namespace
{
constexpr float kWidthToCard = 1.28f;
constexpr float kCardCorner = 26.0f / 360.0f;
/** The card's proportions, width over height. */
constexpr float kCardAspect = 360.0f / 686.0f;
/** The private face's size: upright, so the face takes its narrow layout (an upright enclosure like the card) at
    scale 1, with room either side for the card's wider proportions. */
constexpr int kFaceWidth = 440, kFaceHeight = 844;
} // namespace

AmpTile::AmpTile(BoardProcessor& boardProcessor) : processor(boardProcessor)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    face.reset(processor.amp->createEditor());
    if (face != nullptr)
    {
        face->setSize(kFaceWidth, kFaceHeight);
        face->setVisible(true); // never added to a parent: only the source of the card
    }
    startTimer(100);
}

juce::Rectangle<float> AmpTile::enclosure() const
{
    if (face == nullptr)
        return {};
    const auto* amp = dynamic_cast<const vantrel_ui::Face*>(face.get());
    const auto body = amp != nullptr ? amp->enclosureArea() : face->getLocalBounds().toFloat();
    // The card's proportions around the whole enclosure, centred on it: the face's own dark surround fills the
    // sides.
    auto area = body.withSizeKeepingCentre(std::max(body.getWidth(), body.getHeight() * kCardAspect),
                                           std::max(body.getHeight(), body.getWidth() / kCardAspect));
    return area.getIntersection(face->getLocalBounds().toFloat());
}

AmpTile::~AmpTile()
{
    stopTimer();
    face.reset();
    card = {};
}

juce::Rectangle<float> AmpTile::cardBounds() const
{
    const float c = static_cast<float>(getWidth()) / kWidthToCard;
    const float m = 0.14f * c;
    return {m, m, c, 686.0f * c / 360.0f};
}

bool AmpTile::hitTest(int x, int y)
{
    const auto r = cardBounds();
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    return fx >= r.getX() && fx < r.getRight() && fy >= r.getY() && fy < r.getBottom();
}

void AmpTile::mouseUp(const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown())
        return;
    if (hitTest(event.x, event.y) && onClick)
        onClick();
}

void AmpTile::resized()
{
    renderCard();
}

void AmpTile::timerCallback()
{
    const int rev = processor.amp->state().revision;
    bool changed = rev != revision;
    revision = rev;
    const std::pair<const char*, float*> watched[] = {
        {"engaged", &engaged}, {"input", &input}, {"output", &output}, {"mix", &mix}, {"gate", &gate}};
    for (const auto& [id, stored] : watched)
    {
        const auto* raw = processor.amp->parameterTree().getRawParameterValue(id);
        const float v = raw != nullptr ? raw->load() : 0.0f;
        if (!(v == *stored)) // a NaN always counts as a change
        {
            *stored = v;
            changed = true;
        }
    }
    engagedShown = engaged > 0.5f;
    if (changed)
        quietTicks = 2;
    else if (quietTicks > 0 && --quietTicks == 0)
        renderCard();
}

float AmpTile::renderScale(juce::Rectangle<int> bounds, const std::vector<Screen>& screens)
{
    if (screens.empty())
        return 2.0f;
    const Screen* best = nullptr;
    long long bestArea = -1;
    for (const auto& s : screens)
    {
        const auto overlap = s.area.getIntersection(bounds);
        const long long area = static_cast<long long>(overlap.getWidth()) * overlap.getHeight();
        if (area >= bestArea && area > 0)
        {
            best = &s;
            bestArea = area;
        }
    }
    if (best == nullptr)
        best = &screens.back();
    return std::max(static_cast<float>(best->scale), 1.0f);
}

void AmpTile::renderCard()
{
    const float c = static_cast<float>(getWidth()) / kWidthToCard;
    if (face == nullptr || c < 4.0f)
        return;
    std::vector<Screen> screens;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        screens.push_back({d.totalArea, d.scale});
    const float f = renderScale(getScreenBounds(), screens);
    const auto area = enclosure();
    if (area.getWidth() < 1.0f)
        return;
    auto picture = face->createComponentSnapshot(area.getSmallestIntegerContainer(), true, c * f / area.getWidth());
    if (!picture.isValid() || picture.getWidth() <= 0 || picture.getHeight() <= 0)
        return;
    card = std::move(picture);
    ++renders;
    repaint();
}

void AmpTile::paint(juce::Graphics& g)
{
    const auto r = cardBounds();
    const float c = r.getWidth();
    juce::Path path;
    path.addRoundedRectangle(r, kCardCorner * c);
    juce::DropShadow(juce::Colour(0x8C000000), juce::roundToInt(7.0f * c / 45.0f),
                     {0, juce::roundToInt(6.0f * c / 45.0f)})
        .drawForPath(g, path);
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(path);
    if (card.isValid())
        g.drawImageTransformed(card, juce::AffineTransform::scale(c / static_cast<float>(card.getWidth()),
                                                                  r.getHeight() / static_cast<float>(card.getHeight()))
                                         .translated(r.getX(), r.getY()));
    else
    {
        g.setColour(juce::Colour(0xFF3A2A1C));
        g.fillPath(path);
    }
    if (!engagedShown)
    {
        g.setColour(juce::Colour(0x660A0705));
        g.fillPath(path);
    }
}

} // namespace board
