#include "amp/ui/AmpScreen.h"

#include "framework/light/Light.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vantrel_ui
{

namespace
{
constexpr float kFaderHeight = 172.0f;
/** Room kept between a wide panel and the body's edge. */
constexpr float kBodyMargin = 12.0f;

int even(float v)
{
    return (int)std::nearbyint(v);
}

float slotOf(const juce::String& label)
{
    return std::max(34.0f, bk::spacedWidth(label, bk::sans(10.0f, true), 2.0f));
}

float slotsOf(const juce::StringArray& labels)
{
    float sum = 0.0f;
    for (const auto& label : labels)
        sum += slotOf(label);
    return sum;
}

const juce::StringArray kStandardLabels{"GAIN", "BASS", "MID", "TREBLE", "PRESENCE", "MASTER"};
const juce::StringArray kToneLabels{"BASS", "MID", "TREBLE"};
} // namespace

float AmpScreen::extrasWidth(const juce::StringArray& labels)
{
    const int n = labels.size();
    if (n == 0)
        return 0.0f;
    const float sum = slotsOf(labels);
    if (n == 1)
        return sum;
    const float gap = (180.0f - slotsOf(kToneLabels)) * 0.5f;
    return sum + (float)(n - 1) * gap;
}

std::vector<float> AmpScreen::rowX(const juce::StringArray& labels, float centre, float width)
{
    std::vector<float> xs;
    const int n = labels.size();
    if (n == 0)
        return xs;
    const float gap = (width - slotsOf(labels)) / (float)std::max(1, n - 1);
    float left = centre - width / 2.0f;
    for (const auto& label : labels)
    {
        const float w = slotOf(label);
        xs.push_back(left + w / 2.0f);
        left += w + gap;
    }
    return xs;
}

AmpScreen::AmpScreen(vantrel::VantrelProcessor& p, Accent panelAccent) : processor(p), accent(panelAccent)
{
    setName("ampscreen");
    setInterceptsMouseClicks(true, true);
    resetButton.setName("ampscreen:reset");
    doneButton.setName("ampscreen:done");
    resetButton.onClick = [this] { reset(); };
    doneButton.onClick = [this] { close(); };
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible(resetButton);
    addAndMakeVisible(doneButton);
    addAndMakeVisible(closeButton);
    setVisible(false);
}

AmpScreen::~AmpScreen()
{
    removeFaders();
}

void AmpScreen::removeFaders()
{
    for (auto& fader : standardFaders)
        if (fader != nullptr)
        {
            removeChildComponent(fader.get());
            fader.reset();
        }
    for (auto& fader : extraFaders)
        removeChildComponent(fader.get());
    extraFaders.clear();
    for (size_t j = 0; j < eqFaders.size(); ++j)
    {
        eqAttachments[j].reset();
        if (eqFaders[j] != nullptr)
        {
            removeChildComponent(eqFaders[j].get());
            eqFaders[j].reset();
        }
    }
}

void AmpScreen::place(bk::ToneFader& fader, float centreX, float top)
{
    const float w = std::max(60.0f, slotOf(fader.label) + 8.0f);
    fader.setBounds(even(centreX - w / 2.0f), even(top), even(w), even(kFaderHeight));
}

void AmpScreen::open(int which, const Where& where, const juce::String& name, const juce::String& metaLine)
{
    row = which & 1;
    stacked = where.stacked;
    removeFaders();
    rules.clear();

    specs = processor.knobSpecs(row);
    layout = vantrel::layoutKnobs(specs);
    juce::StringArray extraLabels;
    for (const auto& label : layout.extraLabels)
        extraLabels.add(juce::String::fromUTF8(label.c_str()));
    const int n = extraLabels.size();
    title = row == 0 ? "YOUR AMP" : "SECOND GUITARIST'S AMP";
    meta = metaLine;

    // The extras row: its natural width, narrowed (never below its slots) where the panel would leave the body
    // or, stacked, pass the panel's own row width.
    const float natural = extrasWidth(extraLabels);
    float extrasRow = natural;
    float x = 0, y = 0, w = 0, h = 0, T = 0, E = 0;
    if (!stacked)
    {
        const bool limited = where.bodyRight > where.bodyLeft;
        const float room = where.bodyRight - where.bodyLeft - 2.0f * kBodyMargin;
        if (n > 0 && limited && 548.0f + natural + 48.0f > room)
            extrasRow = std::max(slotsOf(extraLabels), room - 548.0f - 48.0f);
        E = n > 0 ? extrasRow + 48.0f : 0.0f;
        w = 548.0f + E;
        h = 339.5f;
        y = 129.0f;
        x = row == 0 ? where.rightA + 31.0f : where.leftB - 31.0f - w;
        if (limited)
        {
            // Inside the body, moved towards the middle when it would pass an edge.
            x = std::min(x, where.bodyRight - kBodyMargin - w);
            x = std::max(x, where.bodyLeft + kBodyMargin);
        }
    }
    else
    {
        if (n > 1 && natural > 300.0f)
            extrasRow = std::max(slotsOf(extraLabels), 300.0f);
        x = 26.0f;
        y = 70.0f;
        w = 328.0f;
        T = n > 0 ? 473.0f : 287.5f;
        h = T + 253.5f;
    }
    panel = {x, y, w, h};
    controlsLabelAt =
        stacked ? juce::Point<float>(x + 164.0f, y + 106.0f) : juce::Point<float>((328.0f + E) / 2.0f + x, y + 106.0f);
    eqLabelAt = stacked ? juce::Point<float>(x + 164.0f, y + T + 20.0f)
                        : juce::Point<float>(x + 328.0f + E + 110.0f, y + 106.0f);
    const float toneTop = stacked ? y + T + 26.0f : y + 112.0f;
    const float toneCentre = stacked ? x + 164.0f : x + 328.0f + E + 110.0f;
    const float buttonsTop = stacked ? y + T + 211.5f : y + 297.5f;

    // Caption: on one line, or split where the two halves come closest in width.
    captionTop = name.toUpperCase();
    captionBottom = {};
    const auto captionFont = bk::sans(8.0f, true);
    if (bk::spacedWidth(captionTop, captionFont, 1.6f) > w - 28.0f)
    {
        int best = -1;
        float bestDifference = 0.0f;
        juce::String bestLeft, bestRight;
        for (int i = 1; i < captionTop.length(); ++i)
        {
            const auto before = captionTop[i - 1];
            if (before != ' ' && before != '-' && before != '_')
                continue;
            const auto left = captionTop.substring(0, i).trim(), right = captionTop.substring(i).trim();
            const float difference =
                std::abs(bk::spacedWidth(left, captionFont, 1.6f) - bk::spacedWidth(right, captionFont, 1.6f));
            if (best < 0 || difference < bestDifference)
            {
                best = i;
                bestDifference = difference;
                bestLeft = left;
                bestRight = right;
            }
        }
        if (best >= 0)
        {
            captionTop = bestLeft;
            captionBottom = bestRight;
        }
    }

    rules.push_back({x + w / 2.0f - 120.0f, y + 45.0f, 240.0f, 1.0f});

    const auto standardXs = rowX(kStandardLabels, x + 164.0f, 300.0f);
    for (int i = 0; i < 6; ++i)
    {
        auto fader = std::make_unique<bk::ToneFader>(kStandardLabels[i]);
        addAndMakeVisible(*fader);
        const int index = layout.panel[(size_t)i];
        if (index < 0)
        {
            fader->empty = true;
            fader->setRange(-12.0, 12.0);
            fader->setValue(0.0, juce::dontSendNotification);
            fader->setEnabled(false);
            fader->setName("ampscreen:empty:" + kStandardLabels[i]);
        }
        else
            wireKnob(*fader, index);
        place(*fader, standardXs[(size_t)i], y + 112.0f);
        standardFaders[(size_t)i] = std::move(fader);
    }

    const auto addExtras = [&](const std::vector<float>& xs, float top)
    {
        for (int e = 0; e < n; ++e)
        {
            auto fader = std::make_unique<bk::ToneFader>(extraLabels[e]);
            addAndMakeVisible(*fader);
            wireKnob(*fader, layout.extra[(size_t)e]);
            place(*fader, xs[(size_t)e], top);
            extraFaders.push_back(std::move(fader));
        }
    };
    if (!stacked)
    {
        if (n > 0)
        {
            rules.push_back({x + 328.0f, y + 113.0f, 1.0f, 164.5f});
            addExtras(rowX(extraLabels, x + 328.0f + E / 2.0f, extrasRow), y + 112.0f);
        }
        rules.push_back({x + 328.0f + E, y + 95.0f, 1.0f, 182.5f});
    }
    else
    {
        if (n > 0)
        {
            rules.push_back({x + 164.0f - 120.0f, y + 287.5f, 240.0f, 1.0f});
            addExtras(rowX(extraLabels, x + 164.0f, extrasRow), y + 297.5f);
        }
        rules.push_back({x + 164.0f - 120.0f, y + T, 240.0f, 1.0f});
    }

    const auto toneXs = rowX(kToneLabels, toneCentre, 180.0f);
    for (int j = 0; j < 3; ++j)
    {
        auto fader = std::make_unique<bk::ToneFader>(kToneLabels[j]);
        addAndMakeVisible(*fader);
        const char* id = kTones[row][j];
        fader->setName(juce::String("ampscreen:eq:") + id);
        if (processor.parameterTree().getParameter(id) != nullptr)
            eqAttachments[(size_t)j] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
                processor.parameterTree(), id, *fader);
        auto* raw = fader.get();
        fader->onDoubleClick = [this](bk::ToneFader& f)
        {
            if (onTypeIn)
                onTypeIn(f, [](const juce::String& text, bool& ok)
                         { return std::clamp(bk::typedNumber(text, ok), -12.0, 12.0); });
        };
        fader->onValueChange = [this, raw]
        {
            raw->repaint();
            if (onChange)
                onChange();
        };
        place(*fader, toneXs[(size_t)j], toneTop);
        eqFaders[(size_t)j] = std::move(fader);
    }

    resetButton.setBounds(even(x + 14.0f), even(buttonsTop), 84, 22);
    doneButton.setBounds(even(x + w - 14.0f - 84.0f), even(buttonsTop), 84, 22);
    closeButton.setBounds(even(x + w - 22.0f - 17.0f), even(y + 22.0f - 17.0f), 34, 34);
    resetButton.toFront(false);
    doneButton.toFront(false);
    closeButton.toFront(false);
    setVisible(true);
    toFront(false);
    repaint();
}

