#include "board/BoardEditor.h"
#include "framework/platform/Environment.h"

#include "board/BoardData.h"
#include "board/BoardPedals.h"

#include "framework/snapshot/Snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace board
{
namespace
{
constexpr float kCanvasW = 1120.0f;
constexpr float kCanvasH = 700.0f;

// Chain slot k's tile on the canvas: the top row runs left to right, the bottom row comes back right to left.
juce::Point<float> slotOrigin(int slot)
{
    const int column = slot < 4 ? slot : 7 - slot;
    return {154.0f + 220.0f * static_cast<float>(column), slot < 4 ? 66.0f : 354.0f};
}

int slotOfCell(int cell)
{
    return cell < 4 ? cell : 11 - cell;
}
} // namespace

float HousePill::labelHeight(float height)
{
    return std::max(0.42f * std::max(height - 1.0f, 0.0f), 9.0f);
}

void HousePill::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const float W = std::max(static_cast<float>(getWidth()) - 1.0f, 0.0f);
    const float H = std::max(static_cast<float>(getHeight()) - 1.0f, 0.0f);
    const juce::Rectangle<float> r(0.5f, 0.5f, W, H);
    juce::ColourGradient body(juce::Colour(0xFFF2D489), 0.5f + 0.35f * W, 0.5f, juce::Colour(0xFF8A6A2E),
                              0.5f + W / 2.0f, 0.5f + H, true);
    body.addColour(0.6, juce::Colour(0xFFC39B46));
    g.setGradientFill(body);
    g.fillRoundedRectangle(r.translated(0.0f, down ? 1.0f : 0.0f), H / 2.0f);
    g.setColour(juce::Colour(0xFF4C3A16).withAlpha(highlighted ? 1.0f : 191.0f / 255.0f));
    g.drawRoundedRectangle(r, H / 2.0f, 1.0f);
    g.setColour(juce::Colour(0xFF241A08));
    g.setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), labelHeight(static_cast<float>(getHeight())),
                         juce::Font::bold));
    g.drawText(juce::String(juce::CharPointer_UTF8("\xe2\x86\xba")) + "  HOUSE CHAIN",
               juce::Rectangle<int>(0, 0, juce::roundToInt(W), juce::roundToInt(H)), juce::Justification::centred,
               false);
}

