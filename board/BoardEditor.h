#pragma once

#include "board/Acknowledgements.h"
#include "board/BoardFocus.h"
#include "board/BoardMicGuard.h"
#include "board/BoardProcessor.h"
#include "board/BoardTile.h"
#include "board/BoardVantrel.h"
#include "board/InJack.h"
#include "board/MasterFader.h"
#include "board/TunerCoach.h"
#include "board/TunerSheet.h"
#include "framework/cursor/HouseDefault.h"
#include "framework/platform/InputDevice.h"
#include "framework/updates/TolvaneUpdates.h"
#include "framework/updates/UpdateChip.h"

#include <JuceModules.h>
#include <array>
#include <memory>

namespace board
{

/** The pill under the board that puts the pedals back in the house chain (pinned pedals stay). */
class HousePill : public juce::Button
{
public:
    HousePill() : juce::Button("house") {}
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    /** The label's height for a pill `height` pixels high. */
    static float labelHeight(float height);
};

/** Quorrel's face: a cork board with the eight pedal tiles in a U-shaped chain, the amp tile, the input jack, the
    master fader and the house pill, plus the overlays (focus view, tuner sheet, tuner hint, microphone notice,
    acknowledgements). Everything is designed on a 1120 x 700 canvas scaled and centred in the window. The chain
    order lives only in the processor's slot parameters; the editor re-reads it on every layout and drop.
    Message thread only. */
class BoardEditor : public juce::AudioProcessorEditor
{
public:
    explicit BoardEditor(BoardProcessor& processor);
    ~BoardEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& event) override;

    /** Places the eight tiles by the chain-slot parameters. */
    void layoutTiles();
    /** Back to the house order, pinned pedals keeping their slots. */
    void houseChain();
    /** Shows the embedded amp's face in the focus view. */
    void openAmp();
    /** Opens the tuner sheet. */
    void openTuner();
    /** Opens the focus view on pedal `pedal` (0 to 7; anything else is ignored). */
    void openPedal(int pedal);
    /** Shows the acknowledgements viewer over the whole board. */
    void showAcknowledgements();
    /** Hands an update-check result to the chip, with the snooze that remembers the offered version. */
    void showUpdate(const tolvane::UpdateInfo& info);

    /** The window rectangle of a canvas rectangle. */
    juce::Rectangle<int> toWindow(float x, float y, float w, float h) const;
    /** The visual cell (0 to 7) under a point in the editor's pixels, -1 when none. */
    int hitCell(juce::Point<float> p) const;
    /** A drag step and a drop of `tile` at `p` (editor pixels). */
    void dragTo(BoardTile& tile, juce::Point<int> p);
    void dropAt(BoardTile& tile, juce::Point<int> p);

    /** One run of the built-in microphone guard: every fourth run (the first included) asks the device, then the
        notice is shown, refreshed or hidden by the flags and the high-gain stages. */
    void micGuardTick();

    /** The guard's 250 ms timer. */
    class MicWatch : public juce::Timer
    {
    public:
        ~MicWatch() override { stopTimer(); }
        void timerCallback() override
        {
            if (onTick)
                onTick();
        }
        std::function<void()> onTick;
    };

    /** What a snapshot run shows and where it writes (see `scheduleSnapshot`). */
    struct SnapshotRun
    {
        juce::String folder;
        int pedal = -1;
        bool ampFocus = false;
        bool tuner = false;
        bool coach = false;
        std::shared_ptr<juce::MemoryBlock> state;
    };
    /** The run the environment asks for (folder, focus, tuner, the hint and the state saved before the hooks). */
    SnapshotRun snapshotRun() const;
    /** Opens what the run asks for and returns the picture's file name. */
    juce::String prepareSnapshot(const SnapshotRun& run);
    /** Writes the board at twice its size as `name` into the run's folder (only an absolute folder), then restores
        the saved state. True when the picture was written. */
    bool captureSnapshot(const SnapshotRun& run, const juce::String& name);

    /** The path of the snapshot folder, empty outside snapshot mode ("QUORREL_BOARD_SNAPSHOT"). */
    juce::String snapshotFolder;

    /** The chain arrows and the IN and OUT sockets, in canvas units. */
    void paintArrows(juce::Graphics& g);

    BoardProcessor& processor;
    tolvane::cursor::HouseDefault houseDefault;
    float canvasScale = 1.0f;
    juce::Point<float> canvasOrigin;
    juce::Image cork;
    std::array<std::unique_ptr<BoardTile>, 8> tiles;
    HousePill housePill;
    tolvane::TolvaneUpdates updates{"quorrel-board", "1.2.15"};
    tolvane::UpdateChip updateChip{
        tolvane::UpdateChip::Palette{juce::Colour(0xFFD4A95A), juce::Colour(0xFFF2D08E), juce::Colour(0xFFEFE3C8)}};
    int dropCell = -1;
    std::unique_ptr<MasterFader> masterFader;
    AmpTile ampTile;
    InJack inJack;
    TunerCoach tunerCoach;
    BoardFocus focus;
    TunerSheet tunerSheet;
    Acknowledgements acknowledgements;
    MicNotice micNotice;
    bool micNoticeClosed = false;
    bool fakeBuiltinMic = false;
    bool fakeNoBuiltinMic = false;
    int guardTicks = 0;
    /** How the guard classifies the input; the system's own cards unless a test replaces it. */
    micguard::Classifier classifyInput = [](const juce::String& type, const juce::String& name)
    { return tolvane::classifyInputDevice(type, name); };
    MicWatch micWatch;

private:
    void showCoach(bool firstRun);
    void saveCoachSeen();
    /** The start-up hooks of the environment (parameters, amp and cabinet, the snapshot run). */
    void applyHooks();
    /** Loads `value` into the amp's `slot`: "-" empties it, an existing regular file by path, else by name. */
    void loadIntoAmp(const juce::String& value, vantrel::Slot slot);
    juce::AudioProcessorParameter* findAmpParameter(const juce::String& id) const;
    /** In snapshot mode: 1.5 s after construction, open what the hooks ask for and capture the board, then quit. */
    void scheduleSnapshot();
    static void runSnapshot(juce::Component::SafePointer<BoardEditor> safe, SnapshotRun run);
    /** TOLVANE_SNAPSHOT_DIR, the hook every program shares: once the board has settled, "quorrel.png" of the board
        as it starts (or TOLVANE_SNAPSHOT_NAME, at TOLVANE_SNAPSHOT_SCALE), then the program ends. */
    void scheduleSharedSnapshot();

    std::shared_ptr<juce::MemoryBlock> savedState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoardEditor)
};

} // namespace board
