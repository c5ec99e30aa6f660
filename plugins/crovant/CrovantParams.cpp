#include "plugins/crovant/CrovantParams.h"

#include <cmath>
#include <cstdio>

namespace crovant
{

void slotLetter(int, float value, char* buffer, std::size_t size)
{
    if (buffer != nullptr && size > 0)
        std::snprintf(buffer, size, "%s", value > 0.5f ? "B" : "A");
}

void formatValue(int index, float value, char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    switch (index)
    {
    case 0:
        std::snprintf(buffer, size, "%d", static_cast<int>(std::lround(value * 100.0f)));
        return;
    case 1:
    {
        const float t = attackMs(value);
        std::snprintf(buffer, size, t < 10.0f ? "%.1f ms" : "%.0f ms", static_cast<double>(t));
        return;
    }
    case 2:
        std::snprintf(buffer, size, "%.0f ms", static_cast<double>(releaseMs(value)));
        return;
    case 3:
        std::snprintf(buffer, size, "%d%%", static_cast<int>(std::lround(value * 100.0f)));
        return;
    case 4:
    {
        const float x = (value - 0.5f) * 12.0f;
        if (std::fabs(x) < 0.05f)
            std::snprintf(buffer, size, "0");
        else
            std::snprintf(buffer, size, "%+.1f", static_cast<double>(x));
        return;
    }
    default:
    {
        const float x = (value - 0.5f) * 36.0f;
        if (std::fabs(x) < 0.05f)
            std::snprintf(buffer, size, "0 dB");
        else
            std::snprintf(buffer, size, "%+.1f dB", static_cast<double>(x));
        return;
    }
    }
}

} // namespace crovant