BoardEditor::BoardEditor(BoardProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p), ampTile(p), focus(p), tunerSheet(p)
{
    {
        int size = 0;
        if (const char* data = assetData("cork-dark-landscape.png", size); data != nullptr && size > 0)
            cork = juce::ImageCache::getFromMemory(data, size);
    }

    for (int i = 0; i < 8; ++i)
    {
        auto tile = std::make_unique<BoardTile>(processor, i);
        tile->onOpen = [this](BoardTile& t) { openPedal(t.pedal); };
        tile->onDrag = [this](BoardTile& t, juce::Point<int> at) { dragTo(t, at); };
        tile->onDrop = [this](BoardTile& t, juce::Point<int> at) { dropAt(t, at); };
        addAndMakeVisible(*tile);
        tiles[static_cast<size_t>(i)] = std::move(tile);
    }

    ampTile.onClick = [this] { openAmp(); };
    addAndMakeVisible(ampTile);
    inJack.onClick = [this] { openTuner(); };
    inJack.onHover = [this](bool inside)
    {
        if (inside && !tunerCoach.isVisible())
            showCoach(false);
        else if (!inside && !tunerCoach.firstRun)
            tunerCoach.setVisible(false);
    };
    addAndMakeVisible(inJack);
    tunerCoach.onDismiss = [this]
    {
        saveCoachSeen();
        tunerCoach.setVisible(false);
    };
    addChildComponent(tunerCoach);
    focus.onClose = [this] { focus.setVisible(false); };
    focus.onPinChanged = [this](int pedal)
    {
        if (pedal < 0 || pedal >= 8)
            return;
        auto& tile = *tiles[static_cast<size_t>(pedal)];
        tile.pinned = processor.isPinned(tile.pedal);
        tile.repaint();
    };
    addChildComponent(focus);
    housePill.onClick = [this] { houseChain(); };
    addAndMakeVisible(housePill);
    addChildComponent(updateChip);
    updateChip.toBehind(&focus);

    {
        juce::Component::SafePointer<BoardEditor> safe(this);
        updates.startAsync(
            [safe](tolvane::UpdateInfo info)
            {
                if (safe != nullptr)
                    safe->showUpdate(info);
            });
    }
    if (tolvane::environment("QUORREL_BOARD_UPDATE_CHIP").startsWithChar('1'))
    {
        tolvane::UpdateInfo info;
        info.available = true;
        info.version = "1.2.1";
        updateChip.setInfo(info, {});
    }

    addChildComponent(tunerSheet);
    acknowledgements.onClose = [this] { acknowledgements.setVisible(false); };
    addChildComponent(acknowledgements);
    micNotice.onUseAnyway = [this]
    {
        processor.micBlockOverride.store(true);
        micGuardTick();
    };
    micNotice.onClose = [this]
    {
        micNoticeClosed = true;
        micGuardTick();
    };
    addChildComponent(micNotice);

    if (const auto fake = tolvane::environmentVariable("QUORREL_BOARD_FAKE_BUILTIN_MIC"))
    {
        fakeBuiltinMic = (*fake)[0] == '1';
        fakeNoBuiltinMic = (*fake)[0] == '0';
    }
    micWatch.onTick = [this] { micGuardTick(); };
    micWatch.startTimer(250);

    if (auto* master = dynamic_cast<juce::RangedAudioParameter*>(processor.parameters.getParameter("master")))
    {
        masterFader = std::make_unique<MasterFader>(*master);
        addAndMakeVisible(*masterFader);
    }

    const auto coach = juce::SystemStats::getEnvironmentVariable("QUORREL_BOARD_COACH", {});
    const bool coachOff = coach.isNotEmpty() && coach[0] == '0';
    if (!coachOff)
    {
        auto* settings = processor.settings();
        if (settings == nullptr || !settings->getBoolValue("tunerCoachSeen", false))
            showCoach(true);
    }

    setResizable(true, true);
    if (auto* constrainer = getConstrainer())
    {
        constrainer->setFixedAspectRatio(1.6);
        constrainer->setSizeLimits(880, 550, 2016, 1260);
    }
    setSize(1280, 800);

    applyHooks();
    micGuardTick();
    if (coach.getIntValue() == 1)
        showCoach(true);

    if (tolvane::environmentVariable("QUORREL_BOARD_SNAPSHOT"))
        scheduleSnapshot();
    else
        scheduleSharedSnapshot();
}

BoardEditor::~BoardEditor()
{
    micWatch.stopTimer();
}

namespace
{
bool startsWith(const char* name, char c)
{
    const auto value = tolvane::environmentVariable(name);
    return value && (*value)[0] == c;
}

void setAndTell(juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.setValueNotifyingHost(normalised);
}
} // namespace

void BoardEditor::loadIntoAmp(const juce::String& value, vantrel::Slot slot)
{
    auto& amp = *processor.amp;
    if (value == "-")
    {
        amp.clearSlot(slot);
        return;
    }
    if ((value.startsWith("/") || value.startsWith("~")) && juce::File::isAbsolutePath(value) &&
        juce::File(value).existsAsFile())
        amp.placeFile(slot, juce::File(value));
    else
        amp.placeNamed(slot, value);
}

