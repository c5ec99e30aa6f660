// Stennor's face on the real processor: the needle model, the controls and what they write, the tuning menu, the
// start-up and snapshot hooks, the chrome cache, the microphone check, callbacks that outlive the face, and
// pictures of the face for a person to look at.
#include "framework/platform/InputDevice.h"
#include "plugins/stennor/PluginEditor.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/plugins/stennor/StennorHarness.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
using Face = stennor_ui::StennorAudioProcessorEditor;
using tolvane::test::ScopedEnvironment;
using Reading = tolvane::tuner::Tuner::Reading;
namespace fs = std::filesystem;

constexpr double kTick = 1.0 / 60.0;

juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

Reading reading(bool valid, int note, float cents, bool locked = false, int lockCount = 0)
{
    Reading r;
    r.valid = valid;
    r.locked = locked;
    r.hz = static_cast<float>(stennor::test::noteHz(note + cents / 100.0));
    r.nearest = r.target = valid ? note : -1;
    r.centsNearest = r.centsTarget = cents;
    r.string = 0;
    r.lockCount = lockCount;
    return r;
}

/** Menus open now (an open popup menu is a modal component). */
int openMenus()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

using tolvane::test::mouseAt;

/** The processor and its face, with the face's clock and live reading in the test's hands. */
class StennorFace : public ::testing::Test
{
protected:
    Face& open()
    {
        face = std::make_unique<Face>(*pedal);
        face->clock = [this] { return now; };
        face->readingSource = [this] { return live; };
        face->quit = [this](int status) { quitStatus = status; };
        return *face;
    }

    /** One tick, `seconds` after the previous one. */
    void tickAfter(double seconds = kTick)
    {
        now += seconds;
        face->tick();
    }

