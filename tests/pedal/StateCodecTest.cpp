// The saved state block: its bytes, what is ignored, the doubler-mode migration and the impulse-response path.
#include "tests/pedal/TestPedal.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
using tolvane::test::CopyPedal;

/** A block in JUCE's wrapping with the given magic and length fields around `text` (and its zero byte). */
juce::MemoryBlock rawBlock(const std::string& text, juce::uint32 magic, juce::int32 length)
{
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(magic));
    out.writeInt(length);
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

constexpr juce::uint32 kMagic = 0x21324356;

/** A well-formed block carrying `text`. */
juce::MemoryBlock blockOf(const std::string& text)
{
    return rawBlock(text, kMagic, static_cast<juce::int32>(text.size() + 1));
}

void load(CopyPedal& pedal, const juce::MemoryBlock& block)
{
    pedal.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

std::string textOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
}

TEST(StateCodec, RoundTripKeepsValuesInJucesWrapping)
{
    CopyPedal source;
    source.set("drive", 0.314f);
    source.set("mode", 3.0f);
    source.set("cab", 3.0f);
    source.set("dblmode", 2.0f);
    source.set("bypass", 1.0f);
    source.irPath = "/home/player/IRs/4x12 V30.wav";
    juce::MemoryBlock block;
    source.getStateInformation(block);

    ASSERT_GT(block.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    const std::string text = textOf(block);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << "one line";
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("dblModeGen2=\"1\""), std::string::npos);

    CopyPedal restored;
    load(restored, block);
    for (const char* id : {"drive", "low", "mix", "mode", "gate", "cab", "dbl", "dblmode", "bypass"})
        EXPECT_EQ(restored.get(id), source.get(id)) << id;
    EXPECT_EQ(restored.irPath, source.irPath);
    EXPECT_EQ(restored.getCurrentProgram(), 0) << "loading a state chooses no program";
}

TEST(StateCodec, MalformedAndForeignBlocksChangeNothing)
{
    const std::string ours = "<PARAMS irPath=\"/x.wav\" dblModeGen2=\"1\"><PARAM id=\"drive\" value=\"0.1\"/></PARAMS>";
    std::string deep;
    for (int level = 0; level < 5000; ++level)
        deep += "<PARAMS>";

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const std::vector<Case> cases{
        {"8 bytes", juce::MemoryBlock(blockOf(ours).getData(), 8)},
        {"another magic", rawBlock(ours, 0x21324357, static_cast<juce::int32>(ours.size() + 1))},
        {"length 0", rawBlock(ours, kMagic, 0)},
        {"negative length", rawBlock(ours, kMagic, -5)},
        {"text that is no XML", blockOf("PARAMS drive=0.1")},
        {"nested past our limit", blockOf(deep)},
        {"another plug-in's root", blockOf("<OTHER irPath=\"/x.wav\"><PARAM id=\"drive\" value=\"0.1\"/></OTHER>")},
    };
    for (const Case& c : cases)
    {
        CopyPedal pedal;
        pedal.set("drive", 0.8f);
        pedal.irPath = "/home/player/cab.wav";
        load(pedal, c.block);
        EXPECT_FLOAT_EQ(pedal.get("drive"), 0.8f) << c.what;
        EXPECT_EQ(pedal.irPath, "/home/player/cab.wav") << c.what << ": the player's cabinet stays";
        EXPECT_EQ(pedal.irRestores, 0) << c.what;
    }
    CopyPedal pedal;
    pedal.setStateInformation(nullptr, 100);
    EXPECT_FLOAT_EQ(pedal.get("drive"), 0.55f);
}

