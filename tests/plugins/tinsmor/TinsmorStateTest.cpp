// Tinsmor's saved state: the round trip with its version and legacy attributes, the migration of older states,
// the legacy values' life (dropped when their control moves, also against restores from another thread), the
// snapshot operations and blocks that must change nothing.
#include "tests/plugins/tinsmor/ProcessorSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace tolvane::test::tinsmor_processor;
using tinsmor::TinsmorAudioProcessor;

/** The XML text of a state block. */
juce::String stateText(const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, int(block.getSize()) - 9);
}

/** An older state: a "PARAMS" root without the version attribute and the given PARAM children. */
juce::MemoryBlock olderState(const std::vector<std::pair<const char*, double>>& values)
{
    juce::XmlElement root("PARAMS");
    for (const auto& [id, value] : values)
    {
        auto* child = root.createNewChildElement("PARAM");
        child->setAttribute("id", id);
        child->setAttribute("value", value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(root, block);
    return block;
}

void restore(TinsmorAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), int(block.getSize()));
}

TEST(TinsmorState, RoundTripKeepsValuesAndLegacyInTheWrappedForm)
{
    auto p = makeProcessor();
    juce::MemoryBlock plain;
    p->getStateInformation(plain);
    const juce::String text = stateText(plain);
    EXPECT_TRUE(text.contains("tinsmorState=\"2\""));
    EXPECT_FALSE(text.contains("legacy"));
    EXPECT_TRUE(text.contains("\r\n"));
    for (const auto& line : juce::StringArray::fromLines(text))
        EXPECT_LE(line.length(), 80) << line; // attributes wrap at 60 columns
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(static_cast<const char*>(plain.getData()) + 4),
              juce::uint32(plain.getSize() - 9));

    tinsmor_state::V05 v = tinsmor_state::V05::factory(9);
    v.legacyWidth = 0.25f;
    v.legacyWear = 0.8f;
    v.legacyRock = true;
    v.legacyBlendRate = true;
    p->applyValues(v);
    juce::MemoryBlock withLegacy;
    p->getStateInformation(withLegacy);
    EXPECT_TRUE(stateText(withLegacy).contains("legacyWidth=\"0.25"));
    EXPECT_FALSE(stateText(withLegacy).contains("legacyVoice"));

    auto q = makeProcessor();
    restore(*q, withLegacy);
    const tinsmor_state::V05 back = q->valuesNow();
    EXPECT_EQ(back.mode, 3);
    EXPECT_EQ(back.character, 2);
    EXPECT_EQ(back.cavern, 2);
    EXPECT_FLOAT_EQ(back.spread, 0.7f);
    EXPECT_FLOAT_EQ(back.legacyWidth, 0.25f);
    EXPECT_FLOAT_EQ(back.legacyWear, 0.8f);
    EXPECT_TRUE(back.legacyRock);
    EXPECT_FALSE(back.legacyVoice);
    EXPECT_TRUE(back.legacyBlendRate);
    EXPECT_TRUE(q->jumpPending.load());
}

TEST(TinsmorState, OlderStatesMigrate)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, double>> values;
        float width, wear;
        bool rock, voice, blendRate;
        float blend, spread;
        int character;
    };
    const std::vector<Case> cases{
        {"all legacy",
         {{"blend", 0.7},
          {"width", 0.3},
          {"spread", 0.6},
          {"wear", 0.8},
          {"character", 2},
          {"rock", 1},
          {"mode", 3},
          {"rate", 0.9},
          {"space", 0.4}},
         0.3f,
         0.8f,
         true,
         true,
         true,
         0.7f,
         0.6f,
         2},
        {"width equal to spread",
         {{"blend", 0.4}, {"width", 0.45}, {"spread", 0.45}, {"wear", 0.8}, {"character", 1}},
         -1.0f,
         -1.0f,
         false,
         true,
         false,
         0.4f,
         0.45f,
         1},
        {"no children", {}, -1.0f, -1.0f, false, true, false, 0.5f, 0.5f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = makeProcessor();
        restore(*p, olderState(c.values));
        const tinsmor_state::V05 v = p->valuesNow();
        EXPECT_FLOAT_EQ(v.legacyWidth, c.width);
        EXPECT_FLOAT_EQ(v.legacyWear, c.wear);
        EXPECT_EQ(v.legacyRock, c.rock);
        EXPECT_EQ(v.legacyVoice, c.voice);
        EXPECT_EQ(v.legacyBlendRate, c.blendRate);
        EXPECT_FLOAT_EQ(v.blend, c.blend);
        EXPECT_FLOAT_EQ(v.spread, c.spread);
        EXPECT_EQ(v.character, c.character);
        // The controls the older pedal lacked sound as it did.
        EXPECT_EQ(v.rate, 0.5f);
        EXPECT_EQ(v.warp, 0.5f);
        EXPECT_EQ(v.cavern, 0);
        EXPECT_EQ(v.space, 0.0f);
        EXPECT_EQ(v.mix, 0.5f);
        EXPECT_FALSE(v.bloom);

        juce::MemoryBlock saved;
        p->getStateInformation(saved);
        const juce::String text = stateText(saved);
        EXPECT_TRUE(text.contains("tinsmorState=\"2\""));
        EXPECT_FALSE(text.contains("\"width\""));
        EXPECT_FALSE(text.contains("\"wear\""));
        EXPECT_FALSE(text.contains("\"rock\""));
    }
}

