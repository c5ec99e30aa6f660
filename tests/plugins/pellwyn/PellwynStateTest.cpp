// The saved state: the round trip with its division-order marker, and the one-time migration of older states
// whose synced rate was saved in the older order of the tempo divisions.
#include "pedal/state/StateMigrations.h"
#include "tests/plugins/pellwyn/ProcessorSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvane::test::pellwyn_processor;

struct Child
{
    const char* tag;
    const char* id;
    const char* value; // nullptr: no "value" attribute
};

juce::MemoryBlock stateOf(const std::vector<Child>& children, const char* divOrder = nullptr)
{
    juce::XmlElement root("PARAMS");
    if (divOrder != nullptr)
        root.setAttribute("divOrder", divOrder);
    for (const auto& c : children)
    {
        auto* e = root.createNewChildElement(c.tag);
        e->setAttribute("id", c.id);
        if (c.value != nullptr)
            e->setAttribute("value", c.value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(root, block);
    return block;
}
} // namespace

TEST(PellwynState, RoundTripKeepsEveryValueAndMarksTheDivisionOrder)
{
    auto p = makeProcessor();
    setParam(*p, "rate", 0.4f);
    setParam(*p, "depth", 0.25f);
    setParam(*p, "blend", 0.8f);
    setParam(*p, "crossover", 0.1f);
    setParam(*p, "stereo", 0.9f);
    setParam(*p, "mix", 0.6f);
    setParam(*p, "sync", 1.0f);
    setParam(*p, "wave", 1.0f);
    setParam(*p, "width", 2.0f);
    setParam(*p, "rhythm", 2.0f);
    juce::MemoryBlock block;
    p->getStateInformation(block);

    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), int(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getStringAttribute("divOrder"), "2");
    const auto text = juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, int(block.getSize()) - 9);
    EXPECT_FALSE(text.containsAnyOf("\r\n")) << "one line";

    // Marked: a synced rate of 0.4 comes back as 0.4.
    auto q = makeProcessor();
    q->setStateInformation(block.getData(), int(block.getSize()));
    for (const char* id : {"rate", "depth", "blend", "crossover", "stereo", "mix", "sync", "wave", "width", "rhythm"})
        EXPECT_EQ(param(*q, id), param(*p, id)) << id;
}

TEST(PellwynState, UnmarkedSyncedRatesMoveOnceIntoThePresentOrder)
{
    struct Case
    {
        const char* label;
        std::vector<Child> children;
        const char* divOrder;
        float rate;
    };
    const std::vector<Case> cases{
        {"0.4 synced", {{"PARAM", "rate", "0.4"}, {"PARAM", "sync", "1"}}, nullptr, 0.5f},
        {"0.5 synced", {{"PARAM", "rate", "0.5"}, {"PARAM", "sync", "1"}}, nullptr, 0.6f},
        {"0.6 synced", {{"PARAM", "rate", "0.6"}, {"PARAM", "sync", "1"}}, nullptr, 0.4f},
        {"0.45 reads as index 4", {{"PARAM", "rate", "0.45"}, {"PARAM", "sync", "1"}}, nullptr, 0.5f},
        {"0.3 is in both orders", {{"PARAM", "rate", "0.3"}, {"PARAM", "sync", "1"}}, nullptr, 0.3f},
        {"0.57 moves to 0.4", {{"PARAM", "rate", "0.57"}, {"PARAM", "sync", "1"}}, nullptr, 0.4f},
        {"sync off", {{"PARAM", "rate", "0.4"}, {"PARAM", "sync", "0"}}, nullptr, 0.4f},
        {"no sync", {{"PARAM", "rate", "0.4"}}, nullptr, 0.4f},
        {"sync without a value", {{"PARAM", "rate", "0.4"}, {"PARAM", "sync", nullptr}}, nullptr, 0.4f},
        {"marked", {{"PARAM", "rate", "0.4"}, {"PARAM", "sync", "1"}}, "2", 0.4f},
        {"marked with anything", {{"PARAM", "rate", "0.4"}, {"PARAM", "sync", "1"}}, "", 0.4f},
        {"the last sync decides", {{"PARAM", "sync", "1"}, {"PARAM", "rate", "0.4"}, {"PARAM", "sync", "0"}}, nullptr, 0.4f},
        {"the last sync decides, on", {{"PARAM", "sync", "0"}, {"PARAM", "rate", "0.6"}, {"param", "sync", "1"}}, nullptr, 0.4f},
        {"the last rate moves", {{"PARAM", "rate", "0.1"}, {"PARAM", "rate", "0.5"}, {"PARAM", "sync", "1"}}, nullptr, 0.6f},
        {"another tag is no parameter", {{"PARAM", "rate", "0.4"}, {"OTHER", "sync", "1"}}, nullptr, 0.4f},
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        const auto block = stateOf(c.children, c.divOrder);
        p->setStateInformation(block.getData(), int(block.getSize()));
        EXPECT_NEAR(param(*p, "rate"), c.rate, 1e-6f) << c.label;
    }
}

TEST(PellwynState, TheMigrationRunsOnceBecauseTheNextSaveIsMarked)
{
    auto p = makeProcessor();
    const auto older = stateOf({{"PARAM", "rate", "0.4"}, {"PARAM", "sync", "1"}});
    p->setStateInformation(older.getData(), int(older.getSize()));
    juce::MemoryBlock saved;
    p->getStateInformation(saved);
    auto q = makeProcessor();
    q->setStateInformation(saved.getData(), int(saved.getSize()));
    EXPECT_NEAR(param(*q, "rate"), 0.5f, 1e-6f);
}

TEST(PellwynState, DivisionIndicesAndTheirNewPlaces)
{
    using namespace tolvane::pedal::migrations;
    EXPECT_EQ(divisionIndex(0.0), 0);
    EXPECT_EQ(divisionIndex(double(0.45f)), 4);
    EXPECT_EQ(divisionIndex(0.45), 5) << "a half tenth rounds away from zero";
    EXPECT_EQ(divisionIndex(1.7), 10);
    EXPECT_EQ(divisionIndex(-0.2), 0);
    EXPECT_EQ(divisionIndex(std::nan("")), 0);
    const int moved[] = {0, 1, 2, 3, 5, 6, 4, 7, 8, 9, 10};
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(divOrderRemapIndex(i), moved[i]) << i;
}

TEST(PellwynState, UnreadableBlocksChangeNothing)
{
    auto p = makeProcessor();
    setParam(*p, "depth", 0.33f);
    const char junk[] = "VC2!\x05\0\0\0<PA";
    p->setStateInformation(junk, sizeof(junk));
    const auto other = [] {
        juce::XmlElement root("OTHER");
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(root, block);
        return block;
    }();
    p->setStateInformation(other.getData(), int(other.getSize()));
    p->setStateInformation(nullptr, 0);
    EXPECT_NEAR(param(*p, "depth"), 0.33f, 1e-6f);
}