void AmpScreen::wireKnob(bk::ToneFader& fader, int i)
{
    if (i < 0 || i >= (int)specs.size())
        return;
    const auto& spec = specs[(size_t)i];
    fader.plainNumber = true;
    fader.empty = false;
    fader.setEnabled(true);
    const float lo = std::min(spec.min, spec.max), hi = std::max(spec.min, spec.max);
    fader.setRange(lo, hi > lo ? hi : lo + 1.0e-3, 0.0);
    fader.setName("ampscreen:knob:" + juce::String(i));
    const auto& values = processor.rigKnobValues()[(size_t)row];
    fader.setValue(values.size() > (size_t)i ? values[(size_t)i] : spec.defaultValue, juce::dontSendNotification);
    auto* raw = &fader;
    fader.onValueChange = [this, raw, i]
    {
        if (syncing)
            return;
        processor.setKnob(row, i, (float)raw->getValue());
        raw->repaint();
        if (onChange)
            onChange();
    };
    fader.onDoubleClick = [this, lo, hi](bk::ToneFader& f)
    {
        if (onTypeIn)
            onTypeIn(f, [lo, hi](const juce::String& text, bool& ok)
                     { return std::clamp(bk::typedNumber(text, ok), (double)lo, (double)hi); });
    };
}

bk::ToneFader* AmpScreen::faderFor(int i) const
{
    for (int s = 0; s < 6; ++s)
        if (layout.panel[(size_t)s] == i && standardFaders[(size_t)s] != nullptr)
            return standardFaders[(size_t)s].get();
    for (size_t e = 0; e < layout.extra.size() && e < extraFaders.size(); ++e)
        if (layout.extra[e] == i)
            return extraFaders[e].get();
    return nullptr;
}

