#include "amp/tone3000/panel/T3KPanel.h"

#include "amp/ui/widgets/Clickable.h"
#include "amp/ui/widgets/Tone3000Art.h"

#include <algorithm>

namespace vantrel_ui
{

namespace
{
const juce::Colour kErrorInk{0xffd98a7a};
} // namespace

T3KPanel::T3KPanel(vantrel::VantrelProcessor& p, Accent colours) : processor(p), accent(colours)
{
    wordmark = t3k::drawable(t3k::Art::wordmark);
    mark = t3k::drawable(t3k::Art::mark);

    list.setModel(this);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addChildComponent(list);

    for (auto* button : {&secondButton, &doneButton})
    {
        button->accent = accent;
        pointable(*button, true);
        addAndMakeVisible(*button);
    }
    // Both actions go through the owner's callbacks at the time of the click (the owner may set them late).
    secondButton.onClick = [this]
    {
        if (onLeave)
            onLeave();
    };
    doneButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    setOpaque(false);
}

T3KPanel::~T3KPanel()
{
    list.setModel(nullptr);
}

void T3KPanel::show(View v)
{
    view = v;
    message.clear();
    note.clear();
    resized();
    list.updateContent();
    repaint();
}

void T3KPanel::openTone(int, View) {}

bool T3KPanel::signedIn() const
{
    return false;
}

void T3KPanel::backfillPictures() {}

int T3KPanel::getNumRows()
{
    return 0;
}

void T3KPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int footerTop = std::max(h - 36, 0);
    list.setBounds(6, 0, std::max(w - 12, 0), footerTop);
    // NOT NOW and DONE share the footer's two halves, at the tray's button size.
    const int half = w / 2;
    const auto place = [&](TrayButton& b, int x, int width)
    {
        const int bw = std::clamp(width - 20, 0, 120);
        b.setBounds(x + (width - bw) / 2, footerTop + 4, bw, 22);
    };
    place(secondButton, 0, half);
    place(doneButton, half, w - half);
}

void T3KPanel::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto footerTop = std::max((float)getHeight() - 36.0f, 0.0f);
    const auto body = juce::Rectangle<float>(20.0f, 0.0f, std::max(w - 40.0f, 0.0f), footerTop);
    auto y = std::max(body.getCentreY() - 60.0f, 8.0f);

    if (mark != nullptr)
    {
        mark->drawWithin(g, {w / 2.0f - 28.0f, y, 56.0f, 19.0f}, juce::RectanglePlacement::centred, 0.9f);
        y += 30.0f;
    }

    g.setColour(col::bone);
    g.setFont(juce::Font("Georgia", 15.0f, juce::Font::plain));
    g.drawFittedText(ampMode ? "Captures from TONE3000" : "Cabinets from TONE3000",
                     body.withY(y).withHeight(20.0f).toNearestInt(), juce::Justification::centred, 1);
    y += 24.0f;

    g.setColour(col::faint.brighter(0.35f));
    g.setFont(juce::Font("Georgia", 12.0f, juce::Font::italic));
    g.drawFittedText("Signing in to TONE3000 is not available yet. Your own captures and cabinets are on the "
                     "library side.",
                     body.withY(y).withHeight(34.0f).toNearestInt(), juce::Justification::centred, 2);
    y += 42.0f;

    const bool error = message.isNotEmpty();
    const auto text = error ? message : note;
    if (text.isNotEmpty())
    {
        g.setColour(error ? kErrorInk : accent.light);
        g.setFont(bk::sans(9.5f, false));
        g.drawFittedText(text, body.withY(y).withHeight(26.0f).toNearestInt(), juce::Justification::centred, 2);
    }
}

} // namespace vantrel_ui
