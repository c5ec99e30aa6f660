#include "board/BoardFocus.h"

#include "board/TilePalette.h"

#include <algorithm>
#include <cmath>

namespace board
{
namespace
{
int nearest(float v)
{
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

BoardFocus::BoardFocus(BoardProcessor& boardProcessor) : processor(boardProcessor)
{
    setWantsKeyboardFocus(true);
}

BoardFocus::~BoardFocus()
{
    ampFace.reset();
    tile.reset();
}

void BoardFocus::showEngine(int pedal)
{
    ampFace.reset();
    tile.reset();
    tile = std::make_unique<BoardTile>(processor, pedal);
    tile->inFocus = true;
    tile->setMouseCursor(juce::MouseCursor::NormalCursor);
    juce::Component::SafePointer<BoardFocus> weak(this);
    tile->onPinChanged = [weak](BoardTile& t)
    {
        if (weak != nullptr && weak->onPinChanged)
            weak->onPinChanged(t.pedal);
    };
    tile->setVisible(true);
    addAndMakeVisible(*tile);
    resized();
    repaint();
}

void BoardFocus::showAmp(std::unique_ptr<juce::Component> face)
{
    tile.reset();
    ampFace = std::move(face);
    if (ampFace != nullptr)
    {
        ampFace->setVisible(true);
        addAndMakeVisible(*ampFace);
    }
    resized();
    repaint();
}

void BoardFocus::resized()
{
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const float u = H / 700.0f;
    if (ampFace != nullptr)
    {
        const float h = 14.0f * u + 40.0f * u + 6.0f * u, m = 8.0f * u;
        const float aw = std::max(W - 2.0f * m, 0.0f), ah = std::max(H - h, 0.0f);
        const float fw = std::min(ah * 1280.0f / 760.0f, aw), fh = 760.0f * fw / 1280.0f;
        ampFace->setBounds(nearest(m + (aw - fw) / 2.0f), nearest(h + (ah - fh) / 2.0f), nearest(fw), nearest(fh));
    }
    else if (tile != nullptr)
    {
        const float tw = 360.0f * H / 640.0f;
        tile->setBounds(nearest((W - tw) / 2.0f), 0, nearest(tw), getHeight());
    }
}

juce::Rectangle<float> BoardFocus::labelBox() const
{
    const float u = static_cast<float>(getHeight()) / 700.0f;
    return {14.0f * u, 14.0f * u, 112.0f * u, 40.0f * u};
}

float BoardFocus::labelHeight() const
{
    return 12.0f * static_cast<float>(getHeight()) / 700.0f;
}

void BoardFocus::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xD10A0704));
    const float u = static_cast<float>(getHeight()) / 700.0f;
    g.setFont(juce::Font(labelHeight(), juce::Font::plain));
    const juce::String text = juce::String::fromUTF8("\xe2\x9d\xae  B O A R D");
    const auto box = labelBox();
    g.setColour(juce::Colour(0xCC000000));
    g.drawText(text, box.translated(0.0f, u), juce::Justification::centredLeft, false);
    g.setColour(pimmet_ui::col::cream);
    g.drawText(text, box, juce::Justification::centredLeft, false);
}

bool BoardFocus::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() &&
        !mods.isAltDown() && !mods.isCommandDown())
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

void BoardFocus::mouseUp(const juce::MouseEvent& event)
{
    if (!event.mouseWasDraggedSinceMouseDown() && onClose)
        onClose();
}

void BoardFocus::visibilityChanged()
{
    if (isVisible())
    {
        toFront(true);
        if (isShowing())
            grabKeyboardFocus();
        return;
    }
    tile.reset();
    ampFace.reset();
}

} // namespace board