void AmpScreen::syncFromProcessor()
{
    if (!isVisible())
        return;
    const bool was = syncing;
    syncing = true;
    const auto values = row == 0 || row == 1 ? processor.rigKnobValues()[(size_t)row] : std::vector<float>{};
    for (int i = 0; i < (int)specs.size(); ++i)
        if (auto* fader = faderFor(i);
            fader != nullptr && i < (int)values.size() && fader->getValue() != values[(size_t)i])
            fader->setValue(values[(size_t)i], juce::dontSendNotification);
    syncing = was;
    repaint();
}

void AmpScreen::reset()
{
    const auto current = processor.knobSpecs(row);
    const auto values = vantrel::knobValuesFrom(current, {});
    for (int i = 0; i < (int)values.size(); ++i)
        processor.setKnob(row, i, values[(size_t)i]);
    for (const char* id : kTones[row])
        if (auto* p = processor.parameterTree().getParameter(id))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost(p->getDefaultValue());
            p->endChangeGesture();
        }
    syncFromProcessor();
    if (onChange)
        onChange();
}

void AmpScreen::close()
{
    if (!isVisible())
        return;
    setVisible(false);
    if (onClose)
        onClose();
}

void AmpScreen::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (p.x >= panel.getX() && p.x < panel.getRight() && p.y >= panel.getY() && p.y < panel.getBottom())
        return;
    close();
}

