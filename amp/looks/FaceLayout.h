#pragma once

// The amp face's geometry: every position, size, font size and letter spacing of the wide (1280 x 760) and
// the narrow (390 x 844) design canvas, and the rule that fits a canvas into a window. Fields are in body
// coordinates (origin at `bodyOrigin`) unless marked canvas. Plain values; any thread.

#include "amp/looks/Nameplate.h"
#include "amp/looks/ToneFader.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace vantrel_ui::layouts
{

using Pt = juce::Point<float>;
using Rect = juce::Rectangle<float>;

struct FaceLayout
{
    Pt canvasSize;
    Pt bodyOrigin;
    Pt bodySize;
    float bodyCorner = 0;
    Pt readoutAnchor;
    float titleX = 0;
    float titleBaseline = 0;
    float subtitleBaseline = 0;
    Pt motifCentre;
    float motifScale = 0;
    Rect ampPlateA, cabPlateA, ampPlateB, cabPlateB;
    Rect gateChip;
    Rect doorButton;
    Pt youCaption;
    Pt bypassFoot, secondFoot;
    Pt bypassLamp, secondLamp;
    float bypassLabelBaseline = 0;
    float secondLabelBaseline = 0;
    std::array<Pt, 4> screws{};
    Pt makerAnchor;
    Pt skinTextAnchor;
    Rect moreLink;
    Rect trayArea;
    Rect presetMenuAnchor; ///< canvas
    Rect prevPreset;       ///< canvas
    Rect presetBox;        ///< canvas
    Rect nextPreset;       ///< canvas
    Rect presetsPill;      ///< canvas; the pill is hidden when empty
    Rect presetPanel;      ///< canvas
    bool rotateWood = false;
    bool wide = false;
    std::array<Rect, 2> stages{};
    std::int32_t stageCount = 0;
    Rect extraStage;
    Pt fieldCentre;
    float spreadReach = 0;
    float fieldScale = 0;
    float playerLabelBaseline = 0;
    std::array<Rect, 6> toneFaders{};
    bk::FaderGeometry faderGeometry{};
    std::array<Rect, 3> knobs{};
    float knobLabelSize = 0;
    float knobLabelTracking = 0;
    float knobValueSize = 0;
    float footDiameter = 0;
    float footLabelSize = 0;
    float footLabelTracking = 0;
    Pt gateLabel;
    float gateLabelSize = 0;
    float gateLabelTracking = 0;
    bool titleLeftAligned = false;
    float titleSize = 0;
    float titleTracking = 0;
    float subtitleSize = 0;
    float subtitleTracking = 0;
    float versionBaseline = 0;
    float versionX = 0;
    float captionSize = 0;
    float captionTracking = 0;
    Pt secondCaption;
    bool secondCaptionTwoLines = false;
    float makerSize = 0;
    float makerTracking = 0;
    float houseMarkSize = 0;
    Rect presetWell; ///< canvas
    Rect manualLink; ///< the pair of links is drawn only when this is not empty
    float linkRuleY = 0;
    Pt updateChipAnchor; ///< canvas: right edge and vertical centre of the update chip
    float readoutSize = 0;
    bool readoutLeftAligned = false;
    PlateGeometry ampPlateGeometry{};
    PlateGeometry cabPlateGeometry{};
    Pt spotsOrigin;
    std::array<Rect, 2> ampControlsTiles{};
};

/** The wide or the narrow layout. */
FaceLayout backline(bool wide);

/** How a canvas sits in a window: which layout, the uniform scale and the canvas origin in window pixels. */
struct Fit
{
    bool wide = true;
    float scale = 1.0f;
    Pt offset;
};

/** The wide layout for a window at least as wide as high, else the narrow one, scaled uniformly (1 when the
    scale would not be above 0) and centred. */
Fit fit(float width, float height);

/** A body-coordinate rectangle as component bounds in canvas units (shifted by `bodyOrigin`, rounded halves to
    even). */
juce::Rectangle<int> bodyBounds(const FaceLayout& layout, Rect r);

/** A canvas rectangle as component bounds (rounded, halves to even). */
juce::Rectangle<int> canvasBounds(Rect r);

/** The update chip's bounds in window pixels (it is placed without the canvas transform). */
juce::Rectangle<int> updateChipBounds(const FaceLayout& layout, const Fit& fitted);

} // namespace vantrel_ui::layouts
