// The tuner sheet (test frequency, needle spring, glow, clicks, keys, the tuning menu's answer, closing), the input
// jack and the tuner hint; pictures of each into tests/output/quorrel.
#include "board/InJack.h"
#include "board/TunerCoach.h"
#include "board/TunerSheet.h"
#include "tests/board/face/FaceSupport.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using namespace board::test;
using board::BoardProcessor;
using board::InJack;
using board::TunerCoach;
using board::TunerSheet;

const juce::Colour kGreen(0xff3f8a55), kNeedle(0xffb8402b);

/** A board with an open sheet at 1280 x 800 on a parent, driven by a hand-moved clock. */
struct Rig
{
    Rig()
    {
        parent.setBounds(0, 0, 1280, 800);
        parent.addChildComponent(*sheet);
        sheet->setBounds(parent.getLocalBounds());
        sheet->clock = [this] { return time; };
        sheet->onClose = [this] { ++closes; };
        sheet->open();
    }

    /** Advances the clock by `seconds` in 16 ms ticks, reading and stepping on each. */
    void run(double seconds, double tick = 0.016)
    {
        for (double end = time + seconds; time < end - 1e-9;)
        {
            time += tick;
            sheet->readEngine();
            sheet->stepNeedle();
        }
    }

    void click(juce::Point<float> at, bool dragged = false)
    {
        sheet->mouseUp(mouse(*sheet, at, dragged ? at.translated(-30.0f, 0.0f) : at, dragged));
    }

    double time = 100.0;
    BoardProcessor processor;
    juce::Component parent;
    std::unique_ptr<TunerSheet> sheet = std::make_unique<TunerSheet>(processor);
    int closes = 0;
};

double hzOfNote(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

TEST(TunerSheet, GeometryAtTheDefaultWindow)
{
    Rig rig;
    const auto k = rig.sheet->geometry();
    EXPECT_FLOAT_EQ(k.D, 496.0f);
    EXPECT_NEAR(k.u, 0.954, 5e-4);
    EXPECT_FLOAT_EQ(k.s, 1.0f);
    EXPECT_NEAR(k.D / 2.0f + 17.0f * k.u, 264.2, 0.1);
    EXPECT_NEAR(k.pivot.y - k.centre.y, 28.6, 0.05);
    EXPECT_FLOAT_EQ(k.pivot.x, 640.0f);
}

TEST(TunerSheet, TestFrequenciesSettleTheNeedle)
{
    struct Case
    {
        double hz;
        const char* note;
        int target, string;
        double cents;
        bool locked;
        double degrees, glow;
        juce::Colour colour;
    };
    const double between = hzOfNote(42.5); // exactly between the low E and the A
    for (const Case& c : {Case{110.0, "A", 45, 5, 0.0, true, 0.0, 0.22, kGreen},
                          Case{111.0, "A", 45, 5, 15.67, false, 28.2, 0.0, kNeedle},
                          Case{between, "E", 40, 6, 250.0, false, 90.0, 0.0, kNeedle}})
    {
        SCOPED_TRACE(c.hz);
        Rig rig;
        rig.sheet->testHz = c.hz;
        rig.run(3.0);
        const auto& r = rig.sheet->reading;
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.string, c.string);
        EXPECT_NEAR(r.centsTarget, c.cents, 0.01);
        EXPECT_EQ(r.locked, c.locked);
        EXPECT_EQ(rig.sheet->noteText(), juce::String(c.note));
        EXPECT_NEAR(rig.sheet->needleDegrees(), c.degrees, 0.2);
        EXPECT_NEAR(rig.sheet->glowStrength(rig.time), c.glow, 1e-9);
        EXPECT_EQ(rig.sheet->needleColour(), c.colour);
    }
}

/** The same through the sheet's own timer and the real clock: a quarter of a second settles the reading. */
TEST(TunerSheet, TheTimerDrivesTheNeedleOnTheRealClock)
{
    Rig rig;
    rig.sheet->clock = nullptr;
    rig.sheet->testHz = 111.0;
    rig.sheet->open();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(400);
    EXPECT_TRUE(rig.sheet->reading.valid);
    EXPECT_EQ(rig.sheet->noteText(), "A");
    EXPECT_GT(rig.sheet->needle, 5.0);
    EXPECT_LT(rig.sheet->lastStep, rig.sheet->now() + 1e-9);
    rig.sheet->close();
    EXPECT_FALSE(rig.processor.tunerActive.load());
    const double needle = rig.sheet->needle;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(60);
    EXPECT_EQ(rig.sheet->needle, needle); // the timer stopped with the sheet
}