    void set(const char* id, float value) { stennor::test::setParameter(*pedal, id, value); }
    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    static void writePng(const juce::Image& image, const juce::String& name)
    {
        const auto file = juce::File(tolvane::test::outputFolder("stennor").string()).getChildFile(name + ".png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }

    ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
    ScopedEnvironment noReading{"TOLVANE_STENNOR_READING", std::nullopt};
    ScopedEnvironment noParams{"TOLVANE_STENNOR_PARAMS", std::nullopt};
    ScopedEnvironment noMenu{"TOLVANE_STENNOR_MENU", std::nullopt};
    ScopedEnvironment noSnapshot{"TOLVANE_SNAPSHOT_DIR", std::nullopt};
    std::unique_ptr<stennor::StennorAudioProcessor> pedal = stennor::test::makeProcessor();
    std::unique_ptr<Face> face;
    double now = 100.0;
    Reading live = reading(false, -1, 0.0f);
    int quitStatus = -1;
};

//==============================================================================
TEST_F(StennorFace, NeedleHoldsStillForTheFirstTenthThenApproachesWithoutOvershoot)
{
    open();
    tickAfter();
    live = reading(true, 45, 20.0f);
    const double start = now + kTick;
    double highest = 0.0;
    while (now < start + 2.0)
    {
        tickAfter();
        if (now - start < 0.1 - 1e-9)
        {
            EXPECT_EQ(face->needle, 0.0) << "held at " << now - start;
        }
        highest = std::max(highest, face->needle);
    }
    EXPECT_NEAR(face->needle, 20.0, 0.01);
    EXPECT_LE(highest, 20.0 + 1e-9); // critically damped: no overshoot

    // Beyond +-50 cents the needle aims at the end of the scale; the readout is not clamped by the model.
    live = reading(true, 45, 80.0f);
    for (int i = 0; i < 180; ++i)
        tickAfter();
    EXPECT_NEAR(face->needle, 50.0, 0.01);
}

TEST_F(StennorFace, LockSnapsTheNeedleToTheCentreWithASmallOvershoot)
{
    open();
    live = reading(true, 45, 20.0f);
    for (int i = 0; i < 120; ++i)
        tickAfter();
    live = reading(true, 45, 20.0f, true);
    double lowest = face->needle;
    for (int i = 0; i < 60; ++i)
    {
        tickAfter();
        lowest = std::min(lowest, face->needle);
    }
    EXPECT_LT(lowest, -0.1); // it swings past the centre ...
    EXPECT_GT(lowest, -3.0); // ... a little
    EXPECT_NEAR(face->needle, 0.0, 0.05);
    EXPECT_TRUE(face->lockShown);
}

TEST_F(StennorFace, ReadoutMovesInStepsOfAtLeastSixTenthsAtMostEveryHundredTwentyMilliseconds)
{
    open();
    live = reading(true, 45, -30.0f);
    double lastChange = -1.0;
    int lastShown = face->shownCents;
    int changes = 0;
    for (int i = 0; i < 120; ++i)
    {
        tickAfter();
        if (face->shownCents != lastShown)
        {
            if (lastChange > 0.0)
            {
                EXPECT_GT(now - lastChange, 0.12);
            }
            lastChange = now;
            lastShown = face->shownCents;
            ++changes;
        }
    }
    EXPECT_GT(changes, 2);
    EXPECT_EQ(face->shownCents, -30);
    EXPECT_NEAR(face->needle, -30.0, 0.05);
}

TEST_F(StennorFace, LosingThePitchKeepsTheNeedleAndSlowsItsRate)
{
    open();
    live = reading(true, 45, 25.0f);
    for (int i = 0; i < 12; ++i)
        tickAfter();
    const double needle = face->needle, rate = face->needleRate;
    ASSERT_GT(rate, 1.0);
    live = reading(false, -1, 0.0f);
    tickAfter();
    EXPECT_EQ(face->needle, needle);
    EXPECT_DOUBLE_EQ(face->needleRate, rate * 0.8);
    tickAfter();
    EXPECT_DOUBLE_EQ(face->needleRate, rate * 0.64);
    EXPECT_FALSE(face->lockShown);
}

TEST_F(StennorFace, AStalledTickStepsTheNeedleAsOneNominalTick)
{
    // Two faces reach the moving phase; one then sees a tick of 1 s, the other a nominal 1/60 s.
    const auto run = [this](double lastStep)
    {
        open();
        now = 100.0;
        live = reading(true, 45, 20.0f);
        for (int i = 0; i < 8; ++i)
            tickAfter();
        tickAfter(lastStep);
        return face->needle;
    };
    const double nominal = run(kTick);
    const double stalled = run(1.0);
    EXPECT_NEAR(stalled, nominal, 1e-9);
    EXPECT_GT(nominal, 0.0);
}

TEST_F(StennorFace, ChromaticModeFollowsTheNearestNote)
{
    set("mode", 2);
    open();
    live = reading(true, 45, 0.0f);
    live.centsNearest = -10.0f;
    live.centsTarget = 30.0f;
    for (int i = 0; i < 120; ++i)
        tickAfter();
    EXPECT_NEAR(face->needle, -10.0, 0.05);
}

TEST_F(StennorFace, LockEventsGlowAndMarkTheLockedString)
{
    open();
    tickAfter();
    const struct
    {
        int mode;
        bool valid;
        int target;
        std::set<int> marked;
    } cases[] = {
        {0, true, 40, {6}}, // low E of E Standard
        {0, true, 64, {1}}, // high E
        {0, true, 41, {}},  // no string of the tuning
        {0, false, 40, {}}, // lock count moved without a pitch: glow only
        {2, true, 40, {}},  // chromatic: nothing to mark
        {1, true, 28, {4}}, // bass E1
    };
    int count = 0;
    for (const auto& c : cases)
    {
        set("mode", static_cast<float>(c.mode));
        face->tunedStrings.clear();
        tickAfter();
        live = reading(c.valid, c.target, 0.0f, c.valid, ++count);
        tickAfter();
        EXPECT_EQ(face->tunedStrings, c.marked) << "mode " << c.mode << " target " << c.target;
        EXPECT_DOUBLE_EQ(face->flashUntil, now + 0.9);
        EXPECT_EQ(face->lastRepaint, Face::Repainted::whole);
    }

    // The glow lasts 0.9 s and repaints the display once more after it ends; then a quiet face repaints nothing.
    live.lockCount = count;
    tickAfter(0.5);
    EXPECT_EQ(face->lastRepaint, Face::Repainted::display);
    tickAfter(0.5);
    EXPECT_EQ(face->lastRepaint, Face::Repainted::display);
    tickAfter();
    EXPECT_EQ(face->lastRepaint, Face::Repainted::nothing);
}

TEST_F(StennorFace, FirstTickSyncsRepaintsAndChecksTheMicrophone)
{
    pedal->builtInMicInput = true;
    open();
    tickAfter();
    EXPECT_EQ(face->lastRepaint, Face::Repainted::whole);
    EXPECT_FALSE(pedal->builtInMicInput.load()); // no stand-alone wrapper here
}

//==============================================================================
TEST(StennorSeg, ClicksPickTheCellUnderThePointer)
{
    stennor_ui::Seg seg;
    seg.setItems({"GUITAR", "BASS", "CHROM"});
    seg.setBounds(0, 0, 150, 20);
    std::vector<int> calls;
    seg.onChange = [&](int i) { calls.push_back(i); };

    const struct
    {
        float x;
        int index;
    } clicks[] = {{149.0f, 2}, {0.0f, 0}, {0.0f, 0}, {50.5f, 1}, {49.9f, 0}};
    for (const auto& c : clicks)
    {
        seg.mouseDown(mouseAt(seg, {c.x, 10.0f}));
        EXPECT_EQ(seg.getSelected(), c.index) << "x " << c.x;
    }
    EXPECT_EQ(calls, (std::vector<int>{2, 0, 0, 1, 0})); // a click on the chosen cell still reports

    juce::Component parent;
    parent.addAndMakeVisible(seg);
    parent.setEnabled(false);
    seg.mouseDown(mouseAt(seg, {149.0f, 10.0f}));
    EXPECT_EQ(seg.getSelected(), 0);
    EXPECT_EQ(calls.size(), 5u);

    for (const auto& [index, count, stored] :
         std::vector<std::tuple<int, int, int>>{{-1, 3, 0}, {5, 3, 2}, {1, 3, 1}, {1, 1, 0}, {2, 0, 0}})
        EXPECT_EQ(stennor_ui::Seg::selectionFor(index, count), stored);
}

TEST_F(StennorFace, A4KeysStepWithinTheRange)
{
    open();
    const struct
    {
        float start;
        bool up;
        float result;
    } cases[] = {{440, true, 441},  {444, true, 445},  {445, true, 445}, {436, false, 436},
                 {437, false, 436}, {445, false, 444}, {436, true, 437}};
    for (const auto& c : cases)
    {
        set("a4", c.start);
        (c.up ? face->a4Up : face->a4Down).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_EQ(param("a4"), c.result) << c.start << (c.up ? " up" : " down");
    }
}

TEST_F(StennorFace, TuningChipNamesTheTuningOfTheInstrument)
{
    open();
    const struct
    {
        int mode, tuning, bassdown;
        const char* text;
        bool enabled;
    } cases[] = {
        {0, 0, 0, "E STANDARD", true}, {0, 1, 3, "E\xe2\x99\xad STANDARD", true},
        {0, 11, 0, "DADGAD", true},    {0, 16, 0, "7 B STANDARD", true},
        {1, 5, 0, "STANDARD", true},   {1, 5, 3, "DOWN 3", true},
        {1, 0, 6, "DOWN 6", true},     {2, 1, 0, "E\xe2\x99\xad STANDARD", false},
    };
    for (const auto& c : cases)
    {
        set("mode", static_cast<float>(c.mode));
        set("tuning", static_cast<float>(c.tuning));
        set("bassdown", static_cast<float>(c.bassdown));
        tickAfter();
        EXPECT_EQ(face->tuningChip.getButtonText(), utf8(c.text));
        EXPECT_EQ(face->tuningChip.isEnabled(), c.enabled) << c.text;
        EXPECT_EQ(face->modeSeg.getSelected(), c.mode);
    }
}

TEST_F(StennorFace, InstrumentSelectorWritesTheModeAndForgetsTunedStrings)
{
    open();
    face->tunedStrings = {1, 2};
    face->modeSeg.mouseDown(mouseAt(face->modeSeg, {149.0f, 10.0f}));
    EXPECT_EQ(param("mode"), 2.0f);
    EXPECT_TRUE(face->tunedStrings.empty());
    face->tunedStrings = {3};
    face->modeSeg.mouseDown(mouseAt(face->modeSeg, {149.0f, 10.0f}));
    EXPECT_TRUE(face->tunedStrings.empty());
}

//==============================================================================
std::vector<std::pair<int, juce::String>> itemsOf(const juce::PopupMenu& menu, std::vector<bool>* ticks = nullptr)
{
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        items.emplace_back(item.itemID, item.text);
        if (ticks != nullptr)
            ticks->push_back(item.isTicked);
    }
    return items;
}

TEST(StennorMenu, LinesNameTheTuningAndItsNotes)
{
    using tolvane::tuner::kTunings;
    EXPECT_EQ(Face::menuLine(kTunings[0]), "E Standard   E A D G B E");
    EXPECT_EQ(Face::menuLine(kTunings[1]),
              utf8("E\xe2\x99\xad Standard (half down)   E\xe2\x99\xad A\xe2\x99\xad D\xe2\x99\xad G\xe2\x99\xad "
                   "B\xe2\x99\xad E\xe2\x99\xad"));
    EXPECT_EQ(Face::menuLine(kTunings[8]),
              utf8("Drop C\xe2\x99\xaf   C\xe2\x99\xaf G\xe2\x99\xaf C\xe2\x99\xaf F\xe2\x99\xaf A\xe2\x99\xaf "
                   "D\xe2\x99\xaf"));
    EXPECT_EQ(Face::menuLine(kTunings[16]), "7 B Standard   B E A D G B E");
}

TEST_F(StennorFace, TuningMenuHoldsFourGroupsTickingTheCurrentRow)
{
    open();
    const auto menu = face->buildTuningMenu(8, -1);
    const std::vector<std::pair<const char*, std::vector<int>>> groups{
        {"Standard", {0, 1, 2, 3, 4, 5, 6}},
        {"Drop", {7, 8, 9, 10, 20, 21}},
        {"Open", {11, 12, 13, 14, 15, 22}},
        {"7-string", {16, 17, 18, 19, 23, 24}},
    };
    juce::PopupMenu::MenuItemIterator it(menu);
    for (const auto& [name, rows] : groups)
    {
        ASSERT_TRUE(it.next());
        const auto& item = it.getItem();
        EXPECT_EQ(item.text, name);
        EXPECT_TRUE(item.isEnabled);
        EXPECT_EQ(item.isTicked, std::string(name) == "Drop");
        ASSERT_NE(item.subMenu, nullptr);
        std::vector<bool> ticks;
        const auto items = itemsOf(*item.subMenu, &ticks);
        ASSERT_EQ(items.size(), rows.size()) << name;
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ(items[i].first, rows[i] + 100);
            EXPECT_EQ(items[i].second, Face::menuLine(tolvane::tuner::kTunings[(std::size_t)rows[i]]));
            EXPECT_EQ(ticks[i], rows[i] == 8);
        }
    }
    EXPECT_FALSE(it.next());

