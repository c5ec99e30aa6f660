// Crovant's saved state: the parameter tree followed by "CROVANT" (both slots with their names, the MIDI
// mappings and the player's level), written and read through the pedal shell's codec.
#include "plugins/crovant/PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
using crovant::CrovantAudioProcessor;

void setPlain(CrovantAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

float raw(const CrovantAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

juce::String xmlText(const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, static_cast<int>(block.getSize()) - 9);
}

juce::MemoryBlock blockOf(const juce::String& xml)
{
    const auto parsed = juce::parseXML(xml);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*parsed, block);
    return block;
}

/** A saved state of a fresh processor whose "CROVANT" element is edited by `edit`. */
juce::MemoryBlock editedState(const std::function<void(juce::XmlElement&)>& edit)
{
    CrovantAudioProcessor source;
    juce::MemoryBlock block;
    source.getStateInformation(block);
    auto xml = juce::parseXML(xmlText(block));
    edit(*xml->getChildByName("CROVANT"));
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(*xml, out);
    return out;
}

/** MIDI mapping `index` as (type, number, channel). */
std::array<int, 3> mapOf(const CrovantAudioProcessor& p, int index)
{
    const auto& m = p.midi.maps[static_cast<std::size_t>(index)];
    return {m.type.load(), m.number.load(), m.channel.load()};
}

