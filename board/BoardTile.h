#pragma once

#include "board/BoardProcessor.h"
#include "board/BrassKnob.h"
#include "board/FootSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace board
{

/** One pedal of the board as a small enclosure: photographed (or drawn) face, nameplate, three knobs, foot switch,
    lamp and pin. The player turns its knobs, switches it, pins it to its chain slot, opens it (a click) and drags
    it to another slot; opening and dragging are only reported, the owner decides.

    Everything is drawn and hit-tested in a 360 x 640 design space scaled uniformly into the component and centred.
    The face is "rustic" when the pedal's photograph and the shared knob and foot pictures are there; it then draws
    the knob bodies and the foot picture, and the controls draw only what moves over them. On a plain face the
    controls draw themselves whole, whether or not the shared art is loaded.

    The lamp follows "<id>_on" through a 66 ms poll, so automation, a state load or the focus view reach it too.
    Message thread only. */
class BoardTile : public juce::Component, private juce::Timer
{
public:
    /** How the tile finds its pictures (by file name, as `board::assetData`). */
    using AssetLookup = std::function<const char*(const juce::String& fileName, int& size)>;

    /** A tile for pedal `pedal` (0 to 7) of `processor`. `assets` finds the pictures (default: the embedded ones). */
    BoardTile(BoardProcessor& processor, int pedal, AssetLookup assets = {});
    ~BoardTile() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Draws the face in design units (`paint` calls it under the design-space transform). */
    void paintFace(juce::Graphics& g);

    /** Letter-spaced text: each character in `font` advanced by its own width plus `spacing`, the whole run
        centred on `centreX`, sitting on `y`. */
    void drawSpaced(juce::Graphics& g,
                    const juce::String& text,
                    const juce::Font& font,
                    juce::Colour colour,
                    float centreX,
                    float y,
                    float spacing);

    /** A click on the face (not on the pin, not on the focus view's tile). */
    std::function<void(BoardTile&)> onOpen;
    /** After the pin was toggled. */
    std::function<void(BoardTile&)> onPinChanged;
    /** Every step of a drag, pointer in the parent's coordinates. */
    std::function<void(BoardTile&, juce::Point<int>)> onDrag;
    /** Once when a drag ends, pointer in the parent's coordinates. */
    std::function<void(BoardTile&, juce::Point<int>)> onDrop;

    BoardProcessor& processor;
    /** Index into `board::kPedals`. */
    int pedal;
    /** The pedal keeps its chain slot; rewritten by the editor after the focus view toggled a pin. */
    bool pinned = false;
    /** A drag is in progress. */
    bool dragging = false;
    /** Last seen state of "<id>_on" (the lamp). */
    bool engaged = false;
    /** The focus view's tile: never opens, never drags. */
    bool inFocus = false;
    /** Pointer at mouse-down, in the parent's coordinates. */
    juce::Point<int> downPos;
    /** Design-space scale and origin in the component. */
    float scale = 1.0f;
    juce::Point<float> offset;
    /** The pedal's photograph and nameplate; may be null. */
    juce::Image photo;
    juce::Image plate;
    /** Declared before the knobs so that it outlives them. */
    pimmet_ui::BrassKnob knobLook;
    pimmet_ui::FootSwitch foot{"foot"};
    std::array<juce::Slider, 3> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> knobAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> footAttachment;

    /** The face shows the photograph with the shared knob and foot pictures. */
    bool rustic() const;

    /** Whether `p` (the tile's own coordinates) lies on the pin. */
    bool onPin(juce::Point<float> p) const;

private:
    void timerCallback() override;
    void togglePin();
    juce::Point<int> inParent(const juce::MouseEvent& e) const;

    std::atomic<float>* onRaw = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoardTile)
};

} // namespace board