    // A flat group, an empty menu past the groups, and a row outside the table ticks nothing.
    EXPECT_EQ(itemsOf(face->buildTuningMenu(0, 2)).size(), 6u);
    EXPECT_EQ(itemsOf(face->buildTuningMenu(0, 2)).front().first, 111);
    EXPECT_TRUE(itemsOf(face->buildTuningMenu(0, 7)).empty());
    for (juce::PopupMenu::MenuItemIterator all(face->buildTuningMenu(30, -1)); all.next();)
        EXPECT_FALSE(all.getItem().isTicked);
}

TEST(StennorMenu, BassMenuTicksTheLowering)
{
    std::vector<bool> ticks;
    const auto items = itemsOf(Face::buildBassMenu(3), &ticks);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0], (std::pair<int, juce::String>{1, "Standard"}));
    EXPECT_EQ(items[3], (std::pair<int, juce::String>{4, "Down 3"}));
    EXPECT_EQ(ticks, (std::vector<bool>{false, false, false, true, false, false, false}));
    ticks.clear();
    itemsOf(Face::buildBassMenu(9), &ticks);
    EXPECT_TRUE(ticks.back());
    ticks.clear();
    itemsOf(Face::buildBassMenu(0), &ticks);
    EXPECT_TRUE(ticks.front());
}

