// Sodrin's face on the real processor: its controls and what they write, the doubler-mode row, the cabinet
// selector with the impulse-response chooser and its short tags, the drawing (through a recording context
// and as pictures for a person to look at).
#include "plugins/sodrin/PluginEditor.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/pedal/FacePictures.h"
#include "tests/pedal/PresetsFolder.h"
#include "tests/support/FileTraps.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
using sodrin::SodrinAudioProcessor;
using sodrin_ui::SodrinAudioProcessorEditor;
using tolvane::pedal::PresetBar;
using namespace tolvane::test;

juce::File freshFolder()
{
    return juce::File(juce::String(temporaryFolder().string()));
}

/** A short mono WAV response (a decaying click), or, with `audio` false, a text file under that name. */
juce::File writeResponse(const juce::File& folder, const juce::String& name, bool audio = true)
{
    const auto file = folder.getChildFile(name);
    file.deleteFile();
    if (!audio)
    {
        file.replaceWithText("this is not audio\n");
        return file;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 24, {}, 0));
    EXPECT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(1, 256);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, 0.7f * std::exp(-0.05f * float(i)));
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    return file;
}

using tolvane::test::mouseAt;

/** Clicks segment `index` of a selector (the middle of its share of the width). */
void clickSegment(tolvane::widgets::SegSelector& s, int index)
{
    const float share = float(s.getWidth()) / float(s.items.size());
    s.mouseDown(mouseAt(s, {share * (float(index) + 0.5f), 10.0f}));
}

class SodrinFace : public ::testing::Test
{
protected:
    PresetsFolder presets{"Sodrin"}; // before the face and the pedal: emptied again after them

    void TearDown() override { face.reset(); }

    /** The face on a processor with a stereo (or mono) output, prepared as the wrapper does. */
    SodrinAudioProcessorEditor& open(bool stereo = true)
    {
        face.reset();
        pedal = std::make_unique<SodrinAudioProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        layout.outputBuses.add(stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        EXPECT_TRUE(pedal->setBusesLayout(layout));
        pedal->setRateAndBufferSizeDetails(48000.0, 256);
        pedal->prepareToPlay(48000.0, 256);
        face = std::make_unique<SodrinAudioProcessorEditor>(*pedal);
        return *face;
    }

    void set(const char* id, float plain)
    {
        auto* parameter = pedal->apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    }

    float param(const char* id) const { return pedal->apvts.getRawParameterValue(id)->load(); }

    void restoreIrPath(const juce::String& path)
    {
        {
            const std::lock_guard<std::mutex> lock(pedal->irPathLock);
            pedal->irPath = path;
        }
        pedal->reloadIRForCurrentSpec();
    }

    static void writePng(const juce::Image& image, const juce::String& name) { writeTestPng("sodrin", image, name); }

    /** Pictures of the face at scales 1 and 2; returns the one at scale 1. */
    juce::Image pictures(const juce::String& name) { return writeFacePictures(*face, "sodrin", name, 752); }

    /** What the live layer draws, recorded. */
    RecordingContext recordLive()
    {
        RecordingContext context;
        juce::Graphics g(context);
        face->paintLive(g);
        return context;
    }

    ScopedEnvironment noUpdates{"TOLVANE_NO_UPDATE_CHECK", "1"};
    ScopedEnvironment noHide{"TOLVANE_FACE_VERSION_HIDE", std::nullopt};
    ScopedEnvironment noText{"TOLVANE_FACE_VERSION_TEXT", std::nullopt};
    std::unique_ptr<SodrinAudioProcessor> pedal;
    std::unique_ptr<SodrinAudioProcessorEditor> face;
};

std::vector<DrawCall> glyphsIn(const RecordingContext& context, juce::Colour colour)
{
    std::vector<DrawCall> found;
    for (const auto& c : context.ofKind(DrawCall::Glyph))
        if (c.colour() == colour)
            found.push_back(c);
    return found;
}

float brightness(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getBrightness();
}
} // namespace