TEST(TunerSheet, TheTestFrequencyComesFromAFinitePositiveNumber)
{
    struct Case
    {
        const char* text;
        double hz;
    };
    for (const Case& c : {Case{"110", 110.0}, Case{"82.41", 82.41}, Case{"nan", 0.0}, Case{"NaN", 0.0},
                          Case{"inf", 0.0}, Case{"1e999", 0.0}, Case{"-110", 0.0}, Case{"0", 0.0}, Case{"abc", 0.0},
                          Case{"", 0.0}, Case{nullptr, 0.0}})
        EXPECT_EQ(TunerSheet::parseTestHz(c.text), c.hz) << (c.text != nullptr ? c.text : "(unset)");

    BoardProcessor processor;
    ::setenv("QUORREL_BOARD_TUNER_HZ", "111", 1);
    EXPECT_EQ(TunerSheet(processor).testHz, 111.0);
    ::setenv("QUORREL_BOARD_TUNER_HZ", "nan", 1);
    EXPECT_EQ(TunerSheet(processor).testHz, 0.0);
    ::unsetenv("QUORREL_BOARD_TUNER_HZ");
    EXPECT_EQ(TunerSheet(processor).testHz, 0.0);
}

TEST(TunerSheet, ANewPitchHoldsTheNeedleAndALostOneOnlySlowsIt)
{
    Rig rig;
    rig.sheet->testHz = 111.0;
    rig.run(0.096); // six ticks, all inside the first 0.1 s
    EXPECT_EQ(rig.sheet->needle, 0.0);
    rig.run(0.2);
    EXPECT_GT(rig.sheet->needle, 5.0);

    // The reading goes invalid: the needle stays, its rate decays by 0.8 a tick.
    rig.sheet->testHz = 0.0;
    const double needle = rig.sheet->needle, rate = rig.sheet->needleRate;
    ASSERT_NE(rate, 0.0);
    rig.run(0.032);
    EXPECT_EQ(rig.sheet->needle, needle);
    EXPECT_NEAR(rig.sheet->needleRate, rate * 0.64, 1e-12);
    EXPECT_FALSE(rig.sheet->reading.valid);
    EXPECT_EQ(rig.sheet->noteText(), juce::String::fromUTF8("\xe2\x80\x93"));
    EXPECT_EQ(rig.sheet->needleColour(), juce::Colour(0xff2a2016).withAlpha(static_cast<juce::uint8>(0x4c)));
}

TEST(TunerSheet, ALongGapStepsOneSixtiethOfASecond)
{
    Rig gap, tick;
    for (Rig* rig : {&gap, &tick})
    {
        rig->sheet->testHz = 111.0;
        rig->run(0.2);
    }
    gap.time += 0.4;
    tick.time += 1.0 / 60.0;
    for (Rig* rig : {&gap, &tick})
    {
        rig->sheet->readEngine();
        rig->sheet->stepNeedle();
    }
    EXPECT_NEAR(gap.sheet->needle, tick.sheet->needle, 1e-9);
    EXPECT_NEAR(gap.sheet->needleRate, tick.sheet->needleRate, 1e-9);

    // A clock that has not moved changes nothing.
    const double needle = gap.sheet->needle;
    gap.sheet->stepNeedle();
    EXPECT_EQ(gap.sheet->needle, needle);
}

TEST(TunerSheet, ALockGlowsAndFades)
{
    Rig rig;
    rig.sheet->flashStart = 10.0;
    rig.sheet->reading.valid = false;
    EXPECT_NEAR(rig.sheet->glowStrength(10.0), 0.25, 1e-12);
    EXPECT_NEAR(rig.sheet->glowStrength(10.45), 0.125, 1e-12);
    EXPECT_EQ(rig.sheet->glowStrength(10.9), 0.0);
    rig.sheet->reading.valid = true;
    rig.sheet->lockShown = true;
    EXPECT_NEAR(rig.sheet->glowStrength(10.45), 0.345, 1e-12);
    EXPECT_NEAR(rig.sheet->glowStrength(11.0), 0.22, 1e-12);
}