void BoardEditor::applyHooks()
{
    const auto snapshot = tolvane::environmentVariable("QUORREL_BOARD_SNAPSHOT");
    const bool snapshotMode = snapshot.has_value();
    if (snapshotMode)
    {
        snapshotFolder = juce::String::fromUTF8(snapshot->c_str());
        if (!startsWith("QUORREL_BOARD_PERSIST", '1'))
        {
            savedState = std::make_shared<juce::MemoryBlock>();
            processor.getStateInformation(*savedState);
        }
    }

    if (snapshotMode && startsWith("QUORREL_BOARD_DEFAULTS", '1'))
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                setAndTell(*ranged, ranged->getDefaultValue());
        for (auto* parameter : processor.amp->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                setAndTell(*ranged, ranged->getDefaultValue());
        houseChain();
    }
    if (const auto amp = tolvane::environmentVariable("QUORREL_BOARD_AMP"))
        loadIntoAmp(juce::String::fromUTF8(amp->c_str()), vantrel::AmpA);
    if (const auto cab = tolvane::environmentVariable("QUORREL_BOARD_CAB"))
        loadIntoAmp(juce::String::fromUTF8(cab->c_str()), vantrel::CabinetA);
    if (snapshotMode && startsWith("QUORREL_BOARD_AMP_ON", '1'))
        if (auto* engaged = dynamic_cast<juce::RangedAudioParameter*>(findAmpParameter("engaged")))
            setAndTell(*engaged, engaged->convertTo0to1(1.0f));
    if (const auto engage = tolvane::environmentVariable("QUORREL_BOARD_ENGAGE"); snapshotMode && engage)
    {
        const int p = juce::String::fromUTF8(engage->c_str()).getIntValue();
        if (p >= 0 && p < 8)
            if (auto* on = processor.parameters.getParameter(juce::String(kPedals[static_cast<size_t>(p)].id) + "_on"))
                setAndTell(*on, on->convertTo0to1(1.0f));
    }
}

juce::AudioProcessorParameter* BoardEditor::findAmpParameter(const juce::String& id) const
{
    for (auto* parameter : processor.amp->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
            withId != nullptr && withId->getParameterID() == id)
            return parameter;
    return nullptr;
}

BoardEditor::SnapshotRun BoardEditor::snapshotRun() const
{
    SnapshotRun run;
    run.folder = snapshotFolder;
    run.coach = tunerCoach.isVisible() && tunerCoach.firstRun;
    run.state = savedState;
    const auto focusChoice = juce::SystemStats::getEnvironmentVariable("QUORREL_BOARD_FOCUS", {});
    if (focusChoice == "vantrel")
        run.ampFocus = true;
    else if (focusChoice.isNotEmpty())
        run.pedal = focusChoice.getIntValue();
    run.tuner = juce::SystemStats::getEnvironmentVariable("QUORREL_BOARD_TUNER", {}).getIntValue() == 1;
    return run;
}

void BoardEditor::scheduleSnapshot()
{
    const auto run = snapshotRun();
    juce::Component::SafePointer<BoardEditor> safe(this);
    juce::Timer::callAfterDelay(1500, [safe, run] { runSnapshot(safe, run); });
}

void BoardEditor::scheduleSharedSnapshot()
{
    const auto request = tolvane::snapshot::fromEnvironment("quorrel");
    if (!request.asked)
        return;
    // The board has no face timer to count ticks on: a tick is the faces' 33 ms, and the board is given at least
    // the time its own snapshot run waits for the amp and the pedals to settle.
    const int delay = std::max(1500, request.tick * 33);
    juce::Component::SafePointer<BoardEditor> safe(this);
    juce::Timer::callAfterDelay(delay,
                                [safe, request]
                                {
                                    if (safe != nullptr)
                                        tolvane::snapshot::quitProgram(tolvane::snapshot::take(*safe, request) ? 0 : 1);
                                });
}

juce::String BoardEditor::prepareSnapshot(const SnapshotRun& run)
{
    juce::String name = run.coach ? "quorrel-coach.png" : "quorrel-board.png";
    micGuardTick();
    if (micNotice.isVisible())
        name = "quorrel-micblock.png";
    if (run.pedal >= 0 && run.pedal < 8)
    {
        openPedal(run.pedal);
        name = "quorrel-focus-" + juce::String(kPedals[static_cast<size_t>(run.pedal)].id) + ".png";
    }
    else if (run.ampFocus)
    {
        openAmp();
        name = "quorrel-focus-vantrel.png";
    }
    else if (run.tuner)
    {
        openTuner();
        name = "quorrel-tuner.png";
    }
    return name;
}