//==============================================================================
TEST_F(SodrinFace, TheProcessorOpensThisFaceWithItsLayout)
{
    auto p = std::make_unique<SodrinAudioProcessor>();
    EXPECT_FALSE(p->hasEditor()) << "no face until the program hands its maker over";
    p->setFaceMaker(tolvane::pedal::makeFace<sodrin::Face, SodrinAudioProcessor>);
    ASSERT_TRUE(p->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    auto* f = dynamic_cast<SodrinAudioProcessorEditor*>(editor.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getWidth(), 380);
    EXPECT_EQ(f->getHeight(), 752);
    EXPECT_EQ(f->productId(), "sodrin");
    EXPECT_EQ(f->version(), "0.17.16");
    EXPECT_EQ(f->chip().palette.base, sodrin_ui::col::ember2);
    EXPECT_EQ(f->chip().palette.hover, sodrin_ui::col::ember1);
    EXPECT_EQ(f->chip().palette.text, sodrin_ui::col::emberMid);
    EXPECT_EQ(f->knobs[0].getBounds(), juce::Rectangle<int>(31, 399, 64, 64));
    EXPECT_EQ(f->knobs[7].getBounds(), juce::Rectangle<int>(285, 515, 64, 64));
    EXPECT_EQ(f->dblSelector.getBounds(), juce::Rectangle<int>(80, 363, 220, 20));
    EXPECT_EQ(f->bypassFoot.getName(), "foot:bypass");
    EXPECT_EQ(f->doublerFoot.getBounds(), juce::Rectangle<int>(224, 637, 46, 46));
    EXPECT_EQ(f->chip().getBounds(), juce::Rectangle<int>(288, 646, 64, 28));
    EXPECT_EQ(f->prevButton.getBounds(), juce::Rectangle<int>(54, 18, 26, 28));
    EXPECT_EQ(f->presetBarLook.palette[0], juce::Colour(0xff070607));

    // A user preset holds the eight knobs and the four choices.
    f->bar.saveUserPreset("Mine");
    ASSERT_EQ(f->presets.size(), 1);
    EXPECT_EQ(f->presets.presets()[0].values.size(), 12u);
    editor.reset();
}

TEST_F(SodrinFace, PicturesOfTheFaceInEachState)
{
    auto& f = open();
    const auto normal = pictures("default");
    EXPECT_GT(brightness(normal, 133, 624), 0.8f) << "the lamp above the bypass foot burns";

    set("bypass", 1.0f);
    f.tick();
    const auto phase = f.wavePhase;
    for (int i = 0; i < 5; ++i)
        f.tick();
    EXPECT_EQ(f.wavePhase, phase) << "the wave stops while bypassed";
    EXPECT_TRUE(f.powerDot.getToggleState());
    EXPECT_TRUE(f.bypassFoot.getToggleState());
    const auto bypassed = pictures("bypassed");
    EXPECT_LT(brightness(bypassed, 133, 624), 0.4f) << "the lamp is dark";
    EXPECT_LT(brightness(bypassed, 60, 160), brightness(normal, 60, 160)) << "the veil darkens the enclosure";
    const auto knobCentre = f.knobs[1].getBounds().getCentre();
    EXPECT_EQ(bypassed.getPixelAt(knobCentre.x + 27, knobCentre.y), normal.getPixelAt(knobCentre.x + 27, knobCentre.y))
        << "but not the knobs' wells";
    set("bypass", 0.0f);

    for (const int gate : {0, 1, 2})
    {
        set("gate", float(gate));
        pictures("gate" + juce::String(gate));
    }
    set("gate", 1.0f);

    set("dbl", 0.0f);
    pictures("doubler-off");
    set("dbl", 2.0f);
    pictures("doubler-wide");

    open(false);
    set("dbl", 2.0f);
    pictures("mono");

    auto& menuFace = open();
    menuFace.bar.saveUserPreset("My Lead");
    EXPECT_TRUE(tolvane::test::openPresetsMenuOver(menuFace));
    pictures("presets-menu");
    juce::PopupMenu::dismissAllActiveMenus();
    runMessagesFor(50);
}

TEST_F(SodrinFace, TheGateNotchAndItsMarkersFollowTheGate)
{
    open();
    for (const auto& [gate, w] : std::vector<std::pair<int, float>>{{0, 0.0f}, {1, 13.0f}, {2, 25.0f}})
    {
        SCOPED_TRACE(gate);
        set("gate", float(gate));
        const auto context = recordLive();
        std::vector<float> markers;
        for (const auto& c : context.ofKind(DrawCall::Path))
            if (c.colour() == sodrin_ui::col::ember2.withAlpha((juce::uint8)0x47) && c.bounds.getHeight() > 50.0f)
                markers.push_back(c.bounds.getCentreX());
        if (w == 0.0f)
            EXPECT_TRUE(markers.empty());
        else
        {
            ASSERT_EQ(markers.size(), 2u);
            EXPECT_NEAR(markers[0], 211.28f - w, 1e-3f);
            EXPECT_NEAR(markers[1], 211.28f + w, 1e-3f);
        }

        // The wave is flat exactly inside the notch, whatever the phase.
        for (const float phase : {0.0f, 0.3f, 0.77f})
            for (const auto& p : sodrin_ui::wavePoints(0.5f, gate, phase))
                if (std::abs(p.x - 211.28f) < w)
                {
                    EXPECT_EQ(p.y, 150.0f) << p.x;
                }
    }
    // Without the gate some point near the centre of the notch is off the axis.
    bool moves = false;
    for (const auto& p : sodrin_ui::wavePoints(0.5f, 0, 0.0f))
        moves = moves || (std::abs(p.x - 211.28f) < 13.0f && std::abs(p.y - 150.0f) > 1.0f);
    EXPECT_TRUE(moves);

    // The clipping level falls along the wave: to 0.5 with no drive; to 0.18 from t = 0.911 on at full drive.
    const auto level = [](float drive, int k)
    {
        float peak = 0.0f;
        for (float phase = 0.0f; phase < 1.0f; phase += 0.01f)
            peak = std::max(peak, std::abs(150.0f - sodrin_ui::wavePoints(drive, 0, phase)[size_t(k)].y) / 23.0f);
        return peak;
    };
    EXPECT_NEAR(level(0.0f, 0), 1.0f, 1e-3f);
    EXPECT_NEAR(level(0.0f, 168), 0.5f, 1e-3f);
    EXPECT_NEAR(level(1.0f, 168), 0.18f, 1e-3f);
    EXPECT_NEAR(level(1.0f, 154), 0.18f, 1e-3f); // t = 0.9167
    EXPECT_GT(level(1.0f, 152), 0.18f + 1e-3f);  // t = 0.9048
}

TEST_F(SodrinFace, TheDoublerControlsDimForAMonoOutputAndTheFootWhenTheDoublerIsOff)
{
    struct Case
    {
        bool stereo;
        float dbl;
        float selectorAlpha, footAlpha;
        bool doubleDimmed;
    };
    for (const auto& c : {Case{true, 2.0f, 1.0f, 1.0f, false}, Case{true, 0.0f, 1.0f, 0.35f, false},
                          Case{false, 2.0f, 0.35f, 0.35f, true}, Case{false, 0.0f, 0.35f, 0.35f, true}})
    {
        SCOPED_TRACE(juce::String(c.stereo ? "stereo" : "mono") + " dbl " + juce::String(c.dbl));
        auto& f = open(c.stereo);
        set("dbl", c.dbl);
        f.tick();
        // A component keeps its opacity as a byte.
        EXPECT_NEAR(f.dblSelector.getAlpha(), c.selectorAlpha, 0.5f / 255.0f);
        EXPECT_NEAR(f.doublerFoot.getAlpha(), c.footAlpha, 0.5f / 255.0f);
        EXPECT_EQ(f.monoOutput, !c.stereo);

        const auto context = recordLive();
        const auto dimLabel = sodrin_ui::col::label.withAlpha((juce::uint8)89);
        EXPECT_EQ(glyphsIn(context, dimLabel).size(), c.doubleDimmed ? 6u : 0u) << "\"DOUBLE\"";
        const bool lit = c.stereo && c.dbl != 0.0f;
        // The mode name: ember while the doubler plays, faint otherwise.
        EXPECT_EQ(glyphsIn(context, sodrin_ui::col::faint).size(), lit ? 0u : 6u) << "\"DETUNE\"";
    }

    // A change of the foot's dimming redraws the cached face once.
    auto& f = open();
    set("dbl", 2.0f);
    f.tick();
    const auto paintOnce = [&f]
    {
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        juce::Graphics g(image);
        f.paintEntireComponent(g, false);
    };
    paintOnce();
    const auto before = f.staticRebuilds();
    f.tick();
    paintOnce();
    EXPECT_EQ(f.staticRebuilds(), before);
    set("dbl", 0.0f);
    f.tick();
    EXPECT_EQ(f.lastDimmed, 1);
    EXPECT_TRUE(f.lastRepaint().whole);
    paintOnce();
    EXPECT_EQ(f.staticRebuilds(), before + 1);
}

TEST_F(SodrinFace, ThePowerLampAndTheBypassFootShowOneState)
{
    auto& f = open();
    for (auto* button : std::initializer_list<juce::Button*>{&f.powerDot, &f.bypassFoot, &f.powerDot, &f.bypassFoot})
    {
        const bool was = param("bypass") > 0.5f;
        button->triggerClick();
        ASSERT_TRUE(runMessagesUntil([&] { return (param("bypass") > 0.5f) != was; }, 2000)) << button->getName();
        EXPECT_EQ(f.powerDot.getToggleState(), !was);
        EXPECT_EQ(f.bypassFoot.getToggleState(), !was);
    }
    EXPECT_EQ(param("bypass"), 0.0f);
}

TEST_F(SodrinFace, TheDoublerRowAndFootStepTheMode)
{
    auto& f = open();
    struct Case
    {
        float x, y;
        int mode; // -1: nothing happens
    };
    for (const auto& c :
         {Case{240.0f, 627.0f, 0}, Case{240.5f, 627.0f, 0}, Case{241.0f, 627.0f, 1}, Case{253.5f, 627.0f, 1},
          Case{254.0f, 627.0f, 2}, Case{268.5f, 617.0f, 2}, Case{215.0f, 627.0f, -1}, Case{250.0f, 638.0f, -1},
          Case{269.0f, 627.0f, -1}, Case{250.0f, 616.0f, -1}})
    {
        SCOPED_TRACE(juce::String(c.x) + ", " + juce::String(c.y));
        set("dblmode", 1.0f);
        set("dblmode", c.mode == 1 ? 2.0f : 1.0f); // start away from the expected mode
        const auto start = param("dblmode");
        f.mouseMove(mouseAt(f, {c.x, c.y}));
        EXPECT_EQ(f.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor), c.mode >= 0);
        f.mouseDown(mouseAt(f, {c.x, c.y}));
        EXPECT_EQ(param("dblmode"), c.mode >= 0 ? float(c.mode) : start);
    }

    for (const float start : {0.0f, 1.0f, 2.0f})
    {
        set("dblmode", start);
        std::vector<float> seen;
        for (int i = 0; i < 3; ++i)
        {
            f.doublerFoot.triggerClick();
            runMessagesUntil([&] { return param("dblmode") != (seen.empty() ? start : seen.back()); }, 1000);
            seen.push_back(param("dblmode"));
        }
        EXPECT_EQ(seen, (std::vector<float>{std::fmod(start + 1, 3.0f), std::fmod(start + 2, 3.0f), start}));
        EXPECT_FALSE(f.doublerFoot.getToggleState());
    }
}