/** The real tracker, fed an A string held in tune, publishes a lock; the sheet's tick turns it into a glow. */
TEST(TunerSheet, TheTrackersLockEventStartsTheGlow)
{
    Rig rig;
    rig.processor.tuner.prepare(48000.0);
    std::vector<float> tone(48000 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * i / 48000.0));
    rig.processor.tuner.feed(tone.data(), static_cast<int>(tone.size()));
    ASSERT_EQ(rig.processor.tuner.snapshot().lockCount, 1);

    rig.time += 0.016;
    rig.sheet->timerCallback();
    EXPECT_EQ(rig.sheet->lastLockCount, 1);
    EXPECT_EQ(rig.sheet->flashStart, rig.time);
    EXPECT_EQ(rig.sheet->noteText(), "A");
    EXPECT_NEAR(rig.sheet->glowStrength(rig.time), 0.25 + 0.22, 1e-9);
}

TEST(TunerSheet, ClicksByRegion)
{
    struct Case
    {
        const char* where;
        juce::Point<float> at;
        bool dragged, closes;
    };
    for (const Case& c : {Case{"dial centre", {640.0f, 400.0f}, false, false},
                          Case{"brass rim", {640.0f + 262.0f, 400.0f}, false, false},
                          Case{"backdrop", {640.0f + 268.0f, 400.0f}, false, true},
                          Case{"corner", {100.0f, 700.0f}, false, true},
                          Case{"close button", {1280.0f - 92.0f, 40.0f}, false, true},
                          Case{"dragged on the backdrop", {100.0f, 700.0f}, true, false},
                          Case{"dragged on the close button", {1280.0f - 92.0f, 40.0f}, true, false}})
    {
        SCOPED_TRACE(c.where);
        Rig rig;
        rig.click(c.at, c.dragged);
        EXPECT_EQ(rig.closes, c.closes ? 1 : 0);
        EXPECT_EQ(rig.processor.tunerActive.load(), !c.closes);
        EXPECT_EQ(rig.sheet->isVisible(), !c.closes);
    }
}

TEST(TunerSheet, EscapeClosesOnlyWithoutModifiers)
{
    struct Case
    {
        juce::KeyPress key;
        bool closes;
    };
    for (const Case& c : {Case{juce::KeyPress(juce::KeyPress::escapeKey), true},
                          Case{juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0), false},
                          Case{juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false},
                          Case{juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false},
                          Case{juce::KeyPress('a'), false}})
    {
        SCOPED_TRACE(c.key.getTextDescription());
        Rig rig;
        EXPECT_EQ(rig.sheet->keyPressed(c.key), c.closes);
        EXPECT_EQ(rig.closes, c.closes ? 1 : 0);
        EXPECT_EQ(rig.processor.tunerActive.load(), !c.closes);
    }
}

TEST(TunerSheet, TheMenuAnswerChoosesTheTuning)
{
    Rig rig;
    EXPECT_EQ(rig.sheet->chipText(), juce::String::fromUTF8("E STANDARD  \xe2\x96\xbe"));
    EXPECT_EQ(TunerSheet::menuText(rig.sheet->selectedRow()),
              juce::String::fromUTF8("E Standard  \xc2\xb7  E A D G B E"));
    EXPECT_EQ(TunerSheet::noteName(49, rig.sheet->selectedRow()), juce::String::fromUTF8("C\xe2\x99\xaf"));

    TunerSheet::tuningChosen(0, juce::Component::SafePointer<TunerSheet>(rig.sheet.get())); // dismissed
    EXPECT_EQ(rig.processor.tunerTuning(), 0);
    TunerSheet::tuningChosen(3, juce::Component::SafePointer<TunerSheet>(rig.sheet.get()));
    EXPECT_EQ(rig.processor.tunerTuning(), 2);
    EXPECT_EQ(rig.sheet->chipText(), juce::String::fromUTF8("DROP D  \xe2\x96\xbe"));
    EXPECT_EQ(TunerSheet::noteName(49, rig.sheet->selectedRow()), juce::String::fromUTF8("D\xe2\x99\xad"));
    EXPECT_EQ(TunerSheet::menuText(rig.sheet->selectedRow()), juce::String::fromUTF8("Drop D  \xc2\xb7  D A D G B E"));
    EXPECT_EQ(rig.processor.settings()->getValue("tunerTuning"), "dropD");

    // The test frequency now goes to drop D's strings: 73.4 Hz is the low D.
    rig.sheet->testHz = hzOfNote(38.0);
    rig.sheet->readEngine();
    EXPECT_EQ(rig.sheet->reading.target, 38);
    EXPECT_EQ(rig.sheet->reading.string, 6);

    // An answer arriving after the sheet is gone changes nothing.
    juce::Component::SafePointer<TunerSheet> gone(rig.sheet.get());
    rig.sheet.reset();
    TunerSheet::tuningChosen(1, gone);
    EXPECT_EQ(rig.processor.tunerTuning(), 2);
    rig.processor.setTunerTuning(0);
}

