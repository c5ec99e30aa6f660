// pedal-render PEDAL IN.wav OUT.wav [--rate HZ] [--block N] [--set id=value]... [--program N] [--state FILE]
//              [--seconds S] [--mono-in] [--mono-out] [--as-plugin]
//
// Runs a single-effect pedal's processor (any pedal registered by its tolvane_add_pedal call; the name is
// matched without regard to case) over a WAV file as the stand-alone program a player runs plays it, its safety
// limiter included; --as-plugin plays it as a plug-in host does, without the limiter. The state is restored
// first, then the program is picked, then each --set writes a parameter in its own units. The output is
// a float32 WAV with one channel (--mono-out) or two. --rate runs the pedal at that rate (the input's rate when
// not given; samples are fed unchanged); --seconds loops the input to that length for timing. The last line
// printed is rtf=<audio seconds / processing seconds>.

#include "framework/platform/SafeFiles.h"
#include "neural/audio/WavFile.h"
#include "tools/pedal-render/PedalRegistry.h"
#include "tools/pedal-render/PedalRender.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace
{
/** A saved state is a few kilobytes; anything far larger is not one. */
constexpr std::uintmax_t kMaxStateBytes = 4u << 20;

struct Arguments
{
    std::string pedal;
    std::filesystem::path input, output, state;
    tolvane::render::PedalSetup setup;
    tolvane::render::Wrapper wrapper = tolvane::render::Wrapper::standalone;
    double rate = 0.0;
    double seconds = 0.0;
};

int usage(const std::string& problem)
{
    if (!problem.empty())
        std::cerr << "pedal-render: " << problem << "\n";
    std::cerr << "usage: pedal-render PEDAL IN.wav OUT.wav [--rate HZ] [--block N] [--set id=value]... [--program N]\n"
                 "                    [--state FILE] [--seconds S] [--mono-in] [--mono-out] [--as-plugin]\n"
                 "renders as the stand-alone program plays, its safety limiter included; --as-plugin renders as a\n"
                 "plug-in host plays, without the limiter\n"
                 "pedals:";
    for (const auto& entry : tolvane::render::registeredPedals())
        std::cerr << " " << entry.name;
    std::cerr << "\n";
    return 2;
}

bool parseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != text.c_str() && *end == '\0' && std::isfinite(value);
}

bool parseArguments(int argc, char** argv, Arguments& a, std::string& problem)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto next = [&](std::string& out)
        {
            if (i + 1 >= argc)
                return problem = arg + " needs a value", false;
            out = argv[++i];
            return true;
        };
        std::string text;
        double v = 0.0;
        if (arg == "--mono-in")
            a.setup.monoIn = true;
        else if (arg == "--mono-out")
            a.setup.monoOut = true;
        else if (arg == "--as-plugin")
            a.wrapper = tolvane::render::Wrapper::plugin;
        else if (arg == "--rate")
        {
            if (!next(text) || !parseNumber(text, a.rate) || a.rate <= 0.0)
                return problem = "--rate needs a positive number", false;
        }
        else if (arg == "--block")
        {
            if (!next(text) || !parseNumber(text, v) || v < 1 || v > 1 << 16 || v != std::floor(v))
                return problem = "--block needs a whole number from 1 to 65536", false;
            a.setup.block = static_cast<int>(v);
        }
        else if (arg == "--program")
        {
            if (!next(text) || !parseNumber(text, v) || v < 0 || v != std::floor(v) || v > 1e6)
                return problem = "--program needs a whole number from 0", false;
            a.setup.program = static_cast<int>(v);
        }
        else if (arg == "--seconds")
        {
            if (!next(text) || !parseNumber(text, a.seconds) || a.seconds < 0.0 || a.seconds > 3600.0)
                return problem = "--seconds needs a number from 0 to 3600", false;
        }
        else if (arg == "--state")
        {
            if (!next(text))
                return false;
            a.state = text;
        }
        else if (arg == "--set")
        {
            if (!next(text))
                return false;
            const auto eq = text.find('=');
            if (eq == std::string::npos || eq == 0 || !parseNumber(text.substr(eq + 1), v))
                return problem = "--set needs id=value with a number", false;
            a.setup.settings.emplace_back(text.substr(0, eq), v);
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return problem = "unknown option " + arg, false;
        else
            positional.push_back(arg);
    }
    if (positional.size() != 3)
        return problem = "PEDAL, IN.wav and OUT.wav are needed", false;
    a.pedal = juce::String(positional[0]).toLowerCase().toStdString();
    a.input = positional[1];
    a.output = positional[2];
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce; // parameter listeners and the pedals' loader threads need it
    Arguments args;
    std::string problem;
    if (!parseArguments(argc, argv, args, problem))
        return usage(problem);

    const tolvane::render::PedalEntry* entry = nullptr;
    for (const auto& e : tolvane::render::registeredPedals())
        if (e.name == args.pedal)
            entry = &e;
    if (entry == nullptr)
        return usage("there is no pedal " + args.pedal);

    if (!args.state.empty())
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(args.state, error);
        auto bytes = !error && size <= kMaxStateBytes ? tolvane::readRegularFile(args.state) : std::nullopt;
        if (!bytes)
        {
            std::cerr << "pedal-render: " << args.state.string() << ": not a readable state file\n";
            return 1;
        }
        args.setup.stateBytes = std::move(bytes);
    }

    neural::WavData in;
    std::string error;
    if (!neural::readWav(args.input, in, error))
    {
        std::cerr << "pedal-render: " << args.input.string() << ": " << error << "\n";
        return 1;
    }
    args.setup.rate = args.rate > 0.0 ? args.rate : (in.sampleRate > 0.0 ? in.sampleRate : 48000.0);

    const auto processor = tolvane::render::makePedal(*entry, args.wrapper);
    problem = tolvane::render::setUpPedal(*processor, args.setup);
    if (!problem.empty())
    {
        std::cerr << "pedal-render: " << problem << "\n";
        return 1;
    }

    std::size_t frames = in.frames();
    if (args.seconds > 0.0)
        frames = static_cast<std::size_t>(std::llround(args.seconds * args.setup.rate));
    const int fileChannels = std::max(1, in.channels);
    std::vector<std::vector<float>> source(args.setup.monoIn || fileChannels < 2 ? 1 : 2, std::vector<float>(frames));
    for (std::size_t c = 0; c < source.size(); ++c)
        for (std::size_t i = 0; i < frames && in.frames() > 0; ++i)
            source[c][i] = in.samples[(i % in.frames()) * static_cast<std::size_t>(fileChannels) + c];

    const auto start = std::chrono::steady_clock::now();
    const auto out = tolvane::render::renderPedal(*processor, source, args.setup.block);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<float> interleaved(frames * out.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < out.size(); ++c)
            interleaved[i * out.size() + c] = out[c][i];
    if (!neural::writeWavFloat32(args.output, interleaved.data(), frames, static_cast<int>(out.size()), args.setup.rate,
                                 error))
    {
        std::cerr << "pedal-render: " << args.output.string() << ": " << error << "\n";
        return 1;
    }
    std::printf("pedal=%s\nrate=%.0f\nblock=%d\n", args.pedal.c_str(), args.setup.rate, args.setup.block);
    const double audioSeconds = static_cast<double>(frames) / args.setup.rate;
    std::printf("rtf=%.2f\n", elapsed > 0.0 ? audioSeconds / elapsed : 0.0);
    return 0;
}
