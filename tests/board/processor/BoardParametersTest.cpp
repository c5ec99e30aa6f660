// The board's parameters, programs, bus rule, chain-order operations and start-up choices.
#include "tests/board/processor/BoardHarness.h"
#include "tests/support/TestData.h"

#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tuner/Tunings.h"

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using board::BoardProcessor;
using board::kPedals;

TEST(BoardParameters, FortyOneInOrderWithTheirStepsAndDefaults)
{
    BoardProcessor b;
    const auto& params = b.getParameters();
    ASSERT_EQ(params.size(), 41);

    juce::StringArray expected;
    for (const auto& pedal : kPedals)
    {
        for (int k = 1; k <= 3; ++k)
            expected.add(juce::String(pedal.id) + "_k" + juce::String(k));
        expected.add(juce::String(pedal.id) + "_on");
    }
    for (int s = 0; s < 8; ++s)
        expected.add("pos" + juce::String(s));
    expected.add("master");

    for (int i = 0; i < 41; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), expected[i]) << i;
        EXPECT_EQ(p->getVersionHint(), 1);
    }
    EXPECT_EQ(board::knobID(0, 0), "pherrin_k1");
    EXPECT_EQ(b.parameters.getParameter("pherrin_k1")->getName(100), "Pherrin Drive");
    EXPECT_EQ(b.parameters.getParameter("tolsk_k3")->getName(100), "Tolsk Feedback");
    EXPECT_EQ(b.parameters.getParameter("fessa_on")->getName(100), "Fessa Engaged");
    EXPECT_EQ(b.parameters.getParameter("pos4")->getName(100), "Chain 5");

    for (int p = 0; p < 8; ++p)
        for (int k = 0; k < 3; ++k)
        {
            auto* knob = b.parameters.getParameter(board::knobID(p, k));
            const float step = knob->getNormalisableRange().interval;
            EXPECT_FLOAT_EQ(step, p == 7 && k == 2 ? 0.0005f : 0.001f) << p << " " << k;
            EXPECT_FLOAT_EQ(knob->convertFrom0to1(knob->getDefaultValue()),
                            kPedals[static_cast<std::size_t>(p)].defaults[static_cast<std::size_t>(k)]);
        }
    EXPECT_EQ(BoardProcessor::mixLawIds(), juce::StringArray{"fessa_k3"});

    // A fresh board: identity chain, nothing pinned, every pedal off, light photographs on pedals 0, 3 and 4.
    EXPECT_EQ(b.currentOrder(), (std::array<int, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(b.parameters.state.getProperty("pinned").toString(), "00000000");
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_EQ(
            b.parameters.getRawParameterValue(juce::String(kPedals[static_cast<std::size_t>(p)].id) + "_on")->load(),
            0.0f);
        EXPECT_EQ(kPedals[static_cast<std::size_t>(p)].lightPhoto, p == 0 || p == 3 || p == 4) << p;
    }
}

