// Choosing library models for slots, and the order the face steps through them.
#include "amp/processor/Choose.h"
#include "tests/amp/processor/SlotFixtures.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using namespace vantrel;
using namespace vantrel::test;

using Choosing = SlotTest;

LibraryEntry entry(const std::string& name, const std::string& pack)
{
    LibraryEntry e;
    e.name = name;
    e.pack = pack;
    return e;
}

TEST(StepOrder, PacksIgnoringCaseThenSingleFilesEachInTheGivenOrder)
{
    const std::vector<LibraryEntry> entries{entry("z.nam", ""), entry("b2.nam", "b"), entry("A1.nam", "A"),
                                            entry("a.nam", ""), entry("b1.nam", "b"), entry("Zed.nam", "zed")};
    EXPECT_EQ(stepOrder(entries),
              (std::vector<std::string>{"A1.nam", "b2.nam", "b1.nam", "Zed.nam", "z.nam", "a.nam"}));
    EXPECT_TRUE(stepOrder({}).empty());
}

TEST_F(Choosing, CanStepWhenAnotherModelOfTheSlotsKindIsThere)
{
    EXPECT_FALSE(canStep(*processor, AmpA)) << "an empty library";
    writeLibrary("Only.nam", kAmp);
    writeLibrary("Cab.wav", kCab);
    EXPECT_TRUE(canStep(*processor, AmpA)) << "one capture, not loaded by name";
    ASSERT_TRUE(processor->loadNamed("Only.nam", AmpA));
    EXPECT_FALSE(canStep(*processor, AmpA)) << "the one capture is already there";
    EXPECT_TRUE(canStep(*processor, AmpB));
    EXPECT_FALSE(canStep(*processor, CabinetB)) << "rig B has no amp of its own";

    writeLibrary("Other.nam", kAmp);
    EXPECT_TRUE(canStep(*processor, AmpA));
    ASSERT_TRUE(processor->loadNamed("Only.nam", AmpB));
    EXPECT_TRUE(canStep(*processor, CabinetB));
    ASSERT_TRUE(processor->loadNamed("Cab.wav", CabinetB));
    EXPECT_FALSE(canStep(*processor, CabinetB));
}

TEST_F(Choosing, ChooseLoadsFollowsWithRigBAndMarksTheModelLoaded)
{
    writeLibrary("Plexi.nam", kAmp);
    writeLibrary("Cab.wav", kCab);
    Probe::remeasurePending(*processor) = false;
    ASSERT_TRUE(choose(*processor, AmpA, "Plexi.nam"));
    EXPECT_EQ(amp(Probe::rig(*processor).engineB)->file, (libraryRoot / "Plexi.nam").string()) << "rig B copies rig A";
    EXPECT_TRUE(Probe::remeasurePending(*processor).load());
    EXPECT_GT(processor->modelLibrary().entries()[1].lastLoadedAt, 0);

    Probe::remeasurePending(*processor) = false;
    EXPECT_FALSE(choose(*processor, AmpA, "Cab.wav"));
    EXPECT_EQ(processor->lastErrorSentence(), "That is a cabinet, not an amp capture. Load it on the CABINET plate.");
    EXPECT_FALSE(Probe::remeasurePending(*processor).load());
    EXPECT_EQ(processor->modelLibrary().entries()[0].lastLoadedAt, 0) << "a refused load is not recorded";
}

} // namespace