TEST_F(SodrinFace, AHandMadeChangeShowsManualAndAPresetLoadDoesNot)
{
    auto& f = open();
    f.presetBox.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(param("drive"), 0.62f);
    EXPECT_EQ(f.knobs[0].getValue(), double(param("drive"))) << "the knob follows the preset";
    f.tick();
    EXPECT_EQ(f.presetBox.getSelectedId(), 3) << "a preset load is not a hand-made change";

    // A drag shows "- Manual -" as soon as it starts.
    auto& drive = f.knobs[0];
    drive.mouseDown(mouseAt(drive, {32.0f, 32.0f}));
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);
    EXPECT_EQ(f.presetBox.getText(), "- Manual -");
    drive.mouseUp(mouseAt(drive, {32.0f, 32.0f}));

    // A typed value, and a selector change.
    f.presetBox.setSelectedId(3, juce::sendNotificationSync);
    drive.mouseDoubleClick(mouseAt(drive, {32.0f, 32.0f}));
    ASSERT_NE(drive.typedEditor, nullptr);
    drive.typedEditor->setText("40");
    drive.commitTyped();
    EXPECT_FLOAT_EQ(param("drive"), 0.4f);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);

    f.presetBox.setSelectedId(3, juce::sendNotificationSync);
    clickSegment(f.gateSelector, 2);
    EXPECT_EQ(param("gate"), 2.0f);
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);

    // The selectors follow a preset on the next tick.
    f.presetBox.setSelectedId(11, juce::sendNotificationSync); // "Doom": mode 2, gate 1, cab 2
    f.tick();
    EXPECT_EQ(f.modeSelector.selected, 2);
    EXPECT_EQ(f.gateSelector.selected, 1);
    EXPECT_EQ(f.cabSelector.selected, 2);
}

