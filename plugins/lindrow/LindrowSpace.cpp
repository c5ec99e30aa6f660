#include "plugins/lindrow/LindrowSpace.h"

#include <algorithm>
#include <cmath>

namespace lindrow
{
namespace
{
float flushed(float v) noexcept
{
    return std::fabs(v) < 1e-20f ? 0.0f : v;
}
} // namespace

LindrowSpace::Settings LindrowSpace::Settings::fromSpace(float space) noexcept
{
    Settings s;
    s.diffusion = std::min(1.0f, 1.6f * space);
    s.damping = 0.35f + 0.3f * space;
    s.feedback = 0.5f + 0.42f * space;
    s.send = 0.5f * space;
    return s;
}

void LindrowSpace::Line::allocate(float sampleRate, float seconds)
{
    const int n = static_cast<int>(sampleRate * seconds);
    size = n >= 4 ? n + 1 : 4;
    buffer.assign(static_cast<std::size_t>(size), 0.0f);
    index = 0;
}

void LindrowSpace::Line::clear() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    index = 0;
}

float LindrowSpace::Line::exchange(float value) noexcept
{
    float& slot = buffer[static_cast<std::size_t>(index)];
    const float oldest = slot;
    slot = flushed(value);
    if (++index >= size)
        index = 0;
    return oldest;
}

void LindrowSpace::prepare(float sampleRate)
{
    for (std::size_t i = 0; i < allpass.size(); ++i)
        allpass[i].allocate(sampleRate, kAllpassSeconds[i]);
    for (std::size_t i = 0; i < tankLine.size(); ++i)
        tankLine[i].allocate(sampleRate, kTankSeconds[i]);
    tankLowpass = {};
}

void LindrowSpace::reset() noexcept
{
    for (auto& line : allpass)
        line.clear();
    for (auto& line : tankLine)
        line.clear();
    tankLowpass = {};
}

float LindrowSpace::diffuse(float x, float diffusion) noexcept
{
    if (!(diffusion > 1e-4f) || allpass[0].buffer.empty())
        return x;
    float y = x;
    for (auto& line : allpass)
    {
        // Read and write share one slot: peek first so the stored value can depend on what was there.
        const float d = line.buffer[static_cast<std::size_t>(line.index)];
        const float v = y + kAllpassGain * d;
        line.exchange(v);
        y = d - kAllpassGain * v;
    }
    return x * (1.0f - diffusion) + y * diffusion;
}

LindrowSpace::Stereo LindrowSpace::tankStep(float x, const Settings& s) noexcept
{
    auto& lineA = tankLine[0];
    auto& lineB = tankLine[1];
    if (lineA.buffer.empty())
        return {};
    const float a = lineA.buffer[static_cast<std::size_t>(lineA.index)];
    const float b = lineB.buffer[static_cast<std::size_t>(lineB.index)];
    tankLowpass[0] = a + (tankLowpass[0] - a) * s.damping;
    tankLowpass[1] = b + (tankLowpass[1] - b) * s.damping;
    lineA.exchange(std::clamp(tankLowpass[1] * s.feedback + x * s.send, -4.0f, 4.0f));
    lineB.exchange(std::clamp(tankLowpass[0] * s.feedback + 0.93f * x * s.send, -4.0f, 4.0f));
    return {a, b};
}

float LindrowSpace::inhale(float x, const Settings& s) noexcept
{
    const float diffused = diffuse(x, s.diffusion);
    const Stereo t = tankStep(diffused, s);
    return diffused + 0.3f * (t.left + t.right);
}

LindrowSpace::Stereo LindrowSpace::tape(float wet, const Settings& s) noexcept
{
    const float diffused = diffuse(wet, s.diffusion);
    const Stereo t = tankStep(diffused, s);
    return {diffused + 0.6f * t.left, diffused + 0.6f * t.right};
}

} // namespace lindrow
