#include "board/BoardTile.h"

#include "board/BoardData.h"
#include "board/RusticArt.h"
#include "board/TilePalette.h"

#include <cmath>

namespace board
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr int kDragThreshold = 6;
constexpr int kLampPollMs = 66;

juce::Image imageOf(const BoardTile::AssetLookup& assets, const juce::String& name)
{
    int size = 0;
    const char* data = assets(name, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory(data, size);
}

pimmet_ui::ArtData artOf(const BoardTile::AssetLookup& assets, const juce::String& name)
{
    pimmet_ui::ArtData art;
    art.data = assets(name, art.size);
    return art;
}

/** The transform that draws `image` scaled to `width` x `height` with its top-left corner at (x, y); the identity
    for an image without size. */
juce::AffineTransform placed(const juce::Image& image, float x, float y, float width, float height)
{
    if (image.getWidth() <= 0 || image.getHeight() <= 0)
        return {};
    return juce::AffineTransform::scale(width / static_cast<float>(image.getWidth()),
                                        height / static_cast<float>(image.getHeight()))
        .translated(x, y);
}

void drawImageAt(juce::Graphics& g, const juce::Image& image, float x, float y, float width, float height)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageTransformed(image, placed(image, x, y, width, height));
}

juce::Colour scaledRgb(juce::Colour c, float factor)
{
    return juce::Colour(static_cast<juce::uint8>(static_cast<float>(c.getRed()) * factor),
                        static_cast<juce::uint8>(static_cast<float>(c.getGreen()) * factor),
                        static_cast<juce::uint8>(static_cast<float>(c.getBlue()) * factor), c.getAlpha());
}

struct Ink
{
    juce::Colour maker, product, labels, shadow, footer;
};
} // namespace

BoardTile::BoardTile(BoardProcessor& p, int index, AssetLookup assets) : processor(p), pedal(index)
{
    if (!assets)
        assets = [](const juce::String& name, int& size) { return assetData(name, size); };
    const auto& info = kPedals[static_cast<std::size_t>(juce::jlimit(0, kPedalCount - 1, pedal))];
    const juce::String id(info.id);

    photo = imageOf(assets, id + ".png");
    pimmet_ui::loadRusticArt(artOf(assets, "knob.png"), artOf(assets, "foot.png"),
                             {artOf(assets, "nail_0.png"), artOf(assets, "nail_1.png"), artOf(assets, "nail_2.png"),
                              artOf(assets, "nail_3.png")});
    plate = imageOf(assets, "plate_" + id + ".png");

    knobLook.darkTicks = info.lightPhoto;
    // The controls draw over the face's pictures only where the face shows them.
    knobLook.overArt = rustic();
    foot.overArt = rustic();

    for (int k = 0; k < 3; ++k)
    {
        auto& knob = knobs[static_cast<std::size_t>(k)];
        knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        knob.setRotaryParameters(1.2f * kPi, 2.8f * kPi, true);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        knob.setDoubleClickReturnValue(true, static_cast<double>(info.defaults[static_cast<std::size_t>(k)]));
        knob.setLookAndFeel(&knobLook);
        addAndMakeVisible(knob);
        knobAttachments[static_cast<std::size_t>(k)] =
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.parameters,
                                                                                   knobID(pedal, k), knob);
    }

    foot.setClickingTogglesState(true);
    addAndMakeVisible(foot);
    footAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(processor.parameters, id + "_on", foot);
    foot.onClick = [this] { repaint(); };

    pinned = processor.isPinned(pedal);
    onRaw = processor.parameters.getRawParameterValue(id + "_on");
    engaged = onRaw != nullptr && onRaw->load() > 0.5f;

    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    startTimer(kLampPollMs);
}

BoardTile::~BoardTile()
{
    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);
    stopTimer();
}

bool BoardTile::rustic() const
{
    return photo.isValid() && pimmet_ui::gRustic.loaded();
}

//======================================================================================================================

void BoardTile::resized()
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    scale = std::min(w / 360.0f, h / 640.0f);
    offset = {(w - 360.0f * scale) / 2.0f, (h - 640.0f * scale) / 2.0f};
    const auto square = [this](float x, float y, float side)
    {
        return juce::Rectangle<int>(juce::roundToInt(x * scale + offset.x), juce::roundToInt(y * scale + offset.y),
                                    juce::roundToInt(side * scale), juce::roundToInt(side * scale));
    };
    for (int k = 0; k < 3; ++k)
        knobs[static_cast<std::size_t>(k)].setBounds(square(42.0f + 94.0f * static_cast<float>(k), 166.0f, 88.0f));
    foot.setBounds(square(146.0f, 470.0f, 68.0f));
}