TEST_F(StennorFace, MenuChoicesWriteTheParameterAndForgetTunedStrings)
{
    open();
    face->tunedStrings = {2};
    face->tuningMenuHandler(0)(111);
    EXPECT_EQ(param("tuning"), 11.0f);
    EXPECT_TRUE(face->tunedStrings.empty());
    face->tunedStrings = {2};
    face->tuningMenuHandler(1)(4);
    EXPECT_EQ(param("bassdown"), 3.0f);
    EXPECT_TRUE(face->tunedStrings.empty());
    face->tunedStrings = {2};
    face->tuningMenuHandler(0)(0); // dismissed
    EXPECT_EQ(face->tunedStrings, std::set<int>{2});
    EXPECT_EQ(param("tuning"), 11.0f);
}

//==============================================================================
TEST_F(StennorFace, ParameterHookSetsAndHoldsItsValues)
{
    ScopedEnvironment params{"TOLVANE_STENNOR_PARAMS", "mode=1, a4=442,unknown=3,bassdown"};
    set("bassdown", 2);
    open();
    tickAfter();
    EXPECT_EQ(param("mode"), 1.0f);
    EXPECT_EQ(param("a4"), 442.0f);
    EXPECT_EQ(param("bassdown"), 0.0f); // an entry without "=" writes 0
    set("mode", 0);
    tickAfter();
    EXPECT_EQ(param("mode"), 1.0f); // held while no menu or snapshot hook runs
    EXPECT_EQ(face->hookTick, 0);
}

