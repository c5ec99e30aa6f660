#include "amp/looks/FaceLayout.h"

#include <cmath>

namespace vantrel_ui::layouts
{

namespace
{
PlateGeometry plate(Rect body, Rect title, Rect sub, float titleSize, float subSize, float stepSize, float plusSize,
                    float corner)
{
    return {body, title, sub, titleSize, subSize, stepSize, plusSize, corner};
}

/** Rounds to the nearest integer, halves to even (the default rounding mode). */
int roundEven(float v)
{
    return (int)std::nearbyint(v);
}

FaceLayout wideLayout()
{
    FaceLayout L;
    L.canvasSize = {1280, 760};
    L.bodyOrigin = {14, 14};
    L.bodySize = {1252, 732};
    L.bodyCorner = 30;
    L.readoutAnchor = {626, 139};
    L.titleX = 40;
    L.titleBaseline = 59;
    L.subtitleBaseline = 79.5f;
    L.motifCentre = {626, 261.5f};
    L.motifScale = 0.65f;
    L.ampPlateA = {53, 147, 434, 210};
    L.cabPlateA = {53, 349, 204, 165};
    L.ampPlateB = {765, 147, 434, 210};
    L.cabPlateB = {765, 349, 204, 165};
    L.gateChip = {476, 601, 300, 44};
    L.doorButton = {1009.6f, 121, 177.4f, 28};
    L.youCaption = {65, 139};
    L.bypassFoot = {333, 626.5f};
    L.secondFoot = {919, 626.5f};
    L.bypassLamp = {333, 580.5f};
    L.secondLamp = {919, 580.5f};
    L.bypassLabelBaseline = 683;
    L.secondLabelBaseline = 683;
    L.screws = {Pt{26, 26}, Pt{1226, 26}, Pt{26, 706}, Pt{1226, 706}};
    L.makerAnchor = {626, 714};
    L.skinTextAnchor = {746, 714};
    L.moreLink = {976, 40, 120, 13};
    L.trayArea = {54, 116, 1172, 430};
    L.presetMenuAnchor = {410, 46, 460, 44};
    L.prevPreset = {419, 53, 30, 30};
    L.presetBox = {455, 50, 370, 36};
    L.nextPreset = {831, 53, 30, 30};
    L.presetsPill = {1128.7f, 54, 97.3f, 28};
    L.presetPanel = {488, 96, 304, 132};
    L.rotateWood = true;
    L.wide = true;
    L.stages = {Rect{40, 102, 1172, 430}, Rect{}};
    L.stageCount = 1;
    L.extraStage = {};
    L.fieldCentre = {626, 261.5f};
    L.spreadReach = 112;
    L.fieldScale = 1.0f;
    L.playerLabelBaseline = 294.5f;
    const float faderX[6]{246, 316.7f, 394.6f, 963.1f, 1028.7f, 1101.5f};
    for (int i = 0; i < 6; ++i)
        L.toneFaders[(size_t)i] = {faderX[i], 361, 60, 144};
    L.faderGeometry = {8, 90, 34, 18, 24, 7, 26, 32, 10, 10, 2};
    L.knobs = {Rect{65, 554.5f, 110, 110}, Rect{572, 342.5f, 108, 108}, Rect{1077, 554.5f, 110, 110}};
    L.knobLabelSize = 12;
    L.knobLabelTracking = 2.88f;
    L.knobValueSize = 13;
    L.footDiameter = 76.0f * 132.0f / 168.0f;
    L.footLabelSize = 11;
    L.footLabelTracking = 2.86f;
    L.gateLabel = {626, 588};
    L.gateLabelSize = 11;
    L.gateLabelTracking = 2.86f;
    L.titleLeftAligned = true;
    L.titleSize = 40;
    L.titleTracking = 9.6f;
    L.subtitleSize = 10;
    L.subtitleTracking = 3.2f;
    L.versionBaseline = 94;
    L.versionX = 0;
    L.captionSize = 11;
    L.captionTracking = 2.42f;
    L.secondCaption = {777, 139};
    L.secondCaptionTwoLines = false;
    L.makerSize = 14;
    L.makerTracking = 5.88f;
    L.houseMarkSize = 20;
    L.presetWell = {410, 46, 460, 44};
    L.manualLink = {976, 55, 120, 13};
    L.linkRuleY = 54;
    L.updateChipAnchor = {980, 68};
    L.readoutSize = 9;
    L.readoutLeftAligned = false;
    L.ampPlateGeometry = plate({12, 12, 410, 132}, {12, 156, 410, 26}, {12, 184, 410, 14}, 22, 11, 34, 34, 12);
    L.cabPlateGeometry = plate({12, 12, 100, 100}, {12, 118, 180, 20}, {12, 139, 180, 14}, 17, 11, 22, 34, 10);
    L.spotsOrigin = {450, 4};
    L.ampControlsTiles = {Rect{248, 366, 228, 156}, Rect{960, 366, 228, 156}};
    return L;
}

FaceLayout narrowLayout()
{
    FaceLayout L;
    L.canvasSize = {390, 844};
    L.bodyOrigin = {8, 8};
    L.bodySize = {374, 828};
    L.bodyCorner = 26;
    L.readoutAnchor = {26, 508};
    L.titleX = 187;
    L.titleBaseline = 42;
    L.subtitleBaseline = 56;
    L.motifCentre = {187, 536.8f};
    L.motifScale = 0.39f;
    L.ampPlateA = {17, 162, 162, 127};
    L.cabPlateA = {17, 280, 162, 72};
    L.ampPlateB = {195, 162, 162, 127};
    L.cabPlateB = {195, 280, 162, 72};
    L.gateChip = {108, 713, 158, 40};
    L.doorButton = {300.1f, 140, 48.9f, 22};
    L.youCaption = {25, 154};
    L.bypassFoot = {64, 749};
    L.secondFoot = {310, 749};
    L.bypassLamp = {64, 717};
    L.secondLamp = {310, 717};
    L.bypassLabelBaseline = 789;
    L.secondLabelBaseline = 789;
    L.screws = {Pt{26, 26}, Pt{348, 26}, Pt{26, 802}, Pt{348, 802}};
    L.makerAnchor = {187, 800};
    L.skinTextAnchor = {187, 811};
    L.moreLink = {};
    L.trayArea = {16, 128, 358, 460};
    L.presetMenuAnchor = {22, 80, 346, 44};
    L.prevPreset = {29, 85, 34, 34};
    L.presetBox = {67, 84, 256, 36};
    L.nextPreset = {327, 85, 34, 34};
    L.presetsPill = {};
    L.presetPanel = {43, 128, 304, 132};
    L.rotateWood = false;
    L.wide = false;
    L.stages = {Rect{14, 126, 168, 361}, Rect{192, 126, 168, 361}};
    L.stageCount = 2;
    L.extraStage = {14, 497, 346, 76};
    L.fieldCentre = {187, 536.8f};
    L.spreadReach = 67.2f;
    L.fieldScale = 0.6f;
    L.playerLabelBaseline = 556.6f;
    const float faderX[6]{19.8f, 72.2f, 125.4f, 197.8f, 251, 304.2f};
    for (int i = 0; i < 6; ++i)
        L.toneFaders[(size_t)i] = {faderX[i], 353, 50, 124};
    L.faderGeometry = {6, 84, 30, 15, 18, 5, 22, 28, 9, 9, 1.8f};
    L.knobs = {Rect{24, 585, 64, 64}, Rect{155, 585, 64, 64}, Rect{286, 585, 64, 64}};
    L.knobLabelSize = 10;
    L.knobLabelTracking = 2.2f;
    L.knobValueSize = 11;
    L.footDiameter = 52.0f * 132.0f / 168.0f;
    L.footLabelSize = 9;
    L.footLabelTracking = 1.8f;
    L.gateLabel = {187, 703};
    L.gateLabelSize = 9;
    L.gateLabelTracking = 2.16f;
    L.titleLeftAligned = false;
    L.titleSize = 28;
    L.titleTracking = 6.72f;
    L.subtitleSize = 9;
    L.subtitleTracking = 2.88f;
    L.versionBaseline = 67.5f;
    L.versionX = 187;
    L.captionSize = 9;
    L.captionTracking = 1.98f;
    L.secondCaption = {203, 149};
    L.secondCaptionTwoLines = true;
    L.makerSize = 11;
    L.makerTracking = 4.4f;
    L.houseMarkSize = 16;
    L.presetWell = {22, 80, 346, 44};
    L.manualLink = {};
    L.linkRuleY = 0;
    L.updateChipAnchor = {368, 70};
    L.readoutSize = 7.5f;
    L.readoutLeftAligned = true;
    L.ampPlateGeometry = plate({8, 8, 146, 86}, {8, 101, 146, 18}, {}, 15, 9, 26, 22, 12);
    L.cabPlateGeometry = plate({8, 8, 56, 56}, {72, 21.5f, 82, 16}, {72, 39.5f, 82, 11}, 13, 9, 18, 22, 10);
    L.spotsOrigin = {0, 46};
    L.ampControlsTiles = {Rect{25, 358, 146, 116}, Rect{203, 358, 146, 116}};
    return L;
}
} // namespace

FaceLayout backline(bool wide)
{
    return wide ? wideLayout() : narrowLayout();
}

Fit fit(float width, float height)
{
    Fit out;
    out.wide = width >= height;
    const auto canvas = backline(out.wide).canvasSize;
    const auto s = std::min(width / canvas.x, height / canvas.y);
    out.scale = (s > 0.0f && std::isfinite(s)) ? s : 1.0f;
    out.offset = {(width - out.scale * canvas.x) * 0.5f, (height - out.scale * canvas.y) * 0.5f};
    return out;
}

juce::Rectangle<int> bodyBounds(const FaceLayout& layout, Rect r)
{
    return canvasBounds(r.translated(layout.bodyOrigin.x, layout.bodyOrigin.y));
}

juce::Rectangle<int> canvasBounds(Rect r)
{
    return {roundEven(r.getX()), roundEven(r.getY()), roundEven(r.getWidth()), roundEven(r.getHeight())};
}

juce::Rectangle<int> updateChipBounds(const FaceLayout& layout, const Fit& fitted)
{
    const auto a = layout.updateChipAnchor;
    const auto s = fitted.scale;
    return {roundEven(fitted.offset.x + s * (a.x - 150.0f)), roundEven(fitted.offset.y + s * (a.y - 11.0f)),
            roundEven(150.0f * s), roundEven(22.0f * s)};
}

} // namespace vantrel_ui::layouts
