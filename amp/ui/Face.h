#pragma once

// Vantrel's face: the whole amp drawn on a fixed design canvas (wide 1280 x 760 or narrow 390 x 844) and scaled
// into the window like a picture, with the controls, nameplates, foot switches, the library tray and the preset
// bar as children (listed in FaceControls.h). Quorrel embeds the same face for its amp (the board edition: no
// update check, no links, no environment hooks, a fixed size). Message thread.
//
// Its parts live in files named after them: Face.cpp (construction from the control table, layout, input, paint
// order), FaceBacklinePedal.cpp (the amp's drawing), FaceRipple.cpp, FaceFootSwitches.cpp, FaceKnobs.cpp (knob
// readouts and the type-in box), FaceAmpControls.cpp (knob-capture tiles and the amp screen), FaceSecondMenu.cpp,
// FacePlates.cpp, FaceRefresh.cpp, FaceTick.cpp, FaceStartupHooks.cpp and FacePresetBar.cpp.

#include "amp/processor/VantrelPlugin.h"
#include "amp/ui/AmpScreen.h"
#include "amp/ui/FaceControls.h"
#include "amp/ui/LibraryTray.h"
#include "amp/ui/PresetPanel.h"
#include "amp/ui/SecondMenu.h"
#include "amp/looks/looks.h"
#include "framework/cursor/HouseDefault.h"
#include "framework/snapshot/Snapshot.h"
#include "framework/updates/TolvaneUpdates.h"
#include "framework/updates/UpdateChip.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel_ui
{

/** What a face is made with: body colours, a caption under the maker's lettering, and three looks. */
struct Skin
{
    juce::Colour body1, body2, body3;
    juce::String caption;
    /** Drawn on wood (with shadows under the printed labels and the ripple). */
    bool wood = true;
    /** Brass accent for panels and chips, round foot switches, an amber ripple centre. */
    bool brass = true;
    /** Carries rig B and the second player. */
    bool secondRig = true;
};

/** The face settings file ("Tolvane/Vantrel Face.settings" in the user's configuration folder, XML, read through
    the framework's door and written at each change; a file there that cannot be read is moved aside); its only
    key is "rippleStill". The caller owns it. */
std::unique_ptr<juce::PropertiesFile> openFaceSettings();

/** The latency readout: "NO CAPTURE", "ZERO LATENCY" or the reported latency in samples, with "  .  RESAMPLED"
    while rig A's capture runs through the resampler and plays. */
juce::String readoutFor(const vantrel::VantrelProcessor& processor, const vantrel::FaceState& state);

/** The maker's web site (a build setting) and the manual page on it. */
juce::String makerSite();
juce::String manualPage();

class Face : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    /** A preset step or menu button; drawn by its look, keeps the pointing hand while disabled. */
    class PresetButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        void enablementChanged() override;
    };

    /** One ring of the ripple motif; idle once its age reaches 1. */
    struct Ring
    {
        float age = 2.0f;
        float strength = 0.0f;
    };

    /** The face's version text in each edition. */
    static constexpr const char* kVersion = "2.1.0";
    static constexpr const char* kBoardVersion = "1.2.15";

    Face(vantrel::VantrelProcessor& processor, Skin skin);
    ~Face() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** One layer of the amp body, in body coordinates. */
    void paintPedal(juce::Graphics& g, bool staticLayer);
    void paintBacklinePedal(juce::Graphics& g, bool staticLayer);
    void drawMotif(juce::Graphics& g);
    void drawRipple(juce::Graphics& g, juce::Point<float> centre, bool hasAmp, bool engaged, float size);

    /** The value text under knob `slot` (0..2). */
    juce::String knobValueText(int slot) const;

    /** The door button's label: the second player's delay and feel, or "THE RIG" (short forms when narrow). */
    juce::String doorText() const;

    /** Reads the processor's face state again and shows it on the plates; drops the static layer. */
    void refresh();

    /** Advances the ripple by one tick: new rings on onsets of the output level (and their echoes), then ageing. */
    void stepMotion();

    /** The creator shown on a slot's plate: a TONE3000 preview's or library source's creator, else "". */
    juce::String creatorFor(vantrel::Slot slot, const juce::String& fileName);

    /** The picture shown on a slot's plate: a preview's picture or the library's tone picture; empty for none. */
    juce::File pictureFor(vantrel::Slot slot, const juce::String& fileName);

    /** Enables the controls that can be used with amp A loaded or not (filled by the amp-controls work). */
    void setControlsLive(bool ampLoaded);
    /** Shows the rigs' knob captures on their tiles (filled by the amp-controls work). */
    void refreshKnobs();
    /** Brings the preset bar in line with the processor's presets: the box lists them in store order and shows
        the current one while the sound still equals it; the step buttons fade with an empty store. */
    void syncPresetBar();

    /** Applies the next (+1) or previous (-1) stored preset, wrapping; without a current one, the first or last. */
    void stepPreset(int direction);

    /** The preset menu as it stands: the presets (the current one ticked while it matches), then save, save
        over, rename and delete. Reads the store again first. */
    juce::PopupMenu presetMenu();

    /** Opens the preset menu under the pill (or the box), over the face; its answer goes to `presetMenuChosen`
        while the face lives. */
    void showPresetMenu();

    /** The menu's answer: a preset applied, the save or rename or delete panel opened, or the current preset
        saved over. 0 does nothing. */
    void presetMenuChosen(int result);

    /** The name the save panel suggests: amp A's name (or "My preset"), numbered past the stored names. */
    juce::String presetSuggestion() const;

    /** Opens the preset panel for `kind` on the current preset. */
    void openPresetPanel(PresetPanel::Kind kind);

    /** The panel's confirmation: checks the name, changes the presets, and closes the panel or says why not. */
    void commitPreset(PresetPanel::Kind kind, const juce::String& presetName, const juce::String& typed);

    /** Opens the face's one type-in box over `area` (design-canvas units) with `text` selected; a box already open
        is cancelled first. On commit `parse` turns the text into the value for `target`; `onDone` runs once when
        the box closes, committed or not. */
    void openTypeIn(juce::Slider& target, juce::Rectangle<float> area, const juce::String& text,
                    std::function<double(const juce::String&, bool&)> parse, std::function<void()> onDone);

    /** Closes the open box (nothing when none is open), applying its value first when `commit`. */
    void closeTypeIn(bool commit);

    /** Typed entry for knob `index` (0..2) and tone fader `index` (0..5). */
    void typeIntoKnob(int index);
    void typeIntoFader(int index);
    /** Typed entry over a fader's readout with the given parser (the face's faders and the amp screen's). */
    void typeIntoFader(bk::ToneFader& fader, std::function<double(const juce::String&, bool&)> parse);

    /** Opens the amp screen for rig `which & 1` when that rig's knob tile is shown; commits an open type-in box
        first. */
    void openAmpScreen(int which);

    /** Shows the second-guitarist menu (when the face has one) with its live knobs, in front with the focus. */
    void openSecondMenu();

    /** A tile's value text: one decimal, halves away from zero, "0.0" for magnitudes below 0.05, "-" for a
        missing value. */
    static juce::String tileValueText(const std::vector<float>& values, int index);

    /** Two knob captures have the same controls: count, then key and range of each (labels not compared). */
    static bool sameSpecs(const std::vector<vantrel::KnobSpec>& a, const std::vector<vantrel::KnobSpec>& b);

    /** Steps `slot` through the library in stepping order (`direction` -1 or +1), skipping models that fail. */
    void stepSlot(vantrel::Slot slot, int direction);

    /** Cycles the rig mode One amp, Two amps, Two players. */
    void cycleSecond();

    /** The canvas transform: design canvas to face pixels. */
    juce::AffineTransform canvasTransform() const { return juce::AffineTransform::scale(scale).translated(offset); }

    /** Shows an update check's result on the update chip (nothing in the board edition). */
    void onUpdateInfo(const tolvane::UpdateInfo& info);

    /** The current layout (wide or narrow). */
    const layouts::FaceLayout& layout() const { return wideLayout ? layoutWide : layoutNarrow; }

    /** Built into the pedal board: no update check, no links, no environment hooks. */
    bool boardEdition() const;

    /** Whether the environment's hooks (TOLVANE_VANTREL_*, TOLVANE_SNAPSHOT_*) may be read: never in the board. */
    bool hooksAllowed() const { return !boardEdition(); }

    /** The ripple hot box and the two links in face pixels. */
    juce::Rectangle<float> region(juce::Rectangle<float> bodyRect) const;
    juce::Rectangle<float> rippleBox() const;

    /** The amp's enclosure, the current layout's body, in face pixels (what the board's amp card shows). */
    juce::Rectangle<float> enclosureArea() const;

    /** The face pixels a moving ripple repaints: its whole drawing, widened to whole pixels and clipped to the
        face; empty when nothing of it is on the face. */
    juce::Rectangle<int> rippleRepaintArea() const;

    float scale = 1.0f;
    juce::Point<float> offset;
    vantrel::VantrelProcessor& processor;
    Skin skin;
    layouts::FaceLayout layoutNarrow, layoutWide;
    bool wideLayout = true;
    Accent panelAccent;
    Accent accent;
    juce::Image woodImage;
    vantrel::FaceState state;
    std::array<TypeableSlider, 3> knobs;
    /** The parameters of knob slots 0..2, from the control table. */
    std::array<const char*, 3> knobIds{};
    bk::KnobLook knobLook;
    /** Rig A's bass, mid and treble faders, then rig B's; labelled from the control table. */
    std::array<bk::ToneFader, 6> toneFaders{
        {bk::ToneFader({}), bk::ToneFader({}), bk::ToneFader({}), bk::ToneFader({}), bk::ToneFader({}), bk::ToneFader({})}};
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 6> toneAttachments;
    std::array<AmpControlsTile, 2> ampTiles;
    std::unique_ptr<AmpScreen> ampScreen;
    std::array<bool, 2> knobTileShown{};
    /** The face's one type-in box, the slider it writes, its parser and its closing call. */
    std::unique_ptr<juce::TextEditor> typeIn;
    juce::Component::SafePointer<juce::Slider> typeInTarget;
    std::function<double(const juce::String&, bool&)> typeInParse;
    std::function<void()> typeInDone;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> knobAttachments;
    std::array<Nameplate, 4> plates;
    GateChip gateChip;
    FootSwitch bypassFoot, secondFoot;
    PowerDot powerDot;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> footAttachment, powerAttachment;
    PillButton doorButton{juce::String::fromUTF8("SECOND GUITARIST  \xe2\x80\xba")};
    /** The second-guitarist menu; only with the second rig. */
    std::unique_ptr<SecondMenu> secondMenu;
    std::array<Ring, 8> rings;
    float lastLevel = 0.0f;
    int echoCountdown = -1;
    float echoStrength = 0.0f;
    bool rippleStill = false;
    /** The update check and its chip; none in the board edition. */
    std::unique_ptr<tolvane::TolvaneUpdates> updates;
    std::unique_ptr<tolvane::UpdateChip> updateChip;
    tolvane::cursor::HouseDefault houseCursor;

    /** The static layer at device resolution, and the pixel scale it was made for. */
    juce::Image paintCache;
    float paintCacheScale = 0.0f;

    /** The wood scaled and turned for the body at device resolution; it outlives `paintCache`, so a fader drag
        (which drops the static layer on every refresh) never rescales the wood. */
    struct WoodCache
    {
        juce::Image image;
        bool wide = false;
        float pixelScale = 0.0f;
        juce::Point<float> bodySize;
    } woodCache;
    /** How often the wood was rescaled (a cost the cache is there to avoid). */
    int woodRescales = 0;

    int lastLatency = -1;
    int rigMode = -1;
    std::vector<float> paramSnapshot;
    int snapshotTicks = 0;
    LibraryTray libraryTray;
    PresetMenuLook presetMenuLook;
    PresetBox presetBox{"preset"};
    PresetButton prevPreset{"<"}, nextPreset{">"}, presetsButton{juce::String::fromUTF8("Presets \xe2\x96\xbe")};
    PresetPanel presetPanel{panelAccent};
    PillButton presetsPill{juce::String::fromUTF8("PRESETS \xe2\x96\xbe")};
    bk::ChevronLook chevronLook;
    int hookTicks = 0;
    /** The preset menu's size factor when it was last shown (the face's scale, at least 1). */
    float presetMenuScale = 1.0f;

    /** The snapshot the environment asked for (read once; never in the board edition). */
    tolvane::snapshot::Request snapshotRequest;

    /** The timer's quality-check hooks as the environment set them at construction (never in the board). */
    struct TimerHooks
    {
        /** TOLVANE_VANTREL_SWITCHES: identifier and value of each token. */
        bool switches = false;
        std::vector<std::pair<juce::String, float>> switchValues;
        /** TOLVANE_VANTREL_CABOFF_AT: the snapshot tick count (plus one) on which "cabon" goes off. */
        bool cabOff = false;
        int cabOffAt = 0;
        /** TOLVANE_VANTREL_PRESET_MENU and TOLVANE_VANTREL_PRESET_PANEL (with the panel's kind), on the hook tick. */
        bool presetMenu = false;
        bool presetPanel = false;
        PresetPanel::Kind presetPanelKind = PresetPanel::Kind::save;
    } timerHooks;

    /** What each tick did to the face's pixels, for the checks of an idle face: whole-face repaints and ripple
        box repaints the timer asked for. */
    int tickRepaints = 0, tickRippleRepaints = 0;

    /** Plate data kept between refreshes: each slot's library source (read again when the slot's file or the
        library's state file changed) and its step flag (again when the slot's model or the library folder
        changed). A fader drag refreshes on every tick; these keep it from reading the library each time. */
    struct SlotCache
    {
        bool sourceValid = false;
        juce::String sourceFile;
        std::filesystem::file_time_type stateTime{};
        vantrel::Library::Source source;

        bool stepValid = false;
        juce::String stepKey;
        std::filesystem::file_time_type folderTime{};
        bool steppable = false;
    };
    std::array<SlotCache, 4> slotCache;
    /** How often the library's sources were read, and its folder scanned for step flags, for the plates. */
    int sourceReads = 0, stepScans = 0;

    /** How the program ends after a snapshot, with its exit status; tests replace it. */
    std::function<void(int)> quit = tolvane::snapshot::quitProgram;

