// A model file read once: the load's image builds further models of it that play exactly like the first, without
// the file being read or parsed again, for every kind of file the amp plays.
#include "amp/engine/core/ModelImage.h"
#include "amp/engine/loading/ModelLoading.h"
#include "amp/engine/readers/ReaderSupport.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vantrel;

/** `model` prepared at 48 kHz, and its answer to a fixed tone burst. */
std::vector<float> rendered(Model& model)
{
    constexpr int kBlock = 256;
    model.reset(48000.0, kBlock);
    std::vector<float> in(4 * kBlock), out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * static_cast<float>(std::sin(0.031 * static_cast<double>(i))) * (i < 300 ? 1.0f : 0.5f);
    for (std::size_t o = 0; o < in.size(); o += kBlock)
        model.process(in.data() + o, out.data() + o, kBlock);
    return out;
}

TEST(ModelImage, MakesModelsThatPlayLikeTheFirstWithoutReadingTheFileAgain)
{
    TOLVANE_REQUIRE_TESTDATA();
    auto& counters = detail::modelFileCounters();
    for (const char* name : {"wavenet.nam", "synthetic_cab_48k_pcm24.wav", "tw40_blues_deluxe_deerinkstudios.json"})
    {
        SCOPED_TRACE(name);
        const auto file = tolvane::test::testdataDir() / "models" / name;
        const long reads = counters.reads.load(), parses = counters.parses.load();
        LoadResult first = loadModelForPlaying(file);
        ASSERT_EQ(first.status, LoadResult::kBuilt) << first.message;
        ASSERT_NE(first.image, nullptr);
        EXPECT_EQ(counters.reads.load() - reads, 1) << "the loudness check builds its instance from the same read";
        EXPECT_EQ(counters.parses.load() - parses, 1);

        std::unique_ptr<Model> second = first.image->make();
        std::unique_ptr<Model> third = first.image->make();
        EXPECT_EQ(counters.reads.load() - reads, 1);
        EXPECT_EQ(counters.parses.load() - parses, 1);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(third, nullptr);
        EXPECT_NE(second.get(), third.get());

        const ModelInfo& info = first.model->info();
        EXPECT_EQ(second->info().name, info.name);
        EXPECT_EQ(second->info().hasLoudness, info.hasLoudness);
        EXPECT_EQ(second->info().loudnessDb, info.loudnessDb);
        EXPECT_EQ(second->info().loudnessMeasured, info.loudnessMeasured);
        const std::vector<float> expected = rendered(*first.model);
        EXPECT_EQ(rendered(*second), expected);
        EXPECT_EQ(rendered(*third), expected);
    }
}

} // namespace