TEST_F(StennorFace, ReadingHookShowsAFakeReading)
{
    ScopedEnvironment fake{"TOLVANE_STENNOR_READING", "40,6,-12.5,0,3"};
    open();
    live = reading(true, 60, 30.0f, false, 4); // the live reading is ignored from now on
    tickAfter();
    ASSERT_TRUE(face->fakeReadingActive);
    EXPECT_EQ(face->needle, -12.5);
    EXPECT_EQ(face->shownCents, -13);
    EXPECT_EQ(face->tunedStrings, std::set<int>{1});
    EXPECT_NEAR(face->fakeReading.hz, 440.0 * std::exp2((40 - 69 - 0.125) / 12.0), 1e-3);
    EXPECT_EQ(face->fakeReading.string, 6);
    EXPECT_EQ(face->currentReading().target, 40);
    tickAfter();
    EXPECT_EQ(face->needle, -12.5);
    EXPECT_TRUE(face->tunedStrings.count(1) == 1 && face->tunedStrings.size() == 1);

    {
        ScopedEnvironment locked{"TOLVANE_STENNOR_READING", "64,1,3,1"};
        tickAfter();
        EXPECT_EQ(face->needle, 0.0);
        EXPECT_TRUE(face->lockShown);
        EXPECT_TRUE(face->tunedStrings.empty());
    }
    {
        ScopedEnvironment tooShort{"TOLVANE_STENNOR_READING", "45,5,10"};
        tickAfter();
        EXPECT_EQ(face->fakeReading.target, 64); // unchanged
    }
}

TEST_F(StennorFace, MenuHookOpensOnTheSecondTick)
{
    ScopedEnvironment menu{"TOLVANE_STENNOR_MENU", "2"};
    open();
    tickAfter();
    EXPECT_EQ(face->hookTick, 1);
    EXPECT_EQ(openMenus(), 0);
    tickAfter();
    EXPECT_EQ(face->hookTick, 2);
    tolvane::test::runMessagesUntil([] { return openMenus() > 0; }, 2000);
    EXPECT_EQ(openMenus(), 1);
    tickAfter();
    EXPECT_EQ(face->hookTick, 2);
    juce::PopupMenu::dismissAllActiveMenus();
    tolvane::test::runMessagesFor(50);
}

/** The PNG's width and height, from its header. */
std::pair<int, int> pngSize(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || bytes.getSize() < 24)
        return {0, 0};
    const auto* b = static_cast<const juce::uint8*>(bytes.getData());
    const auto be = [b](int at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
    return {be(16), be(20)};
}