TEST(TinsmorState, ALegacyValueLastsUntilItsOwnControlMoves)
{
    auto p = makeProcessor();
    restore(*p, olderState({{"blend", 0.7}, {"width", 0.3}, {"spread", 0.6}, {"wear", 0.8}, {"character", 2}}));
    setParam(*p, "blend", 0.71f);
    EXPECT_FLOAT_EQ(p->legacyNow().width, 0.3f); // blend is not width's control
    EXPECT_FALSE(p->legacyNow().blendRate);      // but it is blend-rate's
    setParam(*p, "spread", 0.601f);
    EXPECT_LT(p->legacyNow().width, 0.0f);
    setParam(*p, "spread", 0.6f); // moving back brings nothing back
    EXPECT_LT(p->legacyNow().width, 0.0f);

    EXPECT_TRUE(p->legacyNow().voice);
    EXPECT_GE(p->legacyNow().wear, 0.0f);
    setParam(*p, "character", 1.0f);
    EXPECT_FALSE(p->legacyNow().voice);
    EXPECT_LT(p->legacyNow().wear, 0.0f);
}

TEST(TinsmorState, ARestoreFromAnotherThreadKeepsItsLegacyValues)
{
    // One thread applies snapshots whose legacy width belongs to a spread that differs each time; other threads
    // move blend (dropping the blend-rate value) and drop moved legacy values as the audio thread does. Spread
    // never moves by itself, so every width just applied must be the one found right after.
    auto p = makeProcessor();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> movers;
    for (int t = 0; t < 3; ++t)
        movers.emplace_back(
            [&, t]
            {
                int i = t;
                while (!done.load())
                {
                    if (t == 0)
                        setParam(*p, "blend", (i++ % 2) ? 0.2f : 0.8f);
                    p->dropMovedLegacy();
                }
            });
    for (int i = 0; i < 20000; ++i)
    {
        tinsmor_state::V05 v = p->valuesNow();
        v.spread = (i % 2) ? 0.3f : 0.7f;
        v.legacyWidth = (i % 2) ? 0.9f : 0.1f;
        v.legacyBlendRate = true;
        p->applyValues(v);
        if (p->legacyNow().width != TinsmorAudioProcessor::snapped(v.legacyWidth))
            ++wrong;
    }
    done.store(true);
    for (auto& mover : movers)
        mover.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(TinsmorState, SnapshotOperations)
{
    auto p = makeProcessor();
    tinsmor_state::V05 v = p->valuesNow();
    v.mode = 12;
    v.character = -3;
    v.cavern = 7;
    p->applyValues(v);
    EXPECT_EQ(param(*p, "mode"), 9.0f);
    EXPECT_EQ(param(*p, "character"), 0.0f);
    EXPECT_EQ(param(*p, "cavern"), 2.0f);

    p->setCurrentProgram(0);
    EXPECT_TRUE(p->matchesFactoryPreset(0));
    EXPECT_FALSE(p->matchesFactoryPreset(1));
    EXPECT_FALSE(p->matchesFactoryPreset(16));
    setParam(*p, "blend", 0.403f);
    EXPECT_TRUE(p->matchesFactoryPreset(0)); // within 0.004
    setParam(*p, "blend", 0.405f);
    EXPECT_FALSE(p->matchesFactoryPreset(0));
    p->setCurrentProgram(0);
    v = p->valuesNow();
    v.legacyRock = true;
    p->applyValues(v);
    EXPECT_FALSE(p->matchesFactoryPreset(0));

    EXPECT_EQ(TinsmorAudioProcessor::snapped(0.12345f), 0.123f);
    EXPECT_EQ(TinsmorAudioProcessor::snapped(1.7f), 1.0f);
    EXPECT_EQ(TinsmorAudioProcessor::snapped(-0.2f), 0.0f);
}

TEST(TinsmorState, UnreadableBlocksChangeNothing)
{
    auto p = makeProcessor();
    tinsmor_state::V05 v = tinsmor_state::V05::factory(5);
    v.legacyWear = 0.4f;
    p->applyValues(v);
    const std::vector<float> silence(kBlock, 0.0f);
    run(*p, silence, silence); // consumes the jump
    ASSERT_FALSE(p->jumpPending.load());

    juce::MemoryBlock good;
    p->getStateInformation(good);
    juce::MemoryBlock zeroLength = good;
    std::memset(static_cast<char*>(zeroLength.getData()) + 4, 0, 4);
    const juce::MemoryBlock eight(good.getData(), 8);
    for (const juce::MemoryBlock* block : std::vector<const juce::MemoryBlock*>{&zeroLength, &eight})
    {
        restore(*p, *block);
        EXPECT_FALSE(p->jumpPending.load());
        EXPECT_TRUE(p->matchesFactoryPreset(5) == false); // the legacy wear is still there
        EXPECT_FLOAT_EQ(p->legacyNow().wear, 0.4f);
        EXPECT_FLOAT_EQ(param(*p, "rate"), 0.85f);
    }
}

} // namespace