void restore(CrovantAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

TEST(CrovantState, RoundTrip)
{
    CrovantAudioProcessor source;
    setPlain(source, "sustain", 0.71f);
    setPlain(source, "ab", 1.0f);
    source.flushAsyncUpdate();
    setPlain(source, "level", 0.62f);
    source.slotNames[1] = "Mine";
    source.midi.setMap(0, 1, 64, 3);
    source.midi.setMap(1, 2, 9, 0);
    source.refDb.store(-24.5f);
    source.refLearned.store(true);
    setPlain(source, "bypass", 1.0f);

    juce::MemoryBlock block;
    source.getStateInformation(block);
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(std::memcmp(block.getData(), "VC2!", 4), 0);
    juce::uint32 length = 0;
    std::memcpy(&length, static_cast<const char*>(block.getData()) + 4, 4);
    EXPECT_EQ(length, block.getSize() - 9);
    EXPECT_EQ(static_cast<const char*>(block.getData())[block.getSize() - 1], 0);

    CrovantAudioProcessor copy;
    restore(copy, block);
    for (int i = 0; i < 2; ++i)
    {
        const auto a = source.slots[i].load();
        const auto b = copy.slots[i].load();
        EXPECT_FLOAT_EQ(a.sustain, b.sustain);
        EXPECT_FLOAT_EQ(a.level, b.level);
        EXPECT_EQ(a.ratio, b.ratio);
        EXPECT_EQ(a.autoMakeup, b.autoMakeup);
        EXPECT_EQ(source.slotNames[i], copy.slotNames[i]);
    }
    EXPECT_FLOAT_EQ(copy.slots[0].sustain.load(), 0.71f);
    EXPECT_FLOAT_EQ(copy.slots[1].level.load(), 0.62f);
    EXPECT_EQ(mapOf(copy, 0), (std::array<int, 3>{1, 64, 3}));
    EXPECT_EQ(mapOf(copy, 1), (std::array<int, 3>{2, 9, 0}));
    EXPECT_FLOAT_EQ(copy.refDb.load(), -24.5f);
    EXPECT_TRUE(copy.refLearned.load());
    EXPECT_EQ(copy.activeSlot.load(), 1);
    EXPECT_TRUE(copy.bypassed.load());
    EXPECT_FLOAT_EQ(raw(copy, "level"), 0.62f) << "the active slot on the knobs";
    EXPECT_FALSE(copy.apvts.state.getChildWithName("CROVANT").isValid()) << "the element never enters the tree";
}

TEST(CrovantState, TextLayout)
{
    CrovantAudioProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation(block);
    const auto text = xmlText(block);
    EXPECT_FALSE(text.containsChar('\n'));
    const int lastParam = text.lastIndexOf("<PARAM ");
    const int crovantAt = text.indexOf("<CROVANT ");
    EXPECT_GT(crovantAt, lastParam);
    EXPECT_LT(text.indexOf("<slotA "), text.indexOf("<slotB "));
    EXPECT_LT(text.indexOf("<slotB "), text.indexOf("<midi "));
    EXPECT_TRUE(text.contains("<CROVANT refDb=\"-18.0\" refLearned=\"0\">")) << text;
    EXPECT_TRUE(text.contains("sustain=\"0.3499999940395355\"")) << text;
    EXPECT_TRUE(text.contains("tone=\"0.5\"")) << text;
    EXPECT_TRUE(text.contains("name=\"Always On\"")) << text;
    EXPECT_TRUE(text.contains("<midi bypass_type=\"0\" bypass_number=\"-1\" bypass_channel=\"0\" ab_type=\"0\" "
                              "ab_number=\"-1\" ab_channel=\"0\"/>"))
        << text;
    EXPECT_TRUE(text.endsWith("</CROVANT></PARAMS>")) << "the last child";
}

TEST(CrovantState, ClampsDefaultsAndMends)
{
    struct Case
    {
        const char* what;
        std::function<void(juce::XmlElement&)> edit;
        std::function<void(const CrovantAudioProcessor&)> check;
    };
    const Case cases[] = {
        {"ratio 7 loads 3", [](juce::XmlElement& e) { e.getChildByName("slotA")->setAttribute("ratio", 7); },
         [](const CrovantAudioProcessor& p) { EXPECT_EQ(p.slots[0].ratio.load(), 3); }},
        {"ratio -2 loads 0", [](juce::XmlElement& e) { e.getChildByName("slotB")->setAttribute("ratio", -2); },
         [](const CrovantAudioProcessor& p) { EXPECT_EQ(p.slots[1].ratio.load(), 0); }},
        {"refDb -80 loads -50", [](juce::XmlElement& e) { e.setAttribute("refDb", -80.0); },
         [](const CrovantAudioProcessor& p) { EXPECT_FLOAT_EQ(p.refDb.load(), -50.0f); }},
        {"refDb 0 loads -3", [](juce::XmlElement& e) { e.setAttribute("refDb", 0.0); },
         [](const CrovantAudioProcessor& p) { EXPECT_FLOAT_EQ(p.refDb.load(), -3.0f); }},
        {"a missing ab_number is -1",
         [](juce::XmlElement& e)
         {
             auto* midi = e.getChildByName("midi");
             midi->setAttribute("ab_type", 1);
             midi->removeAttribute("ab_number");
         },
         [](const CrovantAudioProcessor& p) {
             EXPECT_EQ(mapOf(p, 1), (std::array<int, 3>{1, -1, 0}));
         }},
        {"MIDI fields out of range read as none, each on its own",
         [](juce::XmlElement& e)
         {
             auto* midi = e.getChildByName("midi");
             midi->setAttribute("bypass_type", 7);
             midi->setAttribute("bypass_number", 2147483647);
             midi->setAttribute("bypass_channel", 17);
             midi->setAttribute("ab_type", 2);
             midi->setAttribute("ab_number", 128);
             midi->setAttribute("ab_channel", -1);
         },
         [](const CrovantAudioProcessor& p)
         {
             EXPECT_EQ(mapOf(p, 0), (std::array<int, 3>{0, -1, 0}));
             EXPECT_EQ(mapOf(p, 1), (std::array<int, 3>{2, -1, 0}));
             EXPECT_EQ(p.mapDescription(1), "PC 0");
         }},
        {"missing slot attributes take their defaults",
         [](juce::XmlElement& e)
         {
             auto* slot = e.getChildByName("slotA");
             for (const char* name : {"sustain", "ratio", "auto", "name"})
                 slot->removeAttribute(name);
         },
         [](const CrovantAudioProcessor& p)
         {
             EXPECT_FLOAT_EQ(p.slots[0].sustain.load(), 0.5f);
             EXPECT_EQ(p.slots[0].ratio.load(), 1);
             EXPECT_TRUE(p.slots[0].autoMakeup.load());
             EXPECT_EQ(p.slotNames[0], "");
         }},
        {"NaN and infinite values take their defaults",
         [](juce::XmlElement& e)
         {
             e.setAttribute("refDb", "nan");
             e.getChildByName("slotA")->setAttribute("sustain", "nan");
             e.getChildByName("slotB")->setAttribute("tone", "inf");
             e.getChildByName("slotB")->setAttribute("level", "1e99");
         },
         [](const CrovantAudioProcessor& p)
         {
             EXPECT_FLOAT_EQ(p.refDb.load(), -18.0f);
             EXPECT_FLOAT_EQ(p.slots[0].sustain.load(), 0.5f);
             EXPECT_FLOAT_EQ(p.slots[1].tone.load(), 0.5f);
             EXPECT_FLOAT_EQ(p.slots[1].level.load(), 0.5f);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CrovantAudioProcessor p;
        p.midi.setMap(1, 2, 5, 5);
        const int version = p.midi.version.load();
        restore(p, editedState(c.edit));
        c.check(p);
        EXPECT_EQ(p.midi.version.load(), version + 1) << "the face notices the mappings";
    }

    // The mended values reach the engines as finite thresholds.
    CrovantAudioProcessor p;
    restore(p, editedState([](juce::XmlElement& e) { e.setAttribute("refDb", "nan"); }));
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_TRUE(std::isfinite(p.engine().engines[0].detector().threshold));
}

TEST(CrovantState, ForeignOrShortBlocksChangeNothing)
{
    CrovantAudioProcessor p;
    p.slots[0].sustain.store(0.77f);
    p.refDb.store(-30.0f);
    const int version = p.midi.version.load();

    const auto foreign =
        blockOf("<CROVANT refDb=\"-40.0\"><slotA sustain=\"0.1\"/></CROVANT>"); // a root that is not "PARAMS"
    restore(p, foreign);
    juce::MemoryBlock zeroLength = editedState([](juce::XmlElement&) {});
    std::memset(static_cast<char*>(zeroLength.getData()) + 4, 0, 4);
    restore(p, zeroLength);
    const char eight[8] = {'V', 'C', '2', '!', 0, 0, 0, 0};
    p.setStateInformation(eight, 8);

    EXPECT_FLOAT_EQ(p.slots[0].sustain.load(), 0.77f);
    EXPECT_FLOAT_EQ(p.refDb.load(), -30.0f);
    EXPECT_EQ(p.midi.version.load(), version);
}

TEST(CrovantState, BareTreeStillPushesTheActiveSlot)
{
    CrovantAudioProcessor p;
    p.slots[1].sustain.store(0.66f);
    p.slotNames[1] = "Kept";
    p.refDb.store(-30.0f);
    const int version = p.midi.version.load();
    restore(p, blockOf("<PARAMS><PARAM id=\"ab\" value=\"1.0\"/><PARAM id=\"sustain\" value=\"0.2\"/></PARAMS>"));
    EXPECT_EQ(p.activeSlot.load(), 1);
    // The listener may write the restored values into the slot that was active while the tree changed; what
    // counts is that the knobs show slot B afterwards.
    const auto b = p.slots[1].load();
    EXPECT_FLOAT_EQ(raw(p, "sustain"), b.sustain);
    EXPECT_FLOAT_EQ(raw(p, "release"), b.release);
    EXPECT_FLOAT_EQ(raw(p, "ratio"), static_cast<float>(b.ratio));
    EXPECT_EQ(p.slotNames[1], "Kept");
    EXPECT_FLOAT_EQ(p.refDb.load(), -30.0f);
    EXPECT_EQ(p.midi.version.load(), version);
}

} // namespace