TEST(BoardParameters, MasterTexts)
{
    BoardProcessor b;
    auto* master = b.parameters.getParameter("master");
    const std::vector<std::pair<float, const char*>> cases{
        {-24.0f, "MUTE"}, {-23.9f, "-23.9 dB"}, {-6.0f, "-6.0 dB"}, {0.0f, "0.0 dB"}, {12.0f, "12.0 dB"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(master->getText(master->convertTo0to1(value), 100), text) << value;
    EXPECT_EQ(master->getLabel(), "dB");
}

TEST(BoardParameters, BusLayoutsProgramsAndNames)
{
    BoardProcessor b;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const std::vector<Case> cases{{Set::mono(), Set::stereo(), true},
                                  {Set::stereo(), Set::stereo(), true},
                                  {Set::stereo(), Set::mono(), false},
                                  {Set::disabled(), Set::stereo(), false},
                                  {Set::createLCR(), Set::stereo(), false}};
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(b.isBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    EXPECT_EQ(b.getName(), "Quorrel");
    EXPECT_EQ(b.getNumPrograms(), 1);
    EXPECT_EQ(b.getProgramName(5), "Default");
    b.setCurrentProgram(3);
    EXPECT_EQ(b.getCurrentProgram(), 0);
    EXPECT_DOUBLE_EQ(b.getTailLengthSeconds(), 4.0);
    EXPECT_FALSE(b.acceptsMidi() || b.producesMidi() || b.isMidiEffect());
}

TEST(BoardParameters, AFreshBoardsAmpIsOffThoughTheAmpsDefaultIsOn)
{
    vantrel::VantrelProcessor plain(vantrel::VantrelProcessor::Edition::board);
    EXPECT_GT(plain.parameterTree().getRawParameterValue("engaged")->load(), 0.5f);
    BoardProcessor b;
    ASSERT_NE(b.amp, nullptr);
    EXPECT_EQ(b.amp->parameterTree().getRawParameterValue("engaged")->load(), 0.0f);
    EXPECT_EQ(Probe::dryDelayMode(*b.amp), 0); // not hosted in a test program
    EXPECT_FALSE(b.hosted);
}

TEST(BoardParameters, HostedBoardsDelayTheAmpsDryPath)
{
    BoardProcessor b({}, juce::AudioProcessor::wrapperType_VST3);
    EXPECT_TRUE(b.hosted);
    EXPECT_EQ(Probe::dryDelayMode(*b.amp), 1);
    // The amp's latency reaches the board as soon as the amp reports it.
    vantrel::test::installAmp(*b.amp, 0, std::make_unique<vantrel::test::FakeModel>(32));
    b.amp->refreshLatency();
    EXPECT_EQ(b.getLatencySamples(), 32);
    BoardProcessor alone({}, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_FALSE(alone.hosted);
}

TEST(BoardParameters, OrderAndPins)
{
    BoardProcessor b;
    EXPECT_FALSE(b.isPinned(8));
    EXPECT_FALSE(b.isPinned(-1));
    EXPECT_FALSE(b.isPinned(0));
    b.parameters.state.setProperty("pinned", "01000002", nullptr);
    EXPECT_TRUE(b.isPinned(1));
    EXPECT_FALSE(b.isPinned(7));
    b.parameters.state.setProperty("pinned", "1", nullptr);
    EXPECT_TRUE(b.isPinned(0));
    EXPECT_FALSE(b.isPinned(1));

    b.setOrder({9, -3, 1, 2, 3, 3, 6, 7});
    EXPECT_EQ(b.currentOrder(), (std::array<int, 8>{7, 0, 1, 2, 3, 3, 6, 7}));
    EXPECT_FLOAT_EQ(b.parameters.getParameter("pos0")->getValue(), 1.0f);
}

/** Writes the board's settings file with `tuning`, builds a board and removes the file again. */
int tuningAtStart(const juce::String& tuning)
{
    const auto file = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                          .getChildFile("Tolvane/Quorrel/board.settings");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    if (tuning.isNotEmpty())
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings(file, options);
        settings.setValue("tunerTuning", tuning);
        settings.saveIfNeeded();
    }
    int index = -1;
    {
        BoardProcessor b;
        index = b.tunerTuning();
        const auto& row = tolvane::tuner::kTunings[static_cast<std::size_t>(
            tolvane::tuner::findTuning(tolvane::tuner::kQuorrelTuningIds[static_cast<std::size_t>(index)]))];
        EXPECT_EQ(b.tuner.stringCount.load(), 6);
        EXPECT_EQ(b.tuner.mode.load(), 1);
        EXPECT_EQ(b.tuner.strings[5].load(), row.notes[0]); // the lowest string last
    }
    file.deleteFile();
    return index;
}

TEST(BoardParameters, TheTuningComesFromTheSettingsFileCaseSensitively)
{
    EXPECT_EQ(tuningAtStart(""), 0);
    EXPECT_EQ(tuningAtStart("dropD"), 2);
    EXPECT_EQ(tuningAtStart("DROPD"), 0);
    EXPECT_EQ(tuningAtStart("down1"), 1);
    EXPECT_EQ(tuningAtStart("std"), 0);
}

} // namespace

namespace
{
TEST(BoardParameters, TheHiddenAmpWritesNoParameterList)
{
    const juce::File dir(juce::String(tolvane::test::temporaryFolder().string()));
    const auto file = dir.getChildFile("params.txt");
    file.deleteFile();
    ::setenv("TOLVANE_DUMP_PARAMS", file.getFullPathName().toRawUTF8(), 1);
    {
        BoardProcessor b;
        EXPECT_FALSE(file.exists());
        vantrel::VantrelProcessor ampProgram(vantrel::VantrelProcessor::Edition::amp);
        EXPECT_TRUE(file.existsAsFile()); // the amp program's own build still writes it
    }
    ::unsetenv("TOLVANE_DUMP_PARAMS");
}
} // namespace