TEST_F(SodrinFace, ReadoutsShowWholePerCentsRoundingTiesToEven)
{
    EXPECT_EQ(sodrin_ui::readoutText(0.5f), "50");
    EXPECT_EQ(sodrin_ui::readoutText(0.125f), "12");
    EXPECT_EQ(sodrin_ui::readoutText(0.375f), "38");
    EXPECT_EQ(sodrin_ui::readoutText(-0.5f), "-50");

    // Through the parameters (stepped by 0.001) as the live layer reads them.
    auto& f = open();
    set("drive", 0.125f);
    set("low", 0.375f);
    set("mid", 0.5f);
    const auto readouts = glyphsIn(recordLive(), sodrin_ui::col::emberMid);
    const juce::Font font(9.0f, juce::Font::plain);
    std::vector<int> drawn;
    for (const auto& g : readouts)
        if (g.y() < 480.0f) // the first row
            drawn.push_back(g.glyphNumber);
    juce::Array<int> expected;
    juce::Array<float> offsets;
    font.getGlyphPositions("12385050", expected, offsets);
    ASSERT_EQ(drawn.size(), size_t(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(drawn[size_t(i)], expected[i]) << i;
    juce::ignoreUnused(f);
}

TEST_F(SodrinFace, ShortTagsOfImpulseResponsesFromTheirFolder)
{
    const auto touch = [](const juce::File& folder, const char* name)
    {
        const auto file = folder.getChildFile(juce::String::fromUTF8(name));
        EXPECT_TRUE(file.create().wasOk());
        return file;
    };

    const auto cabs = freshFolder();
    const auto near = touch(cabs, "Cab 4x12 Front Near.wav");
    touch(cabs, "Cab 4x12 Front Far.wav");
    touch(cabs, "Cab 4x12 Front Side.txt");                        // not an impulse response
    cabs.getChildFile("Cab 4x12 Front Sub.wav").createDirectory(); // a folder, not a file
    EXPECT_EQ(sodrin_ui::irShortLabel(near), "NEAR");
    const auto front = touch(cabs, "Cab 4x12 Front.wav");
    EXPECT_EQ(sodrin_ui::irShortLabel(front), "FRON");
    EXPECT_EQ(sodrin_ui::irShortLabel(near), "NEAR");

    struct Alone
    {
        const char* name;
        const char* tag;
    };
    for (const auto& c : {Alone{"oldcab.wav", "OLDC"}, Alone{"My_IR-01.aif", "MYIR"}, Alone{"___.wav", "IR"},
                          Alone{"Früh Near.aiff", "FRÜH"}, Alone{"Cab 4x12 Front Near.wav", "CAB4"}})
    {
        SCOPED_TRACE(c.name);
        const auto file = touch(freshFolder(), c.name);
        EXPECT_EQ(sodrin_ui::irShortLabel(file), juce::String::fromUTF8(c.tag));
    }

    // The file itself is found by its path ignoring case: a listed file that differs only in case is skipped.
    const auto folder = freshFolder();
    touch(folder, "Cab 4x12 Front Near.wav");
    EXPECT_EQ(sodrin_ui::irShortLabel(folder.getChildFile("CAB 4X12 FRONT NEAR.wav")), "CAB4");

    EXPECT_EQ(sodrin_ui::splitWords("Cab_4x12-Front Near"), juce::StringArray({"Cab", "4x12", "Front", "Near"}));
}

TEST_F(SodrinFace, TheCabinetSelectorOpensTheChooserOnlyWhenItMust)
{
    auto& f = open();
    int opened = 0;
    std::function<void(const juce::File&)> answer;
    f.chooseIRFile = [&](std::function<void(const juce::File&)> a)
    {
        ++opened;
        answer = std::move(a);
    };
    std::vector<juce::String> reports;
    f.reportIRProblem = [&](const juce::String& m) { reports.push_back(m); };

    // No response: "IR" asks for a file and the selector stays.
    set("cab", 1.0f);
    f.tick();
    clickSegment(f.cabSelector, 3);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(f.cabSelector.selected, 1);
    EXPECT_EQ(param("cab"), 1.0f);
    EXPECT_EQ(f.cabSelector.items[3], "IR");
    EXPECT_EQ(f.cabSelector.tips[3], "");

    // Cancelled, a folder or nothing: no change, no report.
    for (const auto& file : {juce::File(), freshFolder(), freshFolder().getChildFile("gone.wav")})
        answer(file);
    EXPECT_EQ(param("cab"), 1.0f);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(pedal->currentIrPath().isEmpty());

    // A good file while "cab" is 1: "cab" becomes 3, the tag and tip show it, and the sound is hand-made.
    const auto cabs = freshFolder();
    const auto near = writeResponse(cabs, "Cab Near.wav");
    writeResponse(cabs, "Cab Far.wav");
    f.presetBox.setSelectedId(1, juce::sendNotificationSync); // "Clean Edge": cab 1
    ASSERT_EQ(param("cab"), 1.0f);
    answer(near);
    EXPECT_TRUE(pedal->irLoaded.load());
    EXPECT_EQ(pedal->currentIrPath(), near.getFullPathName());
    EXPECT_EQ(param("cab"), 3.0f);
    EXPECT_EQ(f.cabSelector.selected, 3);
    EXPECT_EQ(f.cabSelector.items[3], "NEAR");
    EXPECT_EQ(f.cabSelector.tips[3], "Cab Near.wav");
    EXPECT_EQ(f.presetBox.getSelectedId(), PresetBar::kManualId);

    // With a response in use, "IR" selects at once; picked again, it asks for another file.
    clickSegment(f.cabSelector, 2);
    EXPECT_EQ(param("cab"), 2.0f);
    clickSegment(f.cabSelector, 3);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(param("cab"), 3.0f);
    EXPECT_EQ(f.cabSelector.selected, 3);
    clickSegment(f.cabSelector, 3);
    EXPECT_EQ(opened, 2);

    // While "cab" is already 3, a new file leaves the preset bar alone.
    f.presetBox.setSelectedId(2, juce::dontSendNotification);
    const auto far = cabs.getChildFile("Cab Far.wav");
    answer(far);
    EXPECT_EQ(pedal->currentIrPath(), far.getFullPathName());
    EXPECT_EQ(f.cabSelector.items[3], "FAR");
    EXPECT_EQ(f.presetBox.getSelectedId(), 2);

    // A file the processor refuses changes nothing and is told.
    set("cab", 1.0f);
    const auto notes = writeResponse(cabs, "notes.wav", false);
    answer(notes);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "notes.wav could not be read as an impulse response: That file could not be read as audio.");
    EXPECT_EQ(pedal->currentIrPath(), far.getFullPathName());
    EXPECT_TRUE(pedal->irLoaded.load());
    EXPECT_EQ(param("cab"), 1.0f);
    EXPECT_EQ(f.cabSelector.items[3], "FAR");

    // Only regular files are read: a named pipe is refused without being opened.
    const auto pipe = cabs.getChildFile("pipe.wav");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    answer(pipe);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], "pipe.wav could not be read as an impulse response: That is not a regular file.");
    EXPECT_EQ(pedal->currentIrPath(), far.getFullPathName());

    // An answer after the face closed is dropped.
    clickSegment(f.cabSelector, 3);
    auto late = answer;
    face.reset();
    late(near);
    EXPECT_EQ(pedal->currentIrPath(), far.getFullPathName());
}

