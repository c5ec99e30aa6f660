#pragma once

#include "framework/cursor/HouseDefault.h"
#include "framework/materials/Enclosure.h"
#include "framework/materials/PresetBarLookAndFeel.h"
#include "framework/updates/TolvaneUpdates.h"
#include "framework/updates/UpdateChip.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/state/PedalParams.h"
#include "pedal/processor/PedalProcessor.h"
#include "pedal/face/PresetBar.h"
#include "pedal/state/UserPresetStore.h"
#include "widgets/ChipRow.h"
#include "widgets/FootSwitch.h"
#include "widgets/PowerDot.h"
#include "widgets/SegChip.h"
#include "widgets/SpriteKnobLook.h"
#include "widgets/TypeableSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvane::pedal
{

/** Where the preset bar sits: the house form (`h752`: "<" at 54, 28 high at y 18), or the form of the 820-high
    faces (`h820`: "<" 20..44, the box 48..226, ">" 230..254, "Presets" 262..328, all 24 high at y 20). */
enum class BarGeometry
{
    h752,
    h820
};

/** What a pedal's face declares about its size and timing. Everything else the shell needs it takes from the
    processor (name, version, parameters, programs) and from the face's `PedalBrand`. */
struct FacePolicy
{
    int width = 380, height = 752;
    int timerMs = 33;
    /** Where the drawn pedal sits on the face, and its corner radius (the shadow and the veil follow it); an
        empty rectangle means 10 in from the sides, 60 from the top and 6 from the bottom. */
    juce::Rectangle<float> enclosure;
    float enclosureRadius = 26.0f;
    juce::Rectangle<int> liveArea; ///< what an idle tick repaints while the pedal runs (face pixels)
    BarGeometry bar = BarGeometry::h752;
    /** The preset bar's plate in face pixels, which keeps the menu caption 8 in from its right end; empty: the
        caption may run to the menu button's own edge. The 820-high bar always has its plate
        (`FaceChrome::kPresetPlate`). */
    juce::Rectangle<float> barArea;
    bool enclosureShadow = true; ///< whether the ground carries the enclosure's shadow
    /** Changes the user presets' store before it reads its file (fields the table does not derive, such as one
        that may be absent, root attributes, an older layout); empty: the store the parameter table gives. */
    std::function<void(PresetStoreConfig&)> presetFields;

    /** The enclosure's bounds on the face. */
    juce::Rectangle<float> enclosureBounds() const
    {
        return enclosure.isEmpty() ? juce::Rectangle<float>(10.0f, 60.0f, static_cast<float>(width) - 20.0f,
                                                            static_cast<float>(height) - 66.0f)
                                   : enclosure;
    }
};

/** The pedal's brand, from which the shell draws what every face shows the same way: the preset bar's colours,
    the power lamp, the lettering of the name and the version, and the update chip. */
struct PedalBrand
{
    juce::String lettering; ///< the name as the face letters it ("SODRIN")
    juce::Colour accent; ///< the presets button and the bar's highlights
    juce::Colour ink;    ///< the preset list's text, the lettering and the version
    juce::Colour label;  ///< the step buttons' text
    /** The update chip's own three colours (base, hover, text); the face names each, none follows the accent. */
    tolvane::UpdateChip::Palette updatePalette;
    tolvane::widgets::PowerDotStyle lamp;
    juce::String bypass = "bypass";  ///< the parameter the power lamp and the bypass foot switch drive
    float letteringBaseline = 62.0f; ///< pedal units, centred on the pedal
    float letteringHeight = 30.0f;
    float letteringSpacing = 4.2f;
    float versionBaseline = 73.0f;
    juce::Colour veil = FaceChrome::kVeil; ///< what covers the bypassed pedal
    /** The update check's and the snapshot's product ("vornish" for "The Vornish"); empty: the processor's name
        in lower case. */
    juce::String productId;
};

/** What one tick asks to be repainted. */
struct RepaintPlan
{
    bool whole = false;                      ///< the whole face
    std::vector<juce::Rectangle<int>> areas; ///< otherwise these areas
};

/** The frame every single-effect face shares: fixed size, a static layer drawn once per layout and display
    scale into a cached image, a live layer drawn on every paint, the preset bar with its user presets (kept in
    the parameters' own units), the power lamp and bypass foot switch, the brand's lettering and version, the
    bypass veil, the update chip, and a timer that runs the start-up hooks, the face's own duties and a
    parameter sweep. The face's knobs and selectors are bound by the pedal's parameter enum.

    A face derives from it, builds its controls, and calls `finishConstruction` at the end of its own
    constructor (the shell's layout calls the face's virtual functions, which must exist by then).

    Environment hooks: TOLVANE_PRESET_INDEX (a factory number, its leading integer as String::getIntValue reads
    it, applied on the first tick; anything outside the factory numbers does nothing),
    TOLVANE_SNAPSHOT_DIR and TOLVANE_SNAPSHOT_NAME (a PNG of the face at scale 2 on the third tick, then the
    program quits; a name with a path separator or "..", or a relative folder, writes nothing and quits
    with status 1), TOLVANE_NO_UPDATE_CHECK. Message thread only. */
class PedalFace : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    PedalFace(PedalProcessor& processor, FacePolicy policy, PedalBrand brand);
    ~PedalFace() override;

    /** The whole face drawn into an image at `scale` physical pixels a unit. */
    juce::Image renderSnapshot(float scale);

    /** Runs one tick now (what the timer does every `timerMs`). */
    void tick() { timerCallback(); }

    /** Letters the brand and the version over the static layer, centred on the pedal (pedal units). */
    void paintBrand(juce::Graphics& g) const;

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
    const PedalBrand& pedalBrand() const noexcept { return brand; }
    /** The update check's product ("sodrin") and the running build's version. */
    const juce::String& productId() const noexcept { return product; }
    const juce::String& version() const noexcept { return buildVersion; }
    const tolvane::UpdateChip& chip() const noexcept { return updateChip; }

    UserPresetStore presets;
    juce::ComboBox presetBox;
    juce::TextButton prevButton{"<"};
    juce::TextButton nextButton{">"};
    juce::TextButton presetsButton{juce::String::fromUTF8("Presets \xe2\x96\xbe")};
    PresetBar bar;
    /** The preset bar's look, its palette derived from the brand. */
    tolvane::materials::PresetBarLookAndFeel presetBarLook;
    /** The knobs' look (`bindKnob`); it outlives the face's own controls. */
    tolvane::widgets::SpriteKnobLook knobLook;
    /** The power lamp (at 18, 17) and the bypass foot switch (placed by the face), both bound to the brand's
        bypass parameter. */
    tolvane::widgets::PowerDot powerDot;
    tolvane::widgets::FootSwitch bypassFoot{"foot:bypass"};

    /** The dimmed-controls mask the static layer was last drawn with (all ones before the first `followDimMask`). */
    std::uint64_t drawnDimMask() const noexcept { return drawnDimMaskBits; }

protected:
    /** Places the face's own controls (the shell has placed the preset bar). */
    virtual void layoutControls() = 0;
    /** Draws what does not move, in pedal units (origin at the enclosure's corner); the shell letters the
        brand and the version over it. */
    virtual void paintStatic(juce::Graphics& g) = 0;
    /** Draws what moves, in pedal units, on every paint. */
    virtual void paintLive(juce::Graphics& g) = 0;
    /** The face's own per-tick work; may ask for more repainting. */
    virtual void tickDuties(RepaintPlan& plan) { juce::ignoreUnused(plan); }
    /** The face's foot switches besides the bypass foot (the update chip sits beside them all). */
    virtual std::vector<juce::Component*> otherFeet() { return {}; }
    /** The enclosure with the knobs and feet as they are now: the bypass veil leaves holes over them. */
    virtual tolvane::materials::Face enclosure() const = 0;

    /** Builds the list, selects the matching preset, starts the timer and sets the size (which lays out). */
    void finishConstruction();

    /** The house preset bar in a dark pedal's colours: the list's background, the step buttons and the ink on
        the menu button; the bar's look derives its palette from them and the brand's accent. A face that also
        sets the list's text or outline does so first. */
    void colourPresetBar(juce::Colour listBackground, juce::Colour stepButtons, juce::Colour menuInk);

    /** The well the enclosure draws under `knob`: the knob's slider area in pedal units, its arc and opacity,
        with the scale arc on. */
    tolvane::materials::FaceKnob knobWell(const tolvane::widgets::TypeableSlider& knob) const;

    /** The enclosure of a dark pedal with every finish on: the body filled by FaceRecipes::darkBody in `top`,
        `mid` and `bottom`, the knob scales in `scaleInk`, a well under each of `knobs` and then `feet`. */
    template <typename Knobs>
    tolvane::materials::Face darkEnclosure(juce::Colour top, juce::Colour mid, juce::Colour bottom,
                                           juce::Colour scaleInk, const Knobs& knobs,
                                           std::initializer_list<const juce::Component*> feet) const
    {
        tolvane::materials::Face face;
        face.body = FaceRecipes::darkBody(top, mid, bottom);
        face.scaleInk = scaleInk;
        for (const auto& knob : knobs)
            face.knobs.push_back(knobWell(knob));
        for (const auto* foot : feet)
            tolvane::materials::addFoot(face, *this, *foot);
        return face;
    }

    /** The maker's mark and word "TOLVANE" centred on the pedal, the word's baseline at y 662 (pedal units). */
    static void paintMakerMark(juce::Graphics& g, juce::Colour ink);

    /** Forces the static layer to be drawn again at the next paint. */
    void dropStaticCache() { cache = {}; }

    /** Drops the static layer and asks for a whole repaint when `mask` (which controls that layer draws dimmed,
        one bit each) differs from the mask it was drawn with; the first call always does. */
    void followDimMask(std::uint64_t mask, RepaintPlan& plan)
    {
        if (mask == drawnDimMaskBits)
            return;
        drawnDimMaskBits = mask;
        dropStaticCache();
        plan.whole = true;
    }

    /** Whether the pedal is bypassed ("bypass" above 0.5). */
    bool bypassed() const;

    /** Makes `knob` one of the face's knobs (`widgets::configureKnob` with `setup`, drawn by `knobLook`), adds
        it as a visible child and binds it to parameter `p`, which gives it the parameter's range and default
        (an Alt-click returns to it). A value change repaints the face; the start of a drag and a typed value
        also show "- Manual -". */
    template <typename Enum>
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
    bindKnob(tolvane::widgets::TypeableSlider& knob, Enum p, tolvane::widgets::KnobSetup setup = {})
    {
        return bindKnobTo(knob, idOf(at(p)), setup);
    }

    /** Binds a visible selector to choice parameter `p`: it shows the parameter's index now and at once after
        a preset is applied, and on every tick; a segment the player picks is written to the parameter
        (notifying the host), shows "- Manual -" and repaints the face. */
    template <typename Enum>
    void bindSelector(tolvane::widgets::SegSelector& selector, Enum p)
    {
        bindSelectorTo(selector, idOf(at(p)));
    }

    /** A chip row on choice parameter `p` (`widgets::SegChip`, drawn as `paint`, a `DetailPaint` or a
        `TrayPaint`), added as a visible child; empty when the parameter does not exist. The row follows its
        parameter through its attachment and writes it as one gesture; every click repaints the face and, with
        `marksManual`, shows "- Manual -", a click on the lit chip included. */
    template <typename Enum, typename Paint>
    std::unique_ptr<tolvane::widgets::SegChip>
    bindChipRow(Enum p, std::vector<juce::String> labels, Paint paint, bool marksManual = true)
    {
        return bindChipRowTo(idOf(at(p)), std::move(labels), std::move(paint), marksManual);
    }

    /** The same on the parameter named `id`. */
    template <typename Paint>
    std::unique_ptr<tolvane::widgets::SegChip>
    bindChipRowTo(const juce::String& id, std::vector<juce::String> labels, Paint paint, bool marksManual = true)
    {
        auto row = tolvane::widgets::SegChip::addTo(*this, tree, id, std::move(labels), std::move(paint));
        if (row != nullptr)
            row->onChange = chipClicked(marksManual);
        return row;
    }

    /** What a click on one of the face's chip rows does afterwards: shows "- Manual -" when `marksManual`, and
        repaints the face. */
    std::function<void()> chipClicked(bool marksManual);

    /** Parameter `p`'s value in its own units (0 when it does not exist). */
    template <typename Enum>
    float paramValue(Enum p) const
    {
        return valueOf(idOf(at(p)));
    }
    template <typename Enum>
    int parameterIndex(Enum p) const
    {
        return parameterIndex(idOf(at(p)));
    }
    template <typename Enum>
    void setParameterIndex(Enum p, int index)
    {
        setParameterIndex(idOf(at(p)), index);
    }

    /** Binds `button` (a foot, a chip or a toggle) to two-state parameter `p` through an attachment. */
    template <ParamEnum Enum>
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bindButton(Enum p, juce::Button& button)
    {
        return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(tree, idOf(at(p)), button);
    }

    /** `setSwitchParameter`, `menuSwitch`, `tagWhileOn` and `followTag` on parameter `p`. */
    template <ParamEnum Enum>
    void setSwitchParameter(Enum p, bool on)
    {
        setSwitchParameter(idOf(at(p)), on);
    }
    template <ParamEnum Enum>
    PresetMenuExtra menuSwitch(const juce::String& text, Enum p)
    {
        return menuSwitch(text, idOf(at(p)));
    }
    template <ParamEnum Enum>
    std::function<juce::String(juce::ComboBox&)> tagWhileOn(Enum p, const juce::String& tag)
    {
        return tagWhileOn(idOf(at(p)), tag);
    }
    template <ParamEnum Enum>
    bool followTag(Enum p, bool& shown)
    {
        return followTag(idOf(at(p)), shown);
    }

    /** Every bound selector shows its parameter's index, rounded and clamped to its segments (0 when the
        parameter does not exist); those that change repaint. True when one changed. */
    bool followSelectors();

    /** A parameter's value rounded to a whole number; 0 when it does not exist or is not finite. */
    int parameterIndex(const juce::String& id) const;

    /** Writes a choice or index parameter's value `index` as one gesture (notifying the host); nothing when it
        does not exist. */
    void setParameterIndex(const juce::String& id, int index);


    juce::AudioProcessorValueTreeState& tree;
    PedalProcessor& pedalProcessor;

    void paint(juce::Graphics& g) final;
    void resized() final;

private:
    // The id forms behind the enum calls above: pedals name their parameters by enumerator.
    /** Writes a two-state parameter, 1 for `on` and 0 for off, as one gesture (notifying the host), so a host
        records a foot's flip as one change; nothing when it does not exist. */
    void setSwitchParameter(const juce::String& id, bool on);

    /** A two-state parameter switched from the presets menu (a dry kill, for one): the menu's extra item `text`,
        ticked while `id` is above 0.5 as the menu opens; choosing it flips the parameter as one gesture and
        repaints the face. */
    PresetMenuExtra menuSwitch(const juce::String& text, const juce::String& id);
    /** A tag function for the preset bar's look: `tag` while `id` is above 0.5, else no tag. */
    std::function<juce::String(juce::ComboBox&)> tagWhileOn(const juce::String& id, const juce::String& tag);
    /** On a tick: when `id`'s state is not the one `shown` holds, `shown` takes it and the preset list is laid
        out and painted again, so its tag follows a switch made anywhere (the menu, the host, a state). True when
        it changed. */
    bool followTag(const juce::String& id, bool& shown);

    juce::String idOf(std::size_t position) const;
    float valueOf(const juce::String& id) const;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
    bindKnobTo(tolvane::widgets::TypeableSlider& knob, const juce::String& id, tolvane::widgets::KnobSetup setup);
    void bindSelectorTo(tolvane::widgets::SegSelector& selector, const juce::String& id);
    void applyBrandColours();

    void timerCallback() final;
    void startUpdateCheck();
    void runPresetIndexHook();
    void runSnapshotHook();

    FacePolicy policy;
    PedalBrand brand;
    juce::String product;
    juce::String buildVersion;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment, footAttachment;
    tolvane::cursor::HouseDefault houseDefault;
    tolvane::TolvaneUpdates updates;
    tolvane::UpdateChip updateChip;
    juce::TooltipWindow tooltipWindow{this, 500}; ///< tooltips of the face's children, after half a second

    juce::Image cache;
    float cacheScale = 1.0f;
    std::uint64_t drawnDimMaskBits = ~std::uint64_t{0};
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
    (background, outline, text), the "<" button's colour and text, and the brand's accent. */
std::array<juce::Colour, 13>
derivePresetBarPalette(const juce::ComboBox& box, const juce::TextButton& prev, juce::Colour accent);

} // namespace tolvane::pedal