bool BoardTile::onPin(juce::Point<float> p) const
{
    const float left = 40.0f * scale + offset.x, top = 532.0f * scale + offset.y;
    return left <= p.x && p.x < left + 46.0f * scale && top <= p.y && p.y < top + 46.0f * scale;
}

juce::Point<int> BoardTile::inParent(const juce::MouseEvent& e) const
{
    if (auto* parent = getParentComponent())
        return e.getEventRelativeTo(parent).getPosition();
    return e.getEventRelativeTo(const_cast<BoardTile*>(this)).getPosition() + getPosition();
}

void BoardTile::mouseDown(const juce::MouseEvent& e)
{
    downPos = inParent(e);
    dragging = false;
    if (onPin(e.getEventRelativeTo(this).position))
        togglePin();
}

void BoardTile::togglePin()
{
    auto& root = processor.parameters.state;
    juce::String text = root.getProperty("pinned", "00000000").toString();
    while (text.length() < 8)
        text << "0";
    if (pedal >= 0 && pedal < text.length())
        text = text.substring(0, pedal) + (pinned ? "0" : "1") + text.substring(pedal + 1);
    root.setProperty("pinned", text, nullptr);
    pinned = !pinned;
    repaint();
    if (onPinChanged)
        onPinChanged(*this);
}

void BoardTile::mouseDrag(const juce::MouseEvent& e)
{
    if (pinned || inFocus)
        return;
    const auto p = inParent(e);
    if (!dragging)
    {
        const int dx = p.x - downPos.x, dy = p.y - downPos.y;
        const auto distance = static_cast<int>(std::hypot(static_cast<double>(dx), static_cast<double>(dy)));
        if (distance < kDragThreshold)
            return;
        dragging = true;
        setAlpha(0.45f);
        toFront(false);
    }
    if (onDrag)
        onDrag(*this, p);
}

void BoardTile::mouseUp(const juce::MouseEvent& e)
{
    if (dragging)
    {
        const auto p = inParent(e);
        dragging = false;
        setAlpha(1.0f);
        if (onDrop)
            onDrop(*this, p);
        return;
    }
    const auto local = e.getEventRelativeTo(this).position;
    const bool inside = local.x >= 0.0f && local.x < static_cast<float>(getWidth()) && local.y >= 0.0f &&
                        local.y < static_cast<float>(getHeight());
    if (!inside || e.mouseWasDraggedSinceMouseDown() || inFocus || onPin(local))
        return;
    if (onOpen)
        onOpen(*this);
}

void BoardTile::timerCallback()
{
    const bool on = onRaw != nullptr && onRaw->load() > 0.5f;
    if (on != engaged)
    {
        engaged = on;
        repaint();
    }
}

//======================================================================================================================

void BoardTile::paint(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::scale(scale).translated(offset));
    paintFace(g);
}

void BoardTile::drawSpaced(juce::Graphics& g,
                           const juce::String& text,
                           const juce::Font& font,
                           juce::Colour colour,
                           float centreX,
                           float y,
                           float spacing)
{
    g.setFont(font);
    g.setColour(colour);
    std::vector<float> widths;
    float total = 0.0f;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const float w = font.getStringWidthFloat(juce::String::charToString(*p));
        widths.push_back(w);
        total += w + spacing;
    }
    if (widths.empty())
        return;
    total -= spacing;
    const float h = font.getHeight();
    float x = centreX - total / 2.0f;
    std::size_t i = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p, ++i)
    {
        g.drawText(juce::String::charToString(*p), juce::Rectangle<float>(x, y - h, widths[i], h + 4.0f),
                   juce::Justification::centredBottom, false);
        x += widths[i] + spacing;
    }
}

