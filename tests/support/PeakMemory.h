#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace tolvane::test
{

/** Measures how far a piece of work raises the process's peak resident memory.

    Made before the work: it resets the kernel's peak (VmHWM) to the present resident size through
    /proc/self/clear_refs and notes it. `growthBytes()` afterwards is how far the peak rose above that. Where the
    reset is not allowed the peak stays the earlier one, and only a rise above it counts (a lower bound). Memory
    taken by other threads meanwhile counts too: measure with nothing else running. */
class PeakMemory
{
public:
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        start = kilobytes("VmHWM:");
    }

    std::size_t growthBytes() const
    {
        const std::size_t peak = kilobytes("VmHWM:");
        return peak > start ? (peak - start) * 1024 : 0;
    }

    /** A figure of /proc/self/status in kB ("VmHWM:", "VmRSS:"); 0 when it cannot be read. */
    static std::size_t kilobytes(const std::string& key)
    {
        std::ifstream status("/proc/self/status");
        std::string word;
        while (status >> word)
            if (word == key)
            {
                std::size_t value = 0;
                status >> value;
                return value;
            }
        return 0;
    }

private:
    std::size_t start = 0;
};

} // namespace tolvane::test
