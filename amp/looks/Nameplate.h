#pragma once

// The clickable plate of one model slot: the slot's picture or a drawn placeholder, the model's name and a
// subline, the TONE3000 badge, the "ADJUSTABLE" tag, two step arrows and a round power switch. It holds no
// model state of its own: the owner writes its public members and repaints, and reacts to its callbacks.
// Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantrel_ui
{

/** Where the parts of a plate go, in the plate's own coordinates. */
struct PlateGeometry
{
    juce::Rectangle<float> body;      ///< the rounded body, which holds the picture
    juce::Rectangle<float> titleArea; ///< the title strip
    juce::Rectangle<float> subArea;   ///< the subline strip; empty when the plate has none
    float titleSize = 0;              ///< title font height
    float subSize = 0;                ///< subline font height
    float stepSize = 0;               ///< step arrow diameter (the power switch is sized from it)
    float plusSize = 0;               ///< height of the "+" of an empty plate
    float corner = 0;                 ///< corner radius of the body
};

namespace bk
{
/** The face's serif: "Georgia" (drawn with the embedded Gelasio, heights kept) at `height`. */
juce::Font serif(float height, bool italic);
} // namespace bk

/** Draws the round power switch of diameter `size` around `centre`. */
void drawRingButton(juce::Graphics& g, juce::Point<float> centre, float size, bool on, bool hover);

class Nameplate : public juce::Button
{
public:
    /** Zones under the pointer. */
    enum Zone
    {
        previousZone = -1,
        bodyZone = 0,
        nextZone = 1,
        switchZoneId = 2
    };

    Nameplate();
    ~Nameplate() override;

    std::function<void()> onSwitch;
    std::function<void()> onClick;
    std::function<void()> onClear;
    std::function<void(int)> onStep;

    bool isCabinet = false;
    juce::String emptyText;
    PlateGeometry geometry;
    juce::String hint;
    bool switchable = false;
    bool switchOn = true;
    bool adjustable = false;
    bool steppable = false;
    int hoverZone = 0;
    int downZone = 0;
    juce::String title;
    juce::String subtitle;
    juce::String refusal;
    juce::String creator;
    bool loaded = false;

    /** Shows the picture in `file`, or none. A regular file (after following links) is keyed by its path and
        modification time and read only when the key changes; anything else (missing, a folder, a pipe, a
        device) clears the picture without being opened. An undecodable file keeps its key and shows the
        placeholder. */
    void setPicture(const juce::File& file);

    /** The power switch's square, or an empty rectangle when none is offered. */
    juce::Rectangle<float> switchZone() const;

    /** The zone (-1, 0, 1, 2) under a point. */
    int zoneAtPoint(juce::Point<float> p) const;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool hitTest(int x, int y) override;
    void enablementChanged() override;
    void clicked(const juce::ModifierKeys& mods) override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    /** Draws the whole plate; the body shows hover or press only when the flags say so. */
    void paintBackline(juce::Graphics& g, bool bodyHover, bool bodyDown);

    /** For tests and sheets: the decoded picture and its key. */
    const juce::Image& currentPicture() const { return picture; }
    const juce::String& currentPictureKey() const { return pictureKey; }

    /** How many times a change of the hover zone asked for a repaint. */
    int hoverRepaintCount() const { return hoverRepaints; }

private:
    juce::String pictureKey;
    juce::Image picture;
    std::unique_ptr<juce::Drawable> markDrawable;
    int hoverRepaints = 0;

    void paintBody(juce::Graphics& g, const juce::Path& shape);
    void paintBadgeAndTag(juce::Graphics& g);
    void paintArrows(juce::Graphics& g);
    void paintTexts(juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Nameplate)
};

} // namespace vantrel_ui
