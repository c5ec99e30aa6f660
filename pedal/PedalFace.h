#pragma once

#include "framework/cursor/HouseDefault.h"
#include "framework/materials/PresetBarLookAndFeel.h"
#include "framework/updates/TolvaneUpdates.h"
#include "framework/updates/UpdateChip.h"
#include "pedal/PresetBar.h"
#include "pedal/UserPresetStore.h"
#include "widgets/ChipRow.h"
#include "widgets/SpriteKnobLook.h"
#include "widgets/TypeableSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvane::pedal
{

/** What a pedal's face declares about itself to the shell. */
struct FacePolicy
{
    juce::String productId; ///< lower-case: the update check's product and the snapshot's default name
    juce::String version;   ///< the running build's version
    int width = 380, height = 752;
    int timerMs = 33;
    tolvane::UpdateChip::Palette chipPalette;
    juce::Rectangle<int> liveArea{93, 180, 194, 60}; ///< what an idle tick repaints while the pedal runs
};

/** What one tick asks to be repainted. */
struct RepaintPlan
{
    bool whole = false;                      ///< the whole face
    std::vector<juce::Rectangle<int>> areas; ///< otherwise these areas
};

/** The frame every single-effect face shares: fixed size, a static layer drawn once per layout and display
    scale into a cached image, a live layer drawn on every paint, the preset bar with its user presets, the
    update chip, and a timer that runs the start-up hooks, the face's own duties and a parameter sweep.

    A face derives from it, builds its controls, and calls `finishConstruction` at the end of its own
    constructor (the shell's layout calls the face's virtual functions, which must exist by then).

    Environment hooks: TOLVANE_PRESET_INDEX (a factory number, applied on the first tick),
    TOLVANE_SNAPSHOT_DIR and TOLVANE_SNAPSHOT_NAME (a PNG of the face at scale 2 on the third tick, then the
    program quits; a name with a path separator or "..", or a relative folder, writes nothing and quits
    with status 1), TOLVANE_NO_UPDATE_CHECK. Message thread only. */
class PedalFace : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    PedalFace(juce::AudioProcessor& processor,
              juce::AudioProcessorValueTreeState& tree,
              FacePolicy policy,
              PresetStoreConfig presetsConfig,
              PresetBarPolicy barPolicy,
              PresetBarCallbacks barCallbacks);
    ~PedalFace() override;

    /** The whole face drawn into an image at `scale` physical pixels a unit. */
    juce::Image renderSnapshot(float scale);

    /** Runs one tick now (what the timer does every `timerMs`). */
    void tick() { timerCallback(); }

    /** Snoozes the offered `version` for seven days in the update cache. */
    void snooze(const juce::String& version);

    /** Hands an update result to the chip. */
    void onUpdateInfo(const tolvane::UpdateInfo& info);

    /** How the face ends the program after a snapshot, with an exit status; replaceable for tests. */
    std::function<void(int status)> quit;

    /** Counters a test reads: update checks started, static-layer rebuilds, and the last tick's plan. */
    int updateChecksStarted() const noexcept { return checksStarted; }
    int staticRebuilds() const noexcept { return rebuilds; }
    const RepaintPlan& lastRepaint() const noexcept { return lastPlan; }

    const FacePolicy& facePolicy() const noexcept { return policy; }
    const tolvane::UpdateChip& chip() const noexcept { return updateChip; }

    UserPresetStore presets;
    juce::ComboBox presetBox;
    juce::TextButton prevButton{"<"};
    juce::TextButton nextButton{">"};
    juce::TextButton presetsButton{juce::String::fromUTF8("Presets \xe2\x96\xbe")};
    PresetBar bar;
    /** The preset bar's look: the face sets its palette before `finishConstruction` attaches it. */
    tolvane::materials::PresetBarLookAndFeel presetBarLook;

protected:
    /** Places the face's own controls (the shell has placed the preset bar). */
    virtual void layoutControls() = 0;
    /** Draws what does not move, in pedal units (origin at face point 10, 60). */
    virtual void paintStatic(juce::Graphics& g) = 0;
    /** Draws what moves, in pedal units, on every paint. */
    virtual void paintLive(juce::Graphics& g) = 0;
    /** The face's own per-tick work; may ask for more repainting. */
    virtual void tickDuties(RepaintPlan& plan) { juce::ignoreUnused(plan); }
    /** The foot switches (the update chip sits beside them). */
    virtual std::vector<juce::Component*> feet() const = 0;

    /** Builds the list, selects the matching preset, starts the timer and sets the size (which lays out). */
    void finishConstruction();

    /** Forces the static layer to be drawn again at the next paint. */
    void dropStaticCache() { cache = {}; }

    /** Whether the pedal is bypassed ("bypass" above 0.5). */
    bool bypassed() const;

    /** Makes `knob` one of the face's knobs (`widgets::configureKnob` with `setup`, drawn by `look`), adds it
        as a visible child and binds it to parameter `id`, which gives it the parameter's range and default
        (an Alt-click returns to it). A value change repaints the face; the start of a drag and a typed value
        also show "- Manual -". Returns the binding, or nothing when the parameter does not exist (the knob
        then stays unbound). The face resets the knob's look before `look` goes. */
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
    bindKnob(tolvane::widgets::TypeableSlider& knob,
             const juce::String& id,
             juce::LookAndFeel& look,
             tolvane::widgets::KnobSetup setup = {});

    /** Binds a visible selector to choice parameter `id`: it shows the parameter's index now and, through
        `followSelectors`, on every tick; a segment the player picks is written to the parameter (notifying
        the host), shows "- Manual -" and repaints the face. */
    void bindSelector(tolvane::widgets::SegSelector& selector, const juce::String& id);

    /** Every bound selector shows its parameter's index, rounded and clamped to its segments (0 when the
        parameter does not exist); those that change repaint. True when one changed. */
    bool followSelectors();

    /** A parameter's value rounded to a whole number; 0 when it does not exist or is not finite. */
    int parameterIndex(const juce::String& id) const;

    /** Writes a choice or index parameter's value `index` (notifying the host); nothing when it does not exist. */
    void setParameterIndex(const juce::String& id, int index);

    juce::AudioProcessorValueTreeState& tree;

    void paint(juce::Graphics& g) final;
    void resized() final;

private:
    void timerCallback() final;
    void startUpdateCheck();
    void runPresetIndexHook();
    void runSnapshotHook();

    FacePolicy policy;
    tolvane::cursor::HouseDefault houseDefault;
    tolvane::TolvaneUpdates updates;
    tolvane::UpdateChip updateChip;
    juce::TooltipWindow tooltipWindow{this, 500}; ///< tooltips of the face's children, after half a second

    juce::Image cache;
    float cacheScale = 1.0f;
    std::vector<float> lastParamValues;
    bool firstTickDone = false;
    int snapshotTicks = 0;
    bool updateCheckStarted = false;
    int checksStarted = 0;
    int rebuilds = 0;
    RepaintPlan lastPlan;
    std::vector<std::pair<tolvane::widgets::SegSelector*, juce::String>> boundSelectors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PedalFace)
};

/** The 13 palette slots of `tolvane::materials::PresetBarLookAndFeel` derived from the preset box's colours
    (background, outline, text), the "<" button's colour and text, and the face's accent. */
std::array<juce::Colour, 13>
derivePresetBarPalette(const juce::ComboBox& box, const juce::TextButton& prev, juce::Colour accent);

} // namespace tolvane::pedal
