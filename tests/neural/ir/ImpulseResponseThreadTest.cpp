#include "neural/ir/ImpulseResponse.h"
#include "tests/neural/ir/ConvolutionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using neural::ir::ImpulseResponse;
using namespace neural::ir::test;

TEST (ImpulseResponseThreads, BuiltAndPlayedOnSeveralThreadsAtOnce)
{
    // Readers build cabinets on the message thread and on worker threads at the same time; FFT planning is
    // shared process-wide state.
    const auto taps = decayingTaps (6000, 1500.0, 21);
    const auto input = noise (3000, 22);
    const auto expected = directConvolution (taps, input, ImpulseResponse::cabinetGain (48000.0));
    std::vector<float> worst (8, 0.0f);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&, t] {
            for (int round = 0; round < 10; ++round)
            {
                std::string error;
                auto ir = ImpulseResponse::fromSamples (taps, 48000.0, error);
                ir->setPartitionSize (32 << ((t + round) % 6));
                ir->reset (48000.0, 64);
                auto& slot = worst[(std::size_t) t];
                slot = std::max (slot, maxAbsDiff (render (*ir, input, {64}), expected));
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE (*std::max_element (worst.begin(), worst.end()), 1e-5f);
}

} // namespace