void BoardEditor::runSnapshot(juce::Component::SafePointer<BoardEditor> safe, SnapshotRun run)
{
    if (safe == nullptr)
        return;
    const auto name = safe->prepareSnapshot(run);
    const int delay = run.ampFocus || run.tuner ? 900 : 0;
    juce::Timer::callAfterDelay(delay,
                                [safe, run, name]
                                {
                                    if (safe == nullptr)
                                        return;
                                    const bool written = safe->captureSnapshot(run, name);
                                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                                    {
                                        if (!written)
                                            app->setApplicationReturnValue(1);
                                        app->systemRequestedQuit();
                                    }
                                });
}

bool BoardEditor::captureSnapshot(const SnapshotRun& run, const juce::String& name)
{
    bool written = false;
    // Only an absolute folder is accepted: a relative one would land wherever the program happened to start.
    if (juce::File::isAbsolutePath(run.folder))
    {
        const auto image = createComponentSnapshot(getLocalBounds(), true, 2.0f);
        const auto file = juce::File(run.folder).getChildFile(name);
        file.deleteFile();
        juce::FileOutputStream out(file, 16384);
        if (out.openedOk())
            written = juce::PNGImageFormat().writeImageToStream(image, out);
    }
    if (run.state != nullptr)
        processor.setStateInformation(run.state->getData(), static_cast<int>(run.state->getSize()));
    return written;
}

void BoardEditor::micGuardTick()
{
    const int t = guardTicks++;
    if (t % 4 == 0)
    {
        const int fake = fakeBuiltinMic ? 1 : fakeNoBuiltinMic ? 0 : -1;
        micguard::deviceCheck(processor, micguard::inputInUse(micguard::standaloneDevices()), fake, classifyInput);
    }
    const bool fuzz = micguard::fuzzOn(processor);
    const bool amp = micguard::ampOn(processor);
    const bool danger = processor.micBlock.load() && !processor.micBlockOverride.load() && (fuzz || amp);
    if (!danger)
    {
        micNoticeClosed = false;
        if (micNotice.isVisible())
            micNotice.setVisible(false);
        return;
    }
    if (micNoticeClosed)
    {
        if (micNotice.isVisible())
            micNotice.setVisible(false);
        return;
    }
    micNotice.message = micguard::message(fuzz, amp);
    micNotice.repaint();
    micNotice.scale = canvasScale;
    micNotice.setBounds(toWindow(350.0f, 241.0f, 420.0f, 178.0f));
    // A tile dragged since stays in front of its siblings: the warning must not open underneath it.
    micNotice.toFront(false);
    if (!micNotice.isVisible())
        micNotice.setVisible(true);
}

juce::Rectangle<int> BoardEditor::toWindow(float x, float y, float w, float h) const
{
    const float s = canvasScale;
    return {juce::roundToInt(x * s + canvasOrigin.x), juce::roundToInt(y * s + canvasOrigin.y), juce::roundToInt(w * s),
            juce::roundToInt(h * s)};
}

void BoardEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const float s = std::min(static_cast<float>(w) / kCanvasW, static_cast<float>(h) / kCanvasH);
    canvasScale = s;
    canvasOrigin = {(static_cast<float>(w) - kCanvasW * s) / 2.0f, (static_cast<float>(h) - kCanvasH * s) / 2.0f};

    layoutTiles();
    auto jack = toWindow(33.5f, 162.5f, 77.0f, 77.0f);
    inJack.setBounds(jack.getX(), jack.getY(), juce::roundToInt(77.0f * s), juce::roundToInt(77.0f * s));
    ampTile.setBounds(toWindow(25.92f, 259.92f, 92.16f, 157.36f));
    if (tunerCoach.isVisible())
    {
        tunerCoach.repaint();
        tunerCoach.setBounds(toWindow(93.57595f, 153.27847f, 330.9367f, 250.12659f));
        tunerCoach.setVisible(true);
    }
    if (tunerSheet.isVisible())
        tunerSheet.setBounds(0, 0, w, h);
    if (acknowledgements.isVisible())
        acknowledgements.setBounds(0, 0, w, h);
    micNotice.scale = s;
    micNotice.repaint();
    micNotice.setBounds(toWindow(350.0f, 241.0f, 420.0f, 178.0f));
    housePill.setBounds(toWindow(476.0f, 646.0f, 168.0f, 34.0f));
    if (masterFader != nullptr)
        masterFader->setBounds(toWindow(988.0f, 66.0f, 120.0f, 618.0f));
    {
        const int chipW = juce::roundToInt(64.0f * s);
        const int chipH = juce::roundToInt(28.0f * s);
        const int right = masterFader != nullptr ? masterFader->getX() : w;
        const auto pill = housePill.getBounds();
        updateChip.setBounds((right + pill.getRight()) / 2 - chipW / 2, pill.getY() + pill.getHeight() / 2 - chipH / 2,
                             chipW, chipH);
    }
    if (focus.isVisible())
        focus.setBounds(0, 0, w, h);
}

