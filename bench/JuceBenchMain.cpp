// The main of every benchmark that needs JUCE's message manager (a parameter tree's timer, a convolver's loader
// thread). JUCE is shut down at the end of main, before the program's static objects go: a static initialiser
// would tear it down after them and crash on the way out.
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