TEST_F(StennorFace, SnapshotHookWritesOnTheThirdTickAndRefusesUnsafeNames)
{
    const auto folder = juce::File(juce::String(tolvane::test::temporaryFolder().string()));
    const struct
    {
        const char* dir;
        const char* name;
        const char* scale;
        const char* file;
        int status;
        int width;
    } cases[] = {
        {nullptr, nullptr, nullptr, "stennor.png", 0, 760},
        {nullptr, "one", "1", "one.png", 0, 380},
        {nullptr, "big", "3", "big.png", 0, 1140},
        {nullptr, "nan", "nan", "nan.png", 0, 760},
        {nullptr, "zero", "0", "zero.png", 0, 760},
        {nullptr, "huge", "9", "huge.png", 0, 760},
        {nullptr, "../out", nullptr, "out.png", 1, 0},
        {nullptr, "a/b", nullptr, "a", 1, 0},
        {"relative/shots", nullptr, nullptr, "stennor.png", 1, 0},
    };
    for (const auto& c : cases)
    {
        const auto dir = c.dir != nullptr ? juce::String(c.dir) : folder.getFullPathName();
        ScopedEnvironment snapshotDir{"TOLVANE_SNAPSHOT_DIR", dir.toStdString()};
        ScopedEnvironment name{"TOLVANE_SNAPSHOT_NAME",
                               c.name != nullptr ? std::optional<std::string>(c.name) : std::nullopt};
        ScopedEnvironment scale{"TOLVANE_SNAPSHOT_SCALE",
                                c.scale != nullptr ? std::optional<std::string>(c.scale) : std::nullopt};
        folder.getChildFile(c.file).deleteRecursively();
        quitStatus = -1;
        open();
        tickAfter();
        tickAfter();
        EXPECT_EQ(quitStatus, -1);
        tickAfter();
        EXPECT_EQ(quitStatus, c.status) << (c.name != nullptr ? c.name : "default");
        const auto written = folder.getChildFile(c.file);
        if (c.status == 0)
        {
            EXPECT_EQ(pngSize(written), std::make_pair(c.width, c.width * 752 / 380)) << c.file;
        }
        else
        {
            EXPECT_FALSE(written.exists()) << c.file;
        }
        EXPECT_FALSE(folder.getSiblingFile("out.png").exists());
    }
}

//==============================================================================
TEST_F(StennorFace, ChromeIsRenderedAgainOnlyForAnotherScale)
{
    open();
    const auto paintAt = [this](float scale)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt(380 * scale), juce::roundToInt(752 * scale), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        face->paint(g);
    };
    const struct
    {
        float scale;
        int renders;
    } steps[] = {{1.0f, 1}, {1.0f, 1}, {1.0005f, 1}, {1.0f, 1}, {1.5f, 2}, {1.5f, 2}, {2.0f, 3}, {1.0f, 4}};
    for (const auto& step : steps)
    {
        paintAt(step.scale);
        EXPECT_EQ(face->chromeRenders, step.renders) << step.scale;
        EXPECT_EQ(face->chromeCache.getWidth(), std::max(1, juce::roundToInt(380 * face->chromeScale)));
    }
    face->setSize(380, 752);
    face->resized();
    EXPECT_FALSE(face->chromeCache.isValid());
    paintAt(1.0f);
    EXPECT_EQ(face->chromeRenders, 5);
}

TEST_F(StennorFace, ControlsSitWhereThePedalDrawsThem)
{
    open();
    EXPECT_EQ(face->getWidth(), 380);
    EXPECT_EQ(face->getHeight(), 752);
    EXPECT_EQ(face->modeSeg.getBounds(), juce::Rectangle<int>(40, 514, 150, 20));
    EXPECT_EQ(face->tuningChip.getBounds(), juce::Rectangle<int>(202, 514, 138, 20));
    EXPECT_EQ(face->a4Down.getBounds(), juce::Rectangle<int>(40, 558, 24, 20));
    EXPECT_EQ(face->a4Up.getBounds(), juce::Rectangle<int>(166, 558, 24, 20));
    EXPECT_EQ(face->dingLatch.getBounds(), juce::Rectangle<int>(240, 558, 60, 20));
    EXPECT_EQ(face->foot.getBounds(), juce::Rectangle<int>(167, 637, 46, 46));
    EXPECT_EQ(face->updateChip.getBounds(), juce::Rectangle<int>(259, 646, 64, 28));
    EXPECT_EQ(face->foot.getName(), "foot:mute");
    EXPECT_EQ(face->a4Down.getButtonText(), utf8("\xe2\x88\x92"));
    EXPECT_EQ(&face->a4Down.getLookAndFeel(), &face->stepLook);

    // The latch and the foot follow their parameters both ways.
    face->foot.triggerClick();
    tolvane::test::runMessagesFor(20);
    EXPECT_EQ(param("mute"), 0.0f);
    set("ding", 0);
    tolvane::test::runMessagesFor(20);
    EXPECT_FALSE(face->dingLatch.getToggleState());
}