void BoardEditor::showUpdate(const tolvane::UpdateInfo& info)
{
    updateChip.setInfo(info, [](const juce::String& version)
                       { tolvane::TolvaneUpdates::writeSnooze("quorrel-board", version); });
}

void BoardEditor::layoutTiles()
{
    for (int k : {0, 1, 2, 3, 7, 6, 5, 4})
    {
        int p = k;
        if (auto* slot = processor.parameters.getRawParameterValue("pos" + juce::String(k)))
            p = juce::jlimit(0, 7, static_cast<int>(slot->load()));
        const auto at = slotOrigin(k);
        tiles[static_cast<size_t>(p)]->setBounds(toWindow(at.x, at.y, 152.0f, 270.0f));
    }
}

int BoardEditor::hitCell(juce::Point<float> p) const
{
    const float s = canvasScale;
    for (int c = 0; c < 8; ++c)
    {
        const float left = (154.0f + 220.0f * static_cast<float>(c % 4)) * s + canvasOrigin.x - 34.0f * s;
        const float top = (66.0f + 288.0f * static_cast<float>(c / 4)) * s + canvasOrigin.y - 9.0f * s;
        if (left <= p.x && p.x < left + 220.0f * s && top <= p.y && p.y < top + 288.0f * s)
            return c;
    }
    return -1;
}

void BoardEditor::dragTo(BoardTile&, juce::Point<int> p)
{
    const int cell = hitCell(p.toFloat());
    if (cell != dropCell)
    {
        dropCell = cell;
        repaint();
    }
}

void BoardEditor::dropAt(BoardTile& tile, juce::Point<int> p)
{
    dropCell = -1;
    const int cell = hitCell(p.toFloat());
    if (cell >= 0)
    {
        const int slot = slotOfCell(cell);
        auto order = processor.currentOrder();
        const int d = tile.pedal;
        const int e = order[static_cast<size_t>(slot)];
        if (d != e && !processor.isPinned(d) && !processor.isPinned(e))
        {
            int j = slot;
            for (int i = 7; i >= 0; --i)
                if (order[static_cast<size_t>(i)] == d)
                {
                    j = i;
                    break;
                }
            order[static_cast<size_t>(j)] = e;
            order[static_cast<size_t>(slot)] = d;
            processor.setOrder(order);
        }
    }
    layoutTiles();
    repaint();
}

void BoardEditor::houseChain()
{
    const auto order = processor.currentOrder();
    std::array<int, 8> result;
    result.fill(-1);
    std::array<bool, 8> used{};
    for (size_t k = 0; k < 8; ++k)
        if (order[k] >= 0 && order[k] < 8 && processor.isPinned(order[k]))
        {
            result[k] = order[k];
            used[static_cast<size_t>(order[k])] = true;
        }
    size_t next = 0;
    for (size_t k = 0; k < 8; ++k)
    {
        if (result[k] >= 0)
            continue;
        while (next < 8 && used[next])
            ++next;
        result[k] = static_cast<int>(next);
        used[next] = true;
    }
    processor.setOrder(result);
    layoutTiles();
    repaint();
}

void BoardEditor::openPedal(int pedal)
{
    if (pedal < 0 || pedal >= 8)
        return;
    focus.setBounds(getLocalBounds());
    focus.showEngine(pedal);
    focus.setVisible(true);
    focus.toFront(true);
}

