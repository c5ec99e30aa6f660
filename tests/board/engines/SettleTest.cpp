// The warm-up every stage gets when the board is prepared.
#include "board/engines/EngineAdapter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class CountingStage final : public quorrel_engines::EngineAdapter
{
public:
    void prepare(double, int) override {}
    void reset() noexcept override {}
    void set(float a, float b, float c) noexcept override { knobs = {a, b, c}; }
    void process(const float* inL, const float* inR, float*, float*, int n) noexcept override
    {
        lengths.push_back(n);
        for (int j = 0; j < n; ++j)
            nonSilent = nonSilent || inL[j] != 0.0f || inR[j] != 0.0f;
    }
    std::vector<int> lengths;
    std::vector<float> knobs;
    bool nonSilent = false;
};

TEST(Settle, RunsAQuarterSecondOfSilenceInBlocks)
{
    struct Case
    {
        double rate;
        int block;
        std::size_t calls;
        int last;
    };
    for (const Case c :
         {Case{44100.0, 64, 173, 17}, Case{48000.0, 512, 24, 224}, Case{0.0, 64, 188, 32}, Case{-1.0, 0, 12000, 1}})
    {
        CountingStage stage;
        stage.lengths.reserve(20000);
        stage.settle(c.rate, c.block, 0.1f, 0.2f, 0.3f);
        EXPECT_EQ(stage.lengths.size(), c.calls) << c.rate;
        EXPECT_EQ(stage.lengths.back(), c.last) << c.rate;
        EXPECT_EQ(stage.knobs, (std::vector<float>{0.1f, 0.2f, 0.3f}));
        EXPECT_FALSE(stage.nonSilent);
    }
}

} // namespace
