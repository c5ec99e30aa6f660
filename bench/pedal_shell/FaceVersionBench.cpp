// The face's version text drawn with a long replacement text (TOLVANE_FACE_VERSION_TEXT): its time should grow
// with the text's length, not with its square.
#include "framework/light/Light.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
/** range(0): the replacement text's length in characters. */
void faceVersionText(benchmark::State& state)
{
    const auto length = static_cast<int>(state.range(0));
    const auto text = juce::String::repeatedString("2.1.0-", length / 6 + 1).substring(0, length);
    const char* was = std::getenv("TOLVANE_FACE_VERSION_TEXT");
    const juce::String saved = was != nullptr ? juce::String(was) : juce::String();
    ::setenv("TOLVANE_FACE_VERSION_TEXT", text.toRawUTF8(), 1);
    juce::Image image(juce::Image::ARGB, 400, 40, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        tolvane::drawFaceVersion(g, "1.0.0", juce::Colours::white, 200.0f, 20.0f);
        benchmark::DoNotOptimize(image.getPixelAt(0, 0));
    }
    if (was != nullptr)
        ::setenv("TOLVANE_FACE_VERSION_TEXT", saved.toRawUTF8(), 1);
    else
        ::unsetenv("TOLVANE_FACE_VERSION_TEXT");
    state.SetComplexityN(length);
}

} // namespace

BENCHMARK(faceVersionText)
    ->Name("pedal_shell/face version text")
    ->Arg(3000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