void BoardEditor::openAmp()
{
    tunerCoach.setVisible(false);
    focus.setBounds(getLocalBounds());
    focus.showAmp(std::unique_ptr<juce::Component>(processor.amp->createEditor()));
    focus.resized();
    focus.repaint();
    focus.setVisible(true);
    focus.toFront(true);
}

void BoardEditor::openTuner()
{
    if (tunerCoach.isVisible() && tunerCoach.firstRun)
        saveCoachSeen();
    tunerCoach.setVisible(false);
    tunerSheet.setBounds(getLocalBounds());
    tunerSheet.open();
}

void BoardEditor::showAcknowledgements()
{
    acknowledgements.setBounds(getLocalBounds());
    acknowledgements.setVisible(true);
    acknowledgements.toFront(true);
    // Shown from the board's pop-up menu, whose window still holds the system's focus.
    takeFocusAfterMenu(acknowledgements);
}

void BoardEditor::mouseUp(const juce::MouseEvent& event)
{
    // Right click, or Control-click for a one-button mouse.
    if (!event.mods.isPopupMenu() && !event.mods.isCtrlDown())
        return;
    juce::PopupMenu menu;
    menu.addItem(1, "Acknowledgements");
    juce::Component::SafePointer<BoardEditor> safe(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMousePosition(),
                       [safe](int result)
                       {
                           if (result == 1 && safe != nullptr)
                               safe->showAcknowledgements();
                       });
}

void BoardEditor::showCoach(bool firstRun)
{
    tunerCoach.firstRun = firstRun;
    tunerCoach.repaint();
    tunerCoach.setBounds(toWindow(93.57595f, 153.27847f, 330.9367f, 250.12659f));
    tunerCoach.setVisible(true);
}

void BoardEditor::saveCoachSeen()
{
    processor.saveSetting("tunerCoachSeen", true);
}

void BoardEditor::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    juce::ColourGradient surround(juce::Colour(0xFF221B15), w / 2.0f, 0.0f, juce::Colour(0xFF0A0705), w / 2.0f, h,
                                  false);
    surround.addColour(0.6, juce::Colour(0xFF120D09));
    g.setGradientFill(surround);
    g.fillAll();

    juce::Graphics::ScopedSaveState canvasState(g);
    g.addTransform(juce::AffineTransform::scale(canvasScale).translated(canvasOrigin.x, canvasOrigin.y));

    const juce::Rectangle<float> board(28.0f, 8.0f, 1064.0f, 684.0f);
    g.setColour(juce::Colour(0xBF000000));
    g.fillRoundedRectangle(board.translated(0.0f, 10.0f), 22.0f);
    {
        juce::Graphics::ScopedSaveState clipState(g);
        juce::Path clip;
        clip.addRoundedRectangle(board, 22.0f);
        g.reduceClipRegion(clip);
        if (cork.isValid() && cork.getWidth() > 0 && cork.getHeight() > 0)
        {
            const float iw = static_cast<float>(cork.getWidth());
            const float ih = static_cast<float>(cork.getHeight());
            const float k = std::max(1064.0f / iw, 684.0f / ih);
            g.drawImageTransformed(cork, juce::AffineTransform::scale(k).translated(28.0f + (1064.0f - iw * k) / 2.0f,
                                                                                    8.0f + (684.0f - ih * k) / 2.0f));
        }
        else
        {
            g.fillAll(juce::Colour(0xFF8A5A2C));
        }
        g.setColour(juce::Colour(0x1A000000));
        g.fillRect(board);
    }
    g.setColour(juce::Colour(0xE6140C06));
    g.drawRoundedRectangle(board, 22.0f, 2.0f);

    const juce::Font maker(juce::Font::getDefaultSerifFontName(), 21.0f, juce::Font::plain);
    const juce::Font product(juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::plain);
    const juce::String makerText("T O L V A N E"), productText("Q U O R R E L");
    const float w1 = maker.getStringWidthFloat(makerText);
    const float w2 = product.getStringWidthFloat(productText);
    const float x0 = 560.0f - (35.0f + w1 + 15.0f + w2) / 2.0f;
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xFFF2D489), x0, 25.0f, juce::Colour(0xFF8A6A2E), x0 + 24.0f, 47.0f, false));
    g.drawEllipse(x0 + 2.0f, 26.0f, 20.0f, 20.0f, 3.4f);
    g.setColour(juce::Colour(0xFFEFE6D2));
    g.setFont(maker);
    g.drawText(makerText, juce::Rectangle<float>(x0 + 35.0f, 22.0f, w1, 28.0f), juce::Justification::centredLeft,
               false);
    g.setColour(juce::Colour(0xFFCFC4AB));
    g.setFont(product);
    g.drawText(productText, juce::Rectangle<float>(x0 + 35.0f + w1 + 15.0f, 24.0f, w2, 24.0f),
               juce::Justification::centredLeft, false);

    if (dropCell >= 0)
    {
        const float c = static_cast<float>(dropCell % 4);
        const float r = static_cast<float>(dropCell / 4);
        g.setColour(juce::Colour(0x66F2D489));
        g.drawRoundedRectangle(154.0f + 220.0f * c - 5.0f, 66.0f + 288.0f * r - 5.0f, 162.0f, 280.0f, 10.0f, 3.0f);
    }

    paintArrows(g);
}