//==============================================================================
/** A made-up machine for the microphone check: one built-in card and one USB card. */
juce::File fakeMachine()
{
    const auto root = tolvane::test::temporaryFolder();
    fs::create_directories(root / "proc/asound");
    std::ofstream(root / "proc/asound/cards") << " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                                 "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                                                 " 1 [CODEC          ]: USB-Audio - USB Audio CODEC\n"
                                                 "                      Burr-Brown from TI USB Audio CODEC\n";
    for (const auto& [card, bus] : {std::pair{0, "../../../bus/pci"}, std::pair{1, "../../../../bus/usb"}})
    {
        const auto device = root / ("sys/class/sound/card" + std::to_string(card)) / "device";
        fs::create_directories(device);
        fs::create_symlink(bus, device / "subsystem");
    }
    return juce::File(juce::String::fromUTF8(root.c_str()));
}

TEST(StennorMicrophone, TheSystemDecidesAndTheNameFallsBack)
{
    const auto root = fakeMachine();
    const struct
    {
        const char* type;
        const char* name;
        bool builtIn;
    } cases[] = {
        {"ALSA HW", "HDA Intel PCH, ALC892 Analog", true},
        {"ALSA", "HDA Intel PCH, ALC892 Analog; Front output / input", true},
        {"ALSA HW", "USB Audio CODEC, USB Audio", false},
        {"ALSA HW", "USB Audio CODEC Microphone, USB Audio", true}, // no such card: the name decides
        {"JACK", "system", false},
        {"JACK", "Built-in Microphone", false},
        {"ALSA", "default", false},
        {"ALSA", "Default ALSA Input", false},
        {"ALSA", "Internal MICROPHONE", true},
        {"ALSA", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stennor_ui::isBuiltInMicrophone(c.type, c.name, root), c.builtIn) << c.type << " / " << c.name;
}

juce::AudioDeviceManager* testDevices = nullptr;
int lookups = 0;
juce::AudioDeviceManager* countingLookup()
{
    ++lookups;
    return testDevices;
}

TEST_F(StennorFace, MicrophoneCheckRunsOnTheFirstTickThenEverySixtieth)
{
    juce::AudioDeviceManager devices; // never opened: no device type, no input
    testDevices = &devices;
    lookups = 0;
    tolvane::setStandaloneDeviceLookup(&countingLookup);
    open();
    for (int i = 0; i < 121; ++i)
        tickAfter();
    tolvane::setStandaloneDeviceLookup(nullptr);
    testDevices = nullptr;
    EXPECT_EQ(lookups, 3); // ticks 1, 61 and 121
    EXPECT_FALSE(pedal->builtInMicInput.load());
    EXPECT_FALSE(face->inputIsBuiltInMicrophone()); // and without the wrapper's devices at all
}

//==============================================================================
TEST_F(StennorFace, UpdateResultsShowTheChipWhileTheFaceLives)
{
    open();
    tolvane::UpdateInfo info;
    info.available = true;
    info.important = true;
    info.snoozed = true;
    info.version = "0.2.0";
    face->updateResultHandler()(info);
    EXPECT_TRUE(face->updateChip.isVisible()); // important shows even when snoozed
    info.important = false;
    face->updateResultHandler()(info);
    EXPECT_FALSE(face->updateChip.isVisible());
    EXPECT_NE(face->updateChip.onSnooze, nullptr);
}

TEST_F(StennorFace, UpdateCheckFindsANewerVersionAndSnoozesIt)
{
    // The real check, on a feed file and a cache of the test's own.
    const auto folder = tolvane::test::temporaryFolder();
    const auto feed = folder / "versions.json";
    std::ofstream(feed) << R"({"products": {"stennor": {"version": "0.2.0", "url": "https://example.com/stennor"}}})";
    ScopedEnvironment checks{"TOLVANE_NO_UPDATE_CHECK", std::nullopt};
    ScopedEnvironment address{"TOLVANE_VERSIONS_URL", feed.string()};
    ScopedEnvironment cache{"TOLVANE_UPDATE_CACHE", (folder / "update_check.json").string()};
    open();
    ASSERT_TRUE(tolvane::test::runMessagesUntil([this] { return face->updateChip.isVisible(); }, 10000));
    EXPECT_EQ(face->updateChip.info.version, "0.2.0");

    face->updateChip.menuItemChosen(2); // "Remind me in 7 days"
    EXPECT_FALSE(face->updateChip.isVisible());
    const auto snooze = tolvane::TolvaneUpdates::readCache(tolvane::TolvaneUpdates::cacheFile())["snooze"]["stennor"];
    EXPECT_EQ(snooze["version"].toString(), "0.2.0");
    EXPECT_GT(static_cast<juce::int64>(snooze["until"]), tolvane::TolvaneUpdates::nowSeconds() + 604000);
}

TEST_F(StennorFace, ResultsArrivingAfterTheFaceIsGoneDoNothing)
{
    ScopedEnvironment cache{"TOLVANE_UPDATE_CACHE", (tolvane::test::temporaryFolder() / "update_check.json").string()};
    open();
    set("tuning", 3);
    face->tunedStrings = {1};
    face->showTuningMenu();
    tolvane::test::runMessagesUntil([] { return openMenus() > 0; }, 2000);
    auto menuHandler = face->tuningMenuHandler(0);
    auto updateHandler = face->updateResultHandler();
    tolvane::UpdateInfo info;
    info.available = true;
    info.version = "0.2.0";
    updateHandler(info);
    auto snooze = face->updateChip.onSnooze;
    ASSERT_NE(snooze, nullptr);

    juce::MessageManager::callAsync([updateHandler, info] { updateHandler(info); });
    face.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    menuHandler(105);
    snooze("0.2.0");
    tolvane::test::runMessagesFor(100);
    EXPECT_EQ(param("tuning"), 3.0f);
    EXPECT_FALSE(tolvane::TolvaneUpdates::cacheFile().exists());
}

//==============================================================================
TEST_F(StennorFace, FollowsTheRealTrackerOnAPlayedString)
{
    // The face's own reading source: the processor's tracker, fed a steady A2.
    open();
    face->readingSource = [this] { return pedal->tracker.snapshot(); };
    const auto a2 = stennor::test::sine(stennor::test::noteHz(45.0), 48000.0, 1.0);
    stennor::test::render(*pedal, a2);
    for (int i = 0; i < 20; ++i)
        tickAfter();
    EXPECT_TRUE(face->lastValid);
    EXPECT_EQ(face->lastTarget, 45);
    EXPECT_NEAR(face->needle, 0.0, 1.0);
}

//==============================================================================
struct Picture
{
    const char* name;
    const char* params;
    const char* reading; // empty: no pitch
    bool glow = false;
};

TEST_F(StennorFace, PicturesOfTheFace)
{
    const Picture pictures[] = {
        {"locked", "mode=0,tuning=0,mute=1", "45,5,0,1,96", true},
        {"flat", "mode=0,tuning=0,mute=1", "40,6,-12.5,0,3"},
        {"flat-spelled", "mode=0,tuning=1,mute=0", "44,5,-12.5,0,0"},
        {"sharp", "mode=0,tuning=8,mute=1", "49,4,7,0,0"},
        {"play-a-string", "mode=0,tuning=16,mute=0", nullptr},
        {"bass-down-3", "mode=1,bassdown=3,mute=1", "30,3,18,0,16"},
        {"chromatic", "mode=2,tuning=1,mute=1", "61,0,-4,0,0"},
        {"tuned-marks", "mode=0,tuning=16,mute=1", "64,1,1,1,254"},
    };
    for (const auto& p : pictures)
    {
        ScopedEnvironment params{"TOLVANE_STENNOR_PARAMS", p.params};
        ScopedEnvironment fake{"TOLVANE_STENNOR_READING",
                               p.reading != nullptr ? std::optional<std::string>(p.reading) : std::nullopt};
        open();
        tickAfter();
        tickAfter();
        if (p.glow)
            face->flashUntil = now + 0.5;
        for (const float scale : {1.0f, 2.0f})
        {
            const auto image = face->renderSnapshot(scale);
            EXPECT_EQ(image.getWidth(), juce::roundToInt(380 * scale));
            writePng(image, juce::String(p.name) + "@" + juce::String(static_cast<int>(scale)) + "x");
        }
    }

    // What the pictures must show, read from them: the lamp lit only while muted, the chromatic chip greyed.
    const auto pixel = [this](float x, float y)
    {
        const auto image = face->renderSnapshot(1.0f);
        return image.getPixelAt(juce::roundToInt(x), juce::roundToInt(y));
    };
    ScopedEnvironment params{"TOLVANE_STENNOR_PARAMS", "mute=1"};
    open();
    tickAfter();
    const auto lit = pixel(190.0f, 624.0f);
    set("mute", 0);
    const auto dark = pixel(190.0f, 624.0f);
    EXPECT_GT(lit.getBrightness(), 0.8f);
    EXPECT_LT(dark.getBrightness(), 0.3f);
}

} // namespace