TEST_F(SodrinFace, TheIrSegmentFollowsARestoredPath)
{
    auto& f = open();
    const auto cabs = freshFolder();
    const auto good = writeResponse(cabs, "oldcab.wav");
    const auto notes = writeResponse(cabs, "broken.wav", false);

    struct Case
    {
        juce::String path;
        const char* tag;
        juce::String tip;
    };
    std::vector<juce::String> reports;
    f.reportIRProblem = [&](const juce::String& m) { reports.push_back(m); };
    for (const auto& c :
         {Case{good.getFullPathName(), "OLDC", "oldcab.wav"},
          Case{cabs.getChildFile("gone.wav").getFullPathName(), "IR", "gone.wav (file not found)"},
          Case{notes.getFullPathName(), "IR", "broken.wav (cannot be read): That file could not be read as audio."},
          Case{{}, "IR", ""}})
    {
        SCOPED_TRACE(c.path);
        restoreIrPath(c.path);
        f.tick();
        EXPECT_TRUE(f.lastRepaint().whole);
        EXPECT_EQ(f.cabSelector.items[3], c.tag);
        EXPECT_EQ(f.cabSelector.tips[3], c.tip);
        EXPECT_EQ(f.lastIrName, c.path);
    }
    // Of the four, only the file that is there and cannot be read is told, and once, however many ticks pass.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "broken.wav could not be read as an impulse response, so IR plays the built-in 4X12 "
                          "cabinet: That file could not be read as audio.");

    // A face opened on a stored file whose frames outgrow JUCE's readers tells it on its first tick.
    const auto huge = tolvane::test::writeHugeFrameFiles(cabs.getFullPathName().toStdString());
    restoreIrPath(juce::String(huge[0].string()));
    face = std::make_unique<SodrinAudioProcessorEditor>(*pedal);
    reports.clear();
    face->reportIRProblem = [&](const juce::String& m) { reports.push_back(m); };
    face->tick();
    face->tick();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].endsWith("That file has 3000 channels; files of 1 to 64 channels are read.")) << reports[0];
    EXPECT_FALSE(pedal->irLoaded.load());
    EXPECT_EQ(face->cabSelector.items[3], "IR");
}