void BoardEditor::paintArrows(juce::Graphics& g)
{
    enum class Way
    {
        right,
        left,
        down
    };
    const auto arrow = [&g](float x, float y, Way way)
    {
        juce::Path p;
        switch (way)
        {
        case Way::right:
            p.addTriangle(x - 6.6f, y - 11.0f, x - 6.6f, y + 11.0f, x + 8.8f, y);
            break;
        case Way::left:
            p.addTriangle(x + 6.6f, y - 11.0f, x + 6.6f, y + 11.0f, x - 8.8f, y);
            break;
        case Way::down:
            p.addTriangle(x - 11.0f, y - 6.6f, x + 11.0f, y - 6.6f, x, y + 8.8f);
            break;
        }
        g.setColour(juce::Colour(0x59FFF4DC));
        g.fillPath(p, juce::AffineTransform::translation(0.0f, 1.6f));
        g.setColour(juce::Colour(0xFF0D0A08));
        g.fillPath(p);
    };
    const auto socket = [&g](float y, const juce::String& label)
    {
        g.setColour(juce::Colour(0x8C000000));
        g.fillEllipse(57.0f, y - 12.0f, 30.0f, 30.0f);
        juce::ColourGradient body(juce::Colour(0xFFFDFDFD), 66.0f, y - 9.0f, juce::Colour(0xFF6A6F73), 79.5f, y + 15.0f,
                                  true);
        body.addColour(0.55, juce::Colour(0xFFB9BEC2));
        g.setGradientFill(body);
        g.fillEllipse(57.0f, y - 15.0f, 30.0f, 30.0f);
        g.setColour(juce::Colour(0xFF14100C));
        g.drawEllipse(57.0f, y - 15.0f, 30.0f, 30.0f, 2.0f);
        g.fillEllipse(65.7f, y - 6.3f, 12.6f, 12.6f);
        g.setColour(juce::Colour(0xFFEFE6D2));
        g.setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 9.0f, juce::Font::bold));
        g.drawText(label, juce::Rectangle<float>(32.0f, y + 18.0f, 80.0f, 14.0f), juce::Justification::centred, false);
    };
    arrow(340.0f, 201.0f, Way::right);
    arrow(340.0f, 489.0f, Way::left);
    arrow(560.0f, 201.0f, Way::right);
    arrow(560.0f, 489.0f, Way::left);
    arrow(780.0f, 201.0f, Way::right);
    arrow(780.0f, 489.0f, Way::left);
    arrow(890.0f, 345.0f, Way::down);
    socket(201.0f, "IN");
    arrow(116.0f, 201.0f, Way::right);
    arrow(131.0f, 384.8364f, Way::left);
    arrow(72.0f, 423.2f, Way::down);
    socket(489.0f, "OUT");
}

} // namespace board