/** The window closes while the sheet is open: the board must not stay muted. */
TEST(TunerSheet, DestroyedWhileOpenUnmutesTheBoard)
{
    BoardProcessor processor;
    processor.setPlayConfigDetails(2, 2, 48000.0, 256);
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    const auto lastOut = [&]
    {
        float last = 0.0f;
        for (int block = 0; block < 40; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25f, 256);
            processor.processBlock(buffer, midi);
            last = buffer.getSample(0, 255);
        }
        return last;
    };

    auto parent = std::make_unique<juce::Component>();
    auto sheet = std::make_unique<TunerSheet>(processor);
    parent->addChildComponent(*sheet);
    sheet->setBounds(0, 0, 1280, 800);
    sheet->open();
    EXPECT_EQ(lastOut(), 0.0f);

    sheet.reset();
    parent.reset();
    EXPECT_FALSE(processor.tunerActive.load());
    EXPECT_GT(std::abs(lastOut()), 0.01f);

    // A sheet that was never opened (or already closed) leaves the flag alone.
    processor.tunerActive.store(true);
    TunerSheet(processor).setVisible(false);
    EXPECT_TRUE(processor.tunerActive.load());
    processor.tunerActive.store(false);
}

TEST(TunerSheet, Pictures)
{
    struct Case
    {
        const char* name;
        double hz;
    };
    for (const Case& c : {Case{"tuner-sheet-110hz", 110.0}, Case{"tuner-sheet-111hz", 111.0},
                          Case{"tuner-sheet-no-reading", 0.0}})
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.sheet->testHz = c.hz;
        rig.run(2.0);
        rig.sheet->flashStart = rig.time - 0.3; // a lock a moment ago, so the fading glow shows too
        if (c.hz == 0.0)
            rig.sheet->flashStart = -10.0;
        writePicture(snapshot(*rig.sheet), c.name);
    }
}

//======================================================================================================================

TEST(InJack, RoundHitAreasAndClicks)
{
    for (int size : {77, 88})
    {
        SCOPED_TRACE(size);
        InJack jack;
        jack.setBounds(0, 0, size, size);
        const double u = size / 77.0;
        const auto at = [u](double x, double y) { return juce::Point<int>((int)std::lround(x * u), (int)std::lround(y * u)); };
        EXPECT_FALSE(jack.hitTest(2, 2));
        EXPECT_FALSE(jack.hitTest(size - 2, 2));
        for (const auto p : {at(38.5, 38.5), at(50.5, 48.5), at(38.5, 20.0), at(58.5, 55.0)})
            EXPECT_TRUE(jack.hitTest(p.x, p.y)) << p.toString();
        EXPECT_FALSE(jack.hitTest(at(10, 70).x, at(10, 70).y));
    }

    InJack jack;
    jack.setBounds(0, 0, 88, 88);
    int clicks = 0;
    std::vector<bool> hovers;
    jack.onClick = [&] { ++clicks; };
    jack.onHover = [&](bool on) { hovers.push_back(on); };
    const juce::Point<float> badge(57.7f, 55.4f);
    jack.mouseUp(mouse(jack, badge, badge));
    EXPECT_EQ(clicks, 1);
    jack.mouseUp(mouse(jack, badge, badge.translated(-20.0f, 0.0f), true));
    EXPECT_EQ(clicks, 1);
    jack.mouseEnter(mouse(jack, badge, badge));
    jack.mouseExit(mouse(jack, badge, badge));
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));

    InJack bare; // no callbacks: nothing happens
    bare.setBounds(0, 0, 77, 77);
    bare.mouseUp(mouse(bare, {38.5f, 38.5f}, {38.5f, 38.5f}));
    bare.mouseEnter(mouse(bare, {38.5f, 38.5f}, {38.5f, 38.5f}));
}

