#include "board/BoardMicGuard.h"
#include "framework/fonts/Fonts.h"

#include <atomic>

namespace board
{

namespace
{
/** `font` with `pixels` of extra space between letters. */
juce::Font kerned(juce::Font font, float pixels)
{
    return font.withExtraKerningFactor(font.getHeight() > 0.0f ? pixels / font.getHeight() : 0.0f);
}

bool inside(juce::Rectangle<float> r, juce::Point<float> p)
{
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}

} // namespace

juce::Rectangle<float> MicNotice::mainButton() const
{
    const float s = scale, W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    return {(W - 230.0f * s) / 2.0f, H - 46.0f * s, 230.0f * s, 32.0f * s};
}

juce::Rectangle<float> MicNotice::closeButton() const
{
    const float s = scale, W = static_cast<float>(getWidth());
    return {W - 34.0f * s, 8.0f * s, 26.0f * s, 26.0f * s};
}

int MicNotice::zoneAt(juce::Point<float> p) const
{
    if (inside(mainButton(), p))
        return 1;
    if (inside(closeButton(), p))
        return 2;
    return 0;
}

bool MicNotice::hitTest(int x, int y)
{
    return zoneAt({static_cast<float>(x), static_cast<float>(y)}) != 0;
}

void MicNotice::mouseMove(const juce::MouseEvent& event)
{
    const int zone = zoneAt(event.position);
    if (zone != hover)
    {
        hover = zone;
        repaint();
    }
}

void MicNotice::mouseExit(const juce::MouseEvent&)
{
    if (hover != 0)
    {
        hover = 0;
        repaint();
    }
}

void MicNotice::mouseUp(const juce::MouseEvent& event)
{
    const int zone = zoneAt(event.position);
    if (zone == 1 && onUseAnyway)
        onUseAnyway();
    else if (zone == 2 && onClose)
        onClose();
}

void MicNotice::paint(juce::Graphics& g)
{
    const float s = scale, W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const juce::Rectangle<float> r(1.0f, 1.0f, std::max(W - 2.0f, 0.0f), std::max(H - 2.0f, 0.0f));
    g.setColour(notice::bg);
    g.fillRoundedRectangle(r, 10.0f * s);
    g.setColour(notice::warnRed);
    g.drawRoundedRectangle(r, 10.0f * s, 2.0f * s);

    g.setColour(notice::warnText);
    g.setFont(kerned(tolvane::fonts::serif(13.0f * s, juce::Font::bold), 3.5f * s));
    g.drawText("WARNING", juce::Rectangle<float>(22.0f * s, 14.0f * s, W - 44.0f * s, 18.0f * s),
               juce::Justification::centred, false);
    g.setColour(notice::cream);
    g.setFont(kerned(tolvane::fonts::serif(16.0f * s), 3.0f * s));
    g.drawText("BUILT-IN MIC OFF", juce::Rectangle<float>(22.0f * s, 34.0f * s, W - 44.0f * s, 22.0f * s),
               juce::Justification::centred, false);

    juce::AttributedString body;
    body.append(message, tolvane::fonts::serif(14.0f * s), notice::dimCream);
    body.setJustification(juce::Justification::centredTop);
    body.setWordWrap(juce::AttributedString::byWord);
    body.setLineSpacing(0.0f);
    juce::TextLayout layout;
    const float width = std::max(W - 44.0f * s, 1.0f);
    layout.createLayout(body, width);
    layout.draw(g, {22.0f * s, 62.0f * s, width, layout.getHeight()});

    const auto B = mainButton();
    if (hover == 1)
    {
        g.setColour(notice::brassMid.withAlpha(static_cast<juce::uint8>(0x24)));
        g.fillRoundedRectangle(B, 16.0f * s);
    }
    g.setColour(hover == 1 ? notice::brassMid : notice::brassMid.withAlpha(static_cast<juce::uint8>(229)));
    g.drawRoundedRectangle(B, 16.0f * s, s);
    g.setColour(notice::brassHi);
    g.setFont(kerned(tolvane::fonts::serif(13.0f * s), 2.5f * s));
    g.drawText("USE THE MIC ANYWAY", B, juce::Justification::centred, false);

    juce::Path cross;
    cross.startNewSubPath(W - 27.0f * s, 15.0f * s);
    cross.lineTo(W - 15.0f * s, 27.0f * s);
    cross.startNewSubPath(W - 15.0f * s, 15.0f * s);
    cross.lineTo(W - 27.0f * s, 27.0f * s);
    g.setColour(hover == 2 ? notice::warnText : notice::warnRed);
    g.strokePath(cross, juce::PathStrokeType(2.2f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//======================================================================================================================

juce::String micguard::message(bool fuzz, bool amp)
{
    const juce::String names = fuzz && amp ? "Harnet and Vantrel" : fuzz ? "Harnet" : amp ? "Vantrel" : "";
    if (names.isEmpty())
        return {};
    if (names.contains(" and "))
        return names + " are high-gain pedals and can feed back loudly through the built-in mic, on speakers or "
                       "headphones. Plug in an interface to play your guitar or synth through them.";
    return names + " is a high-gain pedal and can feed back loudly through the built-in mic, on speakers or "
                   "headphones. Plug in an interface to play your guitar or synth through it.";
}

bool micguard::fuzzOn(BoardProcessor& processor)
{
    const auto* raw = processor.parameters.getRawParameterValue(juce::String(kPedals[1].id) + "_on");
    return raw != nullptr && raw->load() > 0.5f;
}

bool micguard::ampOn(BoardProcessor& processor)
{
    const auto* raw = processor.amp->parameterTree().getRawParameterValue("engaged");
    return raw != nullptr && raw->load() > 0.5f && processor.amp->slotHasModel(vantrel::AmpA);
}

micguard::InputInUse micguard::inputInUse(juce::AudioDeviceManager* devices)
{
    InputInUse in;
    if (devices == nullptr)
        return in;
    in.haveWrapper = true;
    const auto setup = devices->getAudioDeviceSetup();
    if (setup.useDefaultInputChannels || !setup.inputChannels.isZero())
        in.inputName = setup.inputDeviceName;
    const auto& types = devices->getAvailableDeviceTypes();
    const auto current = devices->getCurrentAudioDeviceType();
    for (auto* type : types)
        if (type != nullptr && type->getTypeName() == current)
            in.typeName = type->getTypeName();
    if (in.typeName.isEmpty() && !types.isEmpty() && types.getFirst() != nullptr)
        in.typeName = types.getFirst()->getTypeName();
    return in;
}

void micguard::deviceCheck(BoardProcessor& processor, const InputInUse& input, int fake, const Classifier& classify)
{
    if (fake == 1)
    {
        processor.micBlock.store(true);
        return;
    }
    if (fake != 0 && input.haveWrapper && input.inputName.isNotEmpty() && classify)
    {
        const bool builtIn = classify(input.typeName, input.inputName) == tolvane::InputDeviceKind::builtIn;
        if (builtIn != processor.micBlock.load())
        {
            processor.micBlock.store(builtIn);
            if (!builtIn)
                processor.micBlockOverride.store(false);
        }
        return;
    }
    if (processor.micBlock.load())
    {
        processor.micBlock.store(false);
        processor.micBlockOverride.store(false);
    }
}

} // namespace board