void BoardTile::paintFace(juce::Graphics& g)
{
    using namespace pimmet_ui;
    const auto& info = kPedals[static_cast<std::size_t>(juce::jlimit(0, kPedalCount - 1, pedal))];
    const bool hasPhoto = photo.isValid();
    const bool isRustic = rustic();
    const bool darkInk = hasPhoto && info.lightPhoto;
    const Ink ink = darkInk ? Ink{juce::Colour(0xff322616), juce::Colour(0xff64513a), juce::Colour(0xff322616),
                                  juce::Colour(0x66fff4dc), juce::Colour(0xff64513a)}
                            : Ink{col::cream, col::subInk, col::label, juce::Colour(0x66161006),
                                  juce::Colour(hasPhoto ? 0xffd8cdb6 : 0xff9ab7af)};

    // 1-2. Shadow and enclosure.
    g.setColour(juce::Colour(0x8c000000));
    g.fillRoundedRectangle(6.0f, 36.0f, 348.0f, 600.0f, 28.0f);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff2a2521), 180.0f, 22.0f, juce::Colour(0xff0d0b09), 180.0f, 618.0f, false));
    g.fillRoundedRectangle(8.0f, 22.0f, 344.0f, 596.0f, 26.0f);
    g.setColour(juce::Colour(0xff413a32));
    g.drawRoundedRectangle(8.75f, 22.75f, 342.5f, 594.5f, 26.0f, 1.5f);

    // 3-4. Face.
    const juce::Rectangle<float> face(24.0f, 40.0f, 312.0f, 560.0f);
    if (hasPhoto)
    {
        {
            juce::Graphics::ScopedSaveState clipped(g);
            juce::Path shape;
            shape.addRoundedRectangle(face, 22.0f);
            g.reduceClipRegion(shape);
            const float iw = static_cast<float>(photo.getWidth()), ih = static_cast<float>(photo.getHeight());
            if (iw > 0.0f && ih > 0.0f)
            {
                const float f = std::max(312.0f / iw, 560.0f / ih);
                g.drawImageTransformed(photo, juce::AffineTransform::scale(f).translated(
                                                  24.0f + (312.0f - iw * f) / 2.0f, 40.0f + (560.0f - ih * f) / 2.0f));
            }
            else
            {
                g.drawImageTransformed(photo, {});
            }
            g.setGradientFill(juce::ColourGradient(juce::Colour(0x16ffffff), 180.0f, 40.0f, juce::Colour(0x2e000000),
                                                   180.0f, 600.0f, false));
            g.fillRoundedRectangle(face, 22.0f);
        }
        g.setColour(juce::Colour(0xcc1c130b));
        g.drawRoundedRectangle(face, 22.0f, 1.5f);
        g.setColour(col::brass2.withAlpha(static_cast<juce::uint8>(0x66)));
        g.drawRoundedRectangle(29.0f, 45.0f, 302.0f, 550.0f, 18.0f, 1.0f);
    }
    else
    {
        juce::ColourGradient paint(juce::Colour(info.colours[0]), 180.0f, 40.0f, juce::Colour(info.colours[2]), 180.0f,
                                   600.0f, false);
        paint.addColour(0.5, juce::Colour(info.colours[1]));
        g.setGradientFill(paint);
        g.fillRoundedRectangle(face, 22.0f);
        g.setColour(scaledRgb(juce::Colour(info.colours[2]), 0.625f));
        g.drawRoundedRectangle(face, 22.0f, 1.5f);
        g.setColour(juce::Colour(info.colours[3]).withAlpha(static_cast<juce::uint8>(0x80)));
        g.drawRoundedRectangle(29.0f, 45.0f, 302.0f, 550.0f, 18.0f, 1.0f);
    }

    // 5. Corner fixings.
    if (isRustic)
    {
        const std::array<juce::Point<float>, 4> corners{
            {{24.0f, 40.0f}, {292.0f, 40.0f}, {24.0f, 556.0f}, {292.0f, 556.0f}}};
        for (std::size_t n = 0; n < corners.size(); ++n)
        {
            const juce::Image& nail = gRustic.nails[n].isValid() ? gRustic.nails[n] : gRustic.nails[0];
            if (nail.isValid())
                drawImageAt(g, nail, corners[n].x, corners[n].y, 44.0f, 44.0f);
        }
    }
    else
    {
        g.setColour(col::brass2);
        for (const auto& [x, y] :
             {std::pair{41.0f, 57.0f}, std::pair{309.0f, 57.0f}, std::pair{41.0f, 573.0f}, std::pair{309.0f, 573.0f}})
            g.fillEllipse(x, y, 10.0f, 10.0f);
    }

    // 6. Header.
    const juce::Font maker(19.0f, juce::Font::bold);
    const juce::Font product(12.5f, juce::Font::bold);
    if (hasPhoto)
    {
        drawSpaced(g, "TOLVANE", maker, ink.shadow, 180.8f, 76.8f, 5.0f);
        drawSpaced(g, "QUORREL", product, ink.shadow, 180.8f, 95.8f, 2.5f);
    }
    drawSpaced(g, "TOLVANE", maker, ink.maker, 180.0f, 76.0f, 5.0f);
    drawSpaced(g, "QUORREL", product, ink.product, 180.0f, 95.0f, 2.5f);

    // 7. Lamp.
    if (engaged)
    {
        g.setGradientFill(
            juce::ColourGradient(col::amber1, 180.0f, 122.0f, juce::Colour(0x00ff9d2e), 196.0f, 122.0f, true));
        g.fillEllipse(164.0f, 106.0f, 32.0f, 32.0f);
    }
    g.setGradientFill(juce::ColourGradient(engaged ? col::amber1 : juce::Colour(0xff5a3a12), 178.0f, 120.0f,
                                           engaged ? col::amber2 : juce::Colour(0xff2a1c08), 184.0f, 126.0f, true));
    g.fillEllipse(174.0f, 116.0f, 12.0f, 12.0f);
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(engaged ? 0xcc : 0x33)));
    g.fillEllipse(177.0f, 119.0f, 3.0f, 3.0f);

    // 8. Knob bodies.
    if (isRustic)
        for (const float x : {86.0f, 180.0f, 274.0f})
            drawRusticKnobBody(g, {x, 210.0f});

    // 9. Knob labels.
    const juce::Font labelFont(10.0f, juce::Font::bold);
    const std::array<float, 3> labelX{86.0f, 180.0f, 274.0f};
    for (std::size_t k = 0; k < 3; ++k)
    {
        if (hasPhoto)
            drawSpaced(g, info.labels[k], labelFont, ink.shadow, labelX[k] + 0.8f, 272.8f, 1.5f);
        drawSpaced(g, info.labels[k], labelFont, ink.labels, labelX[k], 272.0f, 1.5f);
    }

    // 10. Foot picture and nameplate picture.
    if (isRustic)
    {
        drawImageAt(g, gRustic.foot, 125.0f, 449.0f, 110.0f, 110.0f);
        if (plate.isValid())
            drawImageAt(g, plate, 50.0f, 275.0f, 260.0f, 166.0f);
    }

    // 11. Drawn nameplate.
    if (!isRustic || !plate.isValid())
    {
        const juce::Rectangle<float> box(68.0f, 300.0f, 224.0f, 116.0f);
        g.setGradientFill(juce::ColourGradient(col::plate1, 68.0f, 300.0f, col::plate2, 68.0f, 416.0f, false));
        g.fillRoundedRectangle(box, 9.0f);
        g.setColour(juce::Colour(0xffc3b590));
        g.drawRoundedRectangle(box, 9.0f, 1.0f);
        g.setColour(col::plateInk);
        g.setFont(juce::Font(juce::Font::getDefaultSerifFontName(), 40.0f, juce::Font::italic));
        g.drawText(info.name, juce::Rectangle<float>(68.0f, 300.0f, 224.0f, 78.0f), juce::Justification::centred,
                   false);
        drawSpaced(g, info.type, juce::Font(10.0f, juce::Font::plain), juce::Colour(0xff6a6252), 180.0f, 388.0f, 4.0f);
        g.setColour(juce::Colour(0xffc3b590));
        g.drawLine(136.0f, 398.0f, 224.0f, 398.0f, 0.8f);
    }

    // 12. Footer.
    drawSpaced(g, "TOLVANE", juce::Font(juce::Font::getDefaultSerifFontName(), 8.5f, juce::Font::plain), ink.footer,
               180.0f, 580.0f, 3.0f);

    // 13. Pin: a padlock outline.
    {
        const juce::Rectangle<float> box(49.0f, 541.0f, 28.0f, 28.0f);
        const float b = 0.55f * box.getHeight();
        g.setColour(pinned ? col::brass1 : juce::Colour(0x59efe6d2));
        const float stroke = pinned ? 4.0f : 3.0f;
        const juce::PathStrokeType strokeType(stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        juce::Path body;
        body.addRoundedRectangle(box.getX(), box.getBottom() - b, box.getWidth(), b, 0.25f * b);
        g.strokePath(body, strokeType);
        juce::Path shackle;
        shackle.addCentredArc(box.getCentreX(), box.getY() + 0.7f * b, 0.28f * box.getWidth(), 0.7f * b, 0.0f,
                              -kPi / 2.0f, kPi / 2.0f, true);
        g.strokePath(shackle, strokeType);
    }
}

} // namespace board
