// The acknowledgements viewer: loading the notices, wrapping them to whole columns and drawing the visible lines.
#include "board/Acknowledgements.h"
#include "board/BoardData.h"

#include <algorithm>
#include <cmath>

namespace board
{

namespace
{

/** The notices as monospaced lines, wrapped by the viewer; paints only the lines touching its clip. */
class NoticeLines : public juce::Component
{
public:
    ~NoticeLines() override = default;

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xFF1A1714));
        g.setColour(juce::Colour(0xFFEFE6D2));
        g.setFont(font);
        const auto clip = g.getClipBounds();
        const auto range =
            Acknowledgements::visibleLines(clip.getY(), clip.getHeight(), lineHeight, displayLines.size());
        const int ascent = static_cast<int>(font.getAscent());
        for (int i = range.getStart(); i <= range.getEnd(); ++i)
            g.drawSingleLineText(displayLines[i], 6, lineHeight * i + ascent + 6);
    }

    juce::Font font{juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain};
    juce::StringArray sourceLines;
    juce::StringArray displayLines;
    float charWidth = 7.0f;
    int lineHeight = 15;
    int wrapColumns = -1;
};

/** The panel's margins: an eighth of the width and a tenth of the height, 24 pixels at least. */
struct PanelBox
{
    explicit PanelBox(const juce::Component& c)
        : mx(std::max(c.getWidth() / 8, 24)), my(std::max(c.getHeight() / 10, 24)),
          pw(std::max(c.getWidth() - 2 * mx, 0)), ph(std::max(c.getHeight() - 2 * my, 0))
    {
    }
    int mx, my, pw, ph;
};

} // namespace

Acknowledgements::Acknowledgements()
{
    setWantsKeyboardFocus(true);
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(8);
    done.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    done.setColour(juce::TextButton::textColourOffId, juce::Colour(0xFF8D8577));
    done.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    juce::Component::SafePointer<Acknowledgements> weak(this);
    done.onClick = [weak]
    {
        if (weak != nullptr && weak->onClose)
            weak->onClose();
    };
    addAndMakeVisible(viewport);
    addAndMakeVisible(done);
}

Acknowledgements::~Acknowledgements()
{
    viewport.setViewedComponent(nullptr, false);
}

juce::Rectangle<int> Acknowledgements::panel() const
{
    const PanelBox b(*this);
    return {b.mx, b.my, b.pw, b.ph};
}

juce::StringArray Acknowledgements::wrap(const juce::StringArray& source, int cols)
{
    juce::StringArray out;
    for (const auto& line : source)
    {
        if (line.length() <= cols)
        {
            out.add(line);
            continue;
        }
        juce::String rest = line;
        while (rest.length() > cols)
        {
            const auto head = rest.substring(0, cols + 1);
            int cut = head.lastIndexOfChar(' ');
            if (cut <= 0)
                cut = cols;
            out.add(rest.substring(0, cut).trimEnd());
            rest = rest.substring(cut).trimStart();
        }
        out.add(rest);
    }
    return out;
}

juce::Range<int> Acknowledgements::visibleLines(int clipTop, int clipHeight, int lineHeight, int lineCount)
{
    const int step = std::max(lineHeight, 1);
    const int first = std::max((clipTop - 6) / step, 0);
    const int last = std::min((clipTop + clipHeight - 6) / step + 1, lineCount - 1);
    return {first, last};
}

juce::StringArray Acknowledgements::displayLines() const
{
    return lines != nullptr ? static_cast<NoticeLines*>(lines.get())->displayLines : juce::StringArray();
}

int Acknowledgements::wrapColumns() const
{
    return lines != nullptr ? static_cast<NoticeLines*>(lines.get())->wrapColumns : -1;
}

void Acknowledgements::resized()
{
    const PanelBox b(*this);
    const int hh = std::min(b.ph, 44);
    const int bw = std::min(b.pw, 80);
    done.setBounds(b.mx + b.pw - bw + 8, b.my + 8, std::max(bw - 16, 0), std::max(hh - 16, 0));
    viewport.setBounds(b.mx + 18, b.my + hh, std::max(b.pw, 36) - 36, std::max(b.ph - hh, 16) - 16);
    if (lines == nullptr)
        return;
    auto& text = *static_cast<NoticeLines*>(lines.get());
    // Sizing the text can show or hide the scroll bar and so change the width it has: a second pass wraps for that.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int vw = viewport.getMaximumVisibleWidth();
        const int cols = std::max(static_cast<int>(std::floor(static_cast<float>(vw - 12) / text.charWidth)), 20);
        if (cols != text.wrapColumns)
        {
            text.wrapColumns = cols;
            text.displayLines = wrap(text.sourceLines, cols);
        }
        text.setSize(vw, text.lineHeight * text.displayLines.size() + 12);
        if (viewport.getMaximumVisibleWidth() == vw)
            break;
    }
}

void Acknowledgements::visibilityChanged()
{
    if (!isVisible() || loaded)
        return;
    loaded = true;
    ++loads;
    juce::String body;
    if (BoardData::ACKNOWLEDGEMENTS_txt != nullptr && BoardData::ACKNOWLEDGEMENTS_txtSize > 0 &&
        BoardData::ACKNOWLEDGEMENTS_txt[0] != 0)
        body = juce::String::fromUTF8(BoardData::ACKNOWLEDGEMENTS_txt, BoardData::ACKNOWLEDGEMENTS_txtSize);
    auto text = std::make_unique<NoticeLines>();
    text->sourceLines.addLines(body);
    text->charWidth = std::max(text->font.getStringWidthFloat("MMMMMMMMMM") / 10.0f, 1.0f);
    text->lineHeight = static_cast<int>(std::ceil(text->font.getHeight() * 1.35f));
    text->setOpaque(true);
    viewport.setViewedComponent(text.get(), false);
    lines = std::move(text);
    resized();
    viewport.setViewPosition(0, 0);
}

void Acknowledgements::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xD8000000));
    const PanelBox b(*this);
    const auto box = juce::Rectangle<int>(b.mx, b.my, b.pw, b.ph).toFloat();
    g.setColour(juce::Colour(0xFF1A1714));
    g.fillRoundedRectangle(box, 14.0f);
    g.setColour(juce::Colour(0xFF3A332B));
    g.drawRoundedRectangle(box, 14.0f, 1.0f);
    g.setColour(juce::Colour(0xFFEFE6D2));
    g.setFont(juce::Font(12.0f, juce::Font::plain).withExtraKerningFactor(1.0f / 6.0f));
    g.drawText("ACKNOWLEDGEMENTS", juce::Rectangle<int>(b.mx + 18, b.my, std::max(b.pw - 36, 0), 44),
               juce::Justification::centredLeft, true);
}

void Acknowledgements::mouseUp(const juce::MouseEvent&)
{
    if (onClose)
        onClose();
}

bool Acknowledgements::keyPressed(const juce::KeyPress& key)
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

} // namespace board