TEST_F(SodrinFace, TheRealChooserIsReplacedWhenOpenedAgainAndARefusalShowsAnAlert)
{
    const auto dialogs = []
    {
        int n = 0;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(juce::TopLevelWindow::getTopLevelWindow(i));
                box != nullptr && box->isVisible())
                ++n;
        return n;
    };

    auto& f = open();
    clickSegment(f.cabSelector, 3);
    ASSERT_NE(f.irChooser, nullptr);
    const auto* first = f.irChooser.get();
    runMessagesFor(50);
    EXPECT_EQ(dialogs(), 1);
    clickSegment(f.cabSelector, 3);
    EXPECT_NE(f.irChooser.get(), first);
    runMessagesFor(50);
    EXPECT_EQ(dialogs(), 1);

    f.irChosen(writeResponse(freshFolder(), "notes.wav", false));
    runMessagesFor(50);
    juce::AlertWindow* alert = nullptr;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            alert = a;
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Impulse response not loaded");
    writePng(alert->createComponentSnapshot(alert->getLocalBounds(), true, 2.0f), "ir-refused@2x.png");
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    runMessagesFor(50);

    face.reset();
    runMessagesFor(50);
    EXPECT_EQ(dialogs(), 0);
}

TEST_F(SodrinFace, TheVersionTextFollowsTheEnvironment)
{
    auto& f = open();
    const auto versionGlyphs = [&f]
    {
        RecordingContext context;
        juce::Graphics g(context);
        f.paintStatic(g);
        f.paintBrand(g);
        return glyphsIn(context, sodrin_ui::col::bone.withAlpha((juce::uint8)0xcc));
    };
    EXPECT_EQ(versionGlyphs().size(), 8u); // v0.17.16
    {
        ScopedEnvironment hide("TOLVANE_FACE_VERSION_HIDE", "1");
        EXPECT_EQ(versionGlyphs().size(), 0u);
    }
    ScopedEnvironment text("TOLVANE_FACE_VERSION_TEXT", "2.0");
    const auto glyphs = versionGlyphs();
    const juce::Font font(8.0f, juce::Font::plain);
    juce::Array<int> expected;
    juce::Array<float> offsets;
    font.getGlyphPositions("v2.0", expected, offsets);
    ASSERT_EQ(glyphs.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(glyphs[size_t(i)].glyphNumber, expected[i]);
        EXPECT_EQ(glyphs[size_t(i)].y(), 73.0f);
    }
}