TEST(TunerCoach, HitAreaFollowsTheMeasuredBody)
{
    TunerCoach coach;
    coach.setBounds(0, 0, 172, 130);
    const float B = coach.bodyLayout(1.0f).getHeight();
    EXPECT_GT(B, 16.0f); // the body wraps to several lines
    EXPECT_NEAR(coach.bodyLayout(2.0f).getHeight(), 2.0f * B, 0.1f * B);
    for (bool firstRun : {true, false})
    {
        SCOPED_TRACE(firstRun);
        coach.firstRun = firstRun;
        const float bottom = B + 48.3f + (firstRun ? 18.3f : 0.0f);
        EXPECT_TRUE(coach.hitTest(6, 9));
        EXPECT_FALSE(coach.hitTest(5, 20));
        EXPECT_FALSE(coach.hitTest(20, 8));
        EXPECT_FALSE(coach.hitTest(163, 20));
        EXPECT_TRUE(coach.hitTest(80, (int)std::floor(bottom - 0.01f)));
        EXPECT_FALSE(coach.hitTest(80, (int)std::ceil(bottom + 0.01f)));
    }
}

TEST(TunerCoach, OnlyTheGrownButtonDismissesInFirstRunMode)
{
    TunerCoach coach;
    coach.setBounds(0, 0, 344, 260); // two pixels a unit
    int dismissals = 0;
    coach.onDismiss = [&] { ++dismissals; };
    const float B = coach.bodyLayout(1.0f).getHeight();
    struct Case
    {
        bool firstRun;
        float x, y;
        bool dragged, dismisses;
    };
    const float top = B + 38.3f, bottom = B + 61.9f;
    for (const Case& c : {Case{true, 132.5f, B + 50.0f, false, true}, Case{true, 109.5f, top, false, true},
                          Case{true, 155.4f, bottom - 0.1f, false, true}, Case{true, 109.3f, B + 50.0f, false, false},
                          Case{true, 132.5f, bottom + 0.1f, false, false}, Case{true, 60.0f, 60.0f, false, false},
                          Case{true, 132.5f, B + 50.0f, true, false}, Case{false, 132.5f, B + 50.0f, false, false}})
    {
        SCOPED_TRACE(::testing::Message() << c.firstRun << " " << c.x << "," << c.y);
        coach.firstRun = c.firstRun;
        dismissals = 0;
        const juce::Point<float> at(2.0f * c.x, 2.0f * c.y);
        coach.mouseUp(mouse(coach, at, c.dragged ? at.translated(0.0f, -20.0f) : at, c.dragged));
        EXPECT_EQ(dismissals, c.dismisses ? 1 : 0);
    }
}

/** The hint over the jack at the default window (1280 x 800, canvas scale 8/7), in both modes. */
TEST(TunerCoach, PicturesOverTheJack)
{
    struct Board : juce::Component
    {
        void paint(juce::Graphics& g) override
        {
            g.fillAll(juce::Colour(0xff2b2118));
            // A stand-in for the board's painted IN socket, so the badge can be judged in place.
            const float k = 8.0f / 7.0f;
            g.setColour(juce::Colour(0xff111111));
            g.fillEllipse((33.5f + 38.5f - 17.0f) * k, (162.5f + 38.5f - 17.0f) * k, 34.0f * k, 34.0f * k);
            g.setColour(juce::Colour(0xff8a8a8a));
            g.drawEllipse((33.5f + 38.5f - 17.0f) * k, (162.5f + 38.5f - 17.0f) * k, 34.0f * k, 34.0f * k, 3.0f * k);
        }
    };
    const float k = 8.0f / 7.0f;
    for (bool firstRun : {true, false})
    {
        Board board;
        board.setBounds(0, 0, 1280, 800);
        InJack jack;
        TunerCoach coach;
        board.addAndMakeVisible(jack);
        board.addAndMakeVisible(coach);
        jack.setBounds(juce::Rectangle<float>(33.5f, 162.5f, 77.0f, 77.0f).transformedBy(juce::AffineTransform::scale(k)).toNearestInt());
        coach.setBounds(juce::Rectangle<float>(93.57595f, 153.27847f, 330.9367f, 250.12659f)
                            .transformedBy(juce::AffineTransform::scale(k))
                            .toNearestInt());
        coach.firstRun = firstRun;
        EXPECT_NEAR(jack.getWidth(), 88, 1);
        writePicture(snapshot(board), firstRun ? "tuner-hint-first-run" : "tuner-hint-hover");
    }
}

} // namespace