void AmpScreen::paint(juce::Graphics& g)
{
    const auto [x, y, w, h] = std::tuple{panel.getX(), panel.getY(), panel.getWidth(), panel.getHeight()};
    const float cx = x + w / 2.0f;
    g.fillAll(juce::Colour(0xb0060504));
    g.setColour(juce::Colour(0x90000000));
    g.fillRoundedRectangle(x - 2.0f, y + 3.0f, std::max(0.0f, w + 4.0f), std::max(0.0f, h + 4.0f), 16.0f);
    g.setColour(juce::Colour(0xff040605));
    g.fillRoundedRectangle(panel, 14.0f);
    bk::drawStage(g, panel, 14.0f);
    tolvane::light::drawSpaced(g, title, bk::serif(15.0f, false), bk::ink::title, cx, y + 33.0f, 3.0f);
    g.setColour(kRule);
    for (const auto& r : rules)
        g.fillRect(r);
    const auto captionFont = bk::sans(8.0f, true);
    const bool twoLines = captionBottom.isNotEmpty();
    if (twoLines)
    {
        tolvane::light::drawSpaced(g, captionTop, captionFont, bk::ink::caption, cx, y + 62.5f, 1.6f);
        tolvane::light::drawSpaced(g, captionBottom, captionFont, bk::ink::caption, cx, y + 73.5f, 1.6f);
    }
    else
        tolvane::light::drawSpaced(g, captionTop, captionFont, bk::ink::caption, cx, y + 68.0f, 1.6f);
    bk::plainSpaced(g, meta, bk::sans(9.5f, false), bk::ink::meta, cx, twoLines ? y + 89.5f : y + 84.0f, 0.5f);
    tolvane::light::drawSpaced(g, "CONTROLS", captionFont, bk::ink::caption, controlsLabelAt.x, controlsLabelAt.y,
                               1.6f);
    tolvane::light::drawSpaced(g, "VANTREL EQ", captionFont, bk::ink::caption, eqLabelAt.x, eqLabelAt.y, 1.6f);
}

} // namespace vantrel_ui
