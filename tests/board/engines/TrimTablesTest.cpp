// The generated trim tables: the fixed rows as they stand, every value inside its range, and the trims in use.
#include "StageTestSupport.h"

#include <gtest/gtest.h>

namespace quorrel_engines::test
{
using tolvane::dsp::dbToGain;
namespace
{

struct TableCase
{
    const char* name;
    const float* table;
    int na, nb, nc;
    float lowest, highest;
    std::vector<std::pair<std::pair<int, int>, std::vector<float>>> fixedRows;
};

std::vector<TableCase> tableCases()
{
    using namespace quorrel;
    return {
        {"phaser",
         WyndleEngine::kTrimDb.data(),
         5,
         9,
         9,
         0.0f,
         4.72f,
         {{{0, 0}, {0, 0.7f, 1.41f, 2.13f, 2.8f, 3.4f, 3.88f, 4.18f, 4.26f}},
          {{0, 8}, {0, 0.6f, 1.18f, 1.71f, 2.16f, 2.5f, 2.71f, 2.72f, 2.55f}}}},
        {"flanger",
         TolskEngine::kTrimDb.data(),
         5,
         17,
         17,
         -1.72f,
         3.67f,
         {{{0, 0},
           {2.28f, 2.27f, 2.27f, 2.26f, 2.25f, 2.25f, 2.24f, 2.23f, 2.2f, 2.18f, 2.13f, 2.06f, 1.93f, 1.71f, 1.32f,
            0.59f, -1.0f}}}},
        {"chorus",
         GrilmEngine::kTrimDb.data(),
         9,
         9,
         9,
         0.0f,
         6.23f,
         {{{0, 0}, {0, 1.16f, 2.42f, 3.72f, 4.96f, 5.9f, 6.21f, 5.75f, 4.71f}}}},
        {"delay",
         NembleEngine::kTrimDb.data(),
         3,
         17,
         17,
         -7.45f,
         3.4f,
         {{{0, 0},
           {0, 0.57f, 1.15f, 1.7f, 2.22f, 2.62f, 2.95f, 3.28f, 3.36f, 3.28f, 3.06f, 2.71f, 2.25f, 1.74f, 1.19f, 0.62f,
            0.04f}},
          {{0, 16},
           {0, 0.52f, 0.86f, 0.99f, 0.9f, 0.46f, -0.1f, -0.52f, -1.21f, -1.94f, -2.67f, -3.4f, -4.1f, -4.77f, -5.42f,
            -6.02f, -6.6f}}}},
        {"reverb cap",
         FessaEngine::kCapDb.data(),
         17,
         17,
         17,
         -9.165f,
         0.0f,
         {{{16, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, -0.78f, -1.695f, -2.523f, -3.279f, -3.974f, -4.618f, -5.217f, -5.778f}},
          {{16, 16},
           {0, 0, 0, 0, 0, 0, -0.646f, -1.985f, -3.145f, -4.168f, -5.083f, -5.911f, -6.667f, -7.362f, -8.006f, -8.605f,
            -9.165f}}}},
    };
}

TEST(TrimTables, FixedRowsExactAndEveryValueInRange)
{
    for (const auto& t : tableCases())
    {
        SCOPED_TRACE(t.name);
        for (const auto& [row, values] : t.fixedRows)
            for (int c = 0; c < t.nc; ++c)
                EXPECT_EQ(t.table[(row.first * t.nb + row.second) * t.nc + c], values[(std::size_t)c]) << c;
        for (int i = 0; i < t.na * t.nb * t.nc; ++i)
        {
            EXPECT_GE(t.table[i], t.lowest) << i;
            EXPECT_LE(t.table[i], t.highest) << i;
        }
    }
    // The reverb's cap is 0 dB at DECAY 0, never rises along MIX' and only falls where the wet grows.
    const auto& cap = quorrel::FessaEngine::kCapDb;
    for (std::size_t i = 0; i < 17 * 17; ++i)
        EXPECT_EQ(cap[i], 0.0f) << i;
    for (std::size_t row = 0; row < 17 * 17; ++row)
        for (std::size_t c = 1; c < 17; ++c)
            EXPECT_LE(cap[row * 17 + c], cap[row * 17 + c - 1]) << row;

    // The phaser and the chorus are transparent at MIX 0: every row starts at 0 dB.
    for (const auto& t : {tableCases()[0], tableCases()[2]})
        for (int row = 0; row < t.na * t.nb; ++row)
            EXPECT_EQ(t.table[row * t.nc], 0.0f) << t.name << " row " << row;
}

// The trim an engine applies is the table's, looked up at its knobs.
TEST(TrimTables, EnginesApplyTheirTableTrim)
{
    GenericAdapter<quorrel::WyndleEngine> phaser(0.0f, 1.0f, 0.875f);
    EXPECT_FLOAT_EQ(phaser.engine.trim, dbToGain(2.72f));
    GenericAdapter<quorrel::TolskEngine> flanger(0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(flanger.engine.trim, dbToGain(-1.0f));
    GenericAdapter<quorrel::GrilmEngine> chorus(0.0f, 0.0f, 0.75f);
    EXPECT_FLOAT_EQ(chorus.engine.trim, dbToGain(6.21f));
    // Between grid points the lookup interpolates.
    chorus.set(0.0f, 0.0f, 0.8125f);
    EXPECT_FLOAT_EQ(chorus.engine.trim, dbToGain(0.5f * (6.21f + 5.75f)));
}

} // namespace
} // namespace quorrel_engines::test
