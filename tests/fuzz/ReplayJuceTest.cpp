#include "tests/fuzz/Replay.h"
#include "tests/support/CraftedPictures.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvane::fuzz::test
{
namespace
{
/** Passes every message on to the test's own logger except JUCE's complaint that it was handed bytes that are not
    valid UTF-8 (juce_String.cpp): its zip reader hands over an entry's stored name as it finds it, and the import
    passes such entries over. Any other assertion still fails the test. */
class ZipNameLogger final : public juce::Logger
{
public:
    ZipNameLogger() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~ZipNameLogger() override { juce::Logger::setCurrentLogger(previous); }

    void logMessage(const juce::String& message) override
    {
        if (message.contains("JUCE Assertion failure in juce_String.cpp"))
            return;
        if (previous != nullptr)
            previous->writeToLog(message);
    }

private:
    juce::Logger* previous;
};

TEST_P(Replay, KeptInputsRunThroughTheTarget)
{
    std::optional<ZipNameLogger> quiet;
    if (GetParam().name == "zip")
        quiet.emplace();
    replayAll(GetParam());
}

/** The crafted pictures too large to keep as files, made afresh and run through the picture target. */
TEST(ReplayGenerated, LargePicturesRunThroughThePictureTarget)
{
    for (const auto& bytes : {tolvane::test::zeroPng(8192, 8192), tolvane::test::zeroPng(60000, 60000, 1, 0),
                              tolvane::test::zeroPng(1600, 1600, 8, 6)})
        EXPECT_EQ(fuzzPictures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Juce, Replay, ::testing::ValuesIn(juceTargets()), targetName);
INSTANTIATE_TEST_SUITE_P(Text, Replay, ::testing::ValuesIn(textTargets()), targetName);
} // namespace
} // namespace tolvane::fuzz::test
