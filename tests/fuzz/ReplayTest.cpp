#include "tests/fuzz/Replay.h"

namespace tolvane::fuzz::test
{
namespace
{
TEST_P(Replay, KeptInputsRunThroughTheTarget)
{
    replayAll(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Core, Replay, ::testing::ValuesIn(coreTargets()), targetName);
} // namespace
} // namespace tolvane::fuzz::test
