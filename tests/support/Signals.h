#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tolvane::test
{

/** The largest |a[i] - b[i]| over the samples both signals have, in double precision (0 when either is empty). */
inline double maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs((double)a[i] - (double)b[i]));
    return worst;
}

} // namespace tolvane::test