TEST(StateCodec, UnmarkedDoublerModesAreRenumberedOnce)
{
    struct Case
    {
        const char* valueAttribute; // as written in the PARAM, or nullptr for none
        bool marked;
        float expected; // 0 Detune, 1 Classic, 2 ADT
    };
    const std::vector<Case> cases{
        {"1", false, 0.0f},     {"2", false, 1.0f},   {"3", false, 2.0f}, {"7", false, 2.0f}, {"-1", false, 0.0f},
        {nullptr, false, 0.0f}, {"2.9", false, 1.0f}, {"1", true, 1.0f},  {"2", true, 2.0f},  {"0", true, 0.0f},
    };
    for (const Case& c : cases)
    {
        std::string text = std::string("<PARAMS") + (c.marked ? " dblModeGen2=\"1\"" : "") + ">";
        text += "<PARAM id=\"dblmode\"";
        if (c.valueAttribute != nullptr)
            text += std::string(" value=\"") + c.valueAttribute + "\"";
        text += "/></PARAMS>";

        CopyPedal pedal;
        pedal.set("dblmode", c.expected == 2.0f ? 0.0f : 2.0f); // so that every load shows as a change
        load(pedal, blockOf(text));
        EXPECT_EQ(pedal.get("dblmode"), c.expected) << text;
    }
}

TEST(StateCodec, ImpulseResponsePathAttribute)
{
    CopyPedal pedal;
    juce::MemoryBlock block;
    pedal.getStateInformation(block);
    std::string text = textOf(block);
    EXPECT_EQ(text.find("irPath"), std::string::npos) << "an empty path writes no attribute";
    EXPECT_NE(text.find("dblModeGen2=\"1\""), std::string::npos);

    // A restored path lives on in the tree's attributes; once the player clears it, it must not be saved.
    load(pedal, blockOf("<PARAMS irPath=\"/old/cab.wav\" dblModeGen2=\"1\"/>"));
    EXPECT_EQ(pedal.irPath, "/old/cab.wav");
    pedal.irPath.clear();
    pedal.getStateInformation(block);
    EXPECT_EQ(textOf(block).find("irPath"), std::string::npos);

    // Our own state without a path empties it.
    pedal.irPath = "/home/player/cab.wav";
    load(pedal, blockOf("<PARAMS dblModeGen2=\"1\"><PARAM id=\"drive\" value=\"0.2\"/></PARAMS>"));
    EXPECT_EQ(pedal.irPath, "");
    EXPECT_FLOAT_EQ(pedal.get("drive"), 0.2f);
}

TEST(StateCodec, RootCaseAndNonFiniteValues)
{
    CopyPedal pedal;
    pedal.set("drive", 0.9f);
    pedal.set("mix", 0.2f);
    load(pedal, blockOf("<params dblModeGen2=\"1\"><PARAM id=\"drive\" value=\"nan\"/>"
                        "<PARAM id=\"mix\" value=\"-inf\"/><PARAM id=\"low\" value=\"0.25\"/></params>"));
    EXPECT_FLOAT_EQ(pedal.get("low"), 0.25f) << "the root is matched without regard to case";
    EXPECT_FLOAT_EQ(pedal.get("drive"), 0.55f) << "a value that is not a number gets the default";
    EXPECT_FLOAT_EQ(pedal.get("mix"), 1.0f);

    juce::MemoryBlock block;
    pedal.getStateInformation(block);
    EXPECT_EQ(textOf(block).find("<params"), std::string::npos) << "saved back under our own root";
}

TEST(StateCodec, WrappedTextFormRoundTrips)
{
    CopyPedal source;
    source.set("weight", 0.123f);
    tolvane::pedal::StateHooks hooks;
    hooks.form = tolvane::pedal::XmlTextForm::wrapped;
    juce::MemoryBlock block;
    tolvane::pedal::StateCodec::write(source.apvts, hooks, block);

    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    EXPECT_NE(textOf(block).find("\r\n"), std::string::npos);

    CopyPedal restored;
    EXPECT_TRUE(tolvane::pedal::StateCodec::read(restored.apvts, hooks, block.getData(), (int)block.getSize()));
    EXPECT_FLOAT_EQ(restored.get("weight"), 0.123f);
}

} // namespace