private:
    /** Construction and layout from the control table (Face.cpp): whether this face has a control, the member
        that holds it, its making and wiring (nullptr when it is left out), its attachment and its place. */
    bool hasControl(const FaceControl& control) const;
    juce::Component* controlComponent(const FaceControl& control);
    void addControl(const FaceControl& control);
    juce::Component* prepareControl(const FaceControl& control);
    void prepareKnob(const FaceControl& control);
    void preparePlate(const FaceControl& control);
    void makeAmpScreen();
    void makeSecondMenu();
    void attachControl(const FaceControl& control);
    void placeControl(const FaceControl& control, const juce::AffineTransform& transform);

    /** The backline pedal's drawing steps (FaceBacklinePedal.cpp), in body coordinates. The moving layer: */
    void paintPlayerDots(juce::Graphics& g);
    void paintKnobReadouts(juce::Graphics& g);
    void paintLamps(juce::Graphics& g);
    void paintLatencyReadout(juce::Graphics& g);
    void paintBypassVeil(juce::Graphics& g);
    /** The static layer: */
    void paintBody(juce::Graphics& g);
    void paintEdges(juce::Graphics& g);
    void paintScrews(juce::Graphics& g);
    void paintTitle(juce::Graphics& g);
    void paintStages(juce::Graphics& g);
    void paintCaptions(juce::Graphics& g);
    void paintStereoField(juce::Graphics& g);
    void paintKnobLabels(juce::Graphics& g);
    void paintFootLabels(juce::Graphics& g);
    void paintGateLabel(juce::Graphics& g);
    void paintMaker(juce::Graphics& g);
    void paintSkinCaption(juce::Graphics& g);
    void paintLinks(juce::Graphics& g);
    /** Lettering printed on the body, with its shadow when on wood. */
    void paintPrinted(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour ink, float cx,
                      float baseline, float tracking) const;

    void placeFoot(FootSwitch& foot, juce::Point<float> centre);
    void paintFoot(juce::Graphics& g, const FootSwitch& foot, bool down) const;
    void paintWood(juce::Graphics& g, float pixelScale);
    void openTray(vantrel::Slot slot);
    void flipSwitch(const char* id);
    /** The start-up hooks of the environment (not in the board), the first refresh and the ripple setting. */
    void runStartup();
    bool loadFromPath(vantrel::Slot slot, const juce::String& text);
    bool loadByName(vantrel::Slot slot, const juce::String& name);
    void setKnobsFromText(int rig, const juce::String& text);
    /** Start-up rows that drive the presets, the library tray and its TONE3000 side. */
    void runPresetHooks();
    void runTrayHooks();
    void setFromHook(const char* id, float normalised);
    const vantrel::Library::Source* sourceOf(vantrel::Slot slot, const juce::String& fileName);
    bool steppableNow(vantrel::Slot slot);
    juce::RangedAudioParameter* parameter(const char* id) const;
    float value(const char* id) const;
    int secondMode() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Face)
};

/** The amp processor whose editor is the drawn face (the processor alone keeps the generic editor). */
class VantrelWithFace final : public vantrel::VantrelProcessor
{
public:
    using vantrel::VantrelProcessor::VantrelProcessor;
    juce::AudioProcessorEditor* createEditor() override;
};

} // namespace vantrel_ui
