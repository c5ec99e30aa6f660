#pragma once

// The small clickable pieces of the amp face and its panels (foot switch, power dot, pill button, split chip,
// panel close cross, gate chip) and two drawings the panels share (lamp, stage). Each marks itself clickable
// and follows its enablement with the cursor. Message thread.

#include "amp/looks/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantrel_ui
{

/** A foot switch the owner paints through `painter`; its hit area is a circle when `hitRadius` or `round`
    is set. Drawn at 0.38 opacity while disabled. */
class FootSwitch final : public juce::Button
{
public:
    FootSwitch();

    bool round = false;
    std::function<void(juce::Graphics&, bool down)> painter;
    float hitRadius = 0.0f;

    bool hitTest(int x, int y) override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void enablementChanged() override;
};

/** The small power lamp button; toggles on click. */
class PowerDot final : public juce::Button
{
public:
    PowerDot();

    Accent accent = vantrel_ui::accent();

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void enablementChanged() override;
};

/** A rounded text button ("RESET", "DONE", "PRESETS ▾" ...); looks the same enabled or not. */
class PillButton final : public juce::Button
{
public:
    explicit PillButton(juce::String text);

    juce::String label;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void enablementChanged() override;

    /** How `text` is set on a pill of W x H (the outline's size): by the face's fitting rule, in the room between
        the rounded ends. */
    static bk::LineFit fitLabel(const juce::String& text, float W, float H);
};

/** The "SPLIT" toggle chip: a dark-coat chip in the accent, or a plain pill (the board's look) with
    `plainPill`. Drawn at 0.35 opacity while disabled. */
class SplitChip final : public juce::Button
{
public:
    SplitChip();

    Accent accent = brassAccent();
    bool plainPill = false;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void enablementChanged() override;
};

/** The close cross in a panel's corner. */
class PanelCloseX final : public juce::Button
{
public:
    PanelCloseX();

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void enablementChanged() override;
};

/** OFF | SOFT | TIGHT, bound to the gate parameter (plain values 0, 1, 2). A click selects the segment under
    the mouse while `live`; when not live the chip is dimmed and shows no selection. */
class GateChip final : public juce::Component
{
public:
    explicit GateChip(juce::RangedAudioParameter& gate);

    juce::ParameterAttachment attachment;
    int mode = 1;
    bool live = true;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

private:
    void show(float plainValue);
};

namespace bk
{
/** A small round lamp of radius 5 centred on `centre`, with a soft glow when on. */
void drawLamp(juce::Graphics& g, juce::Point<float> centre, bool on);

/** The dark rounded stage panels draw their content on: soft shadow, body, top shade, bottom light, rim. */
void drawStage(juce::Graphics& g, juce::Rectangle<float> r, float corner);
} // namespace bk

} // namespace vantrel_ui
