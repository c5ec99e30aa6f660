// model-render MODEL IN.wav OUT.wav [--raw] [--rate HZ] [--block N] [--fast-tanh] [--slim Q] [--knob I=V]...
//              [--seconds S]
//
// Renders IN through a model file and writes the result as a float32 WAV. --raw gives the raw network output at
// the model's own rate (the way the team's reference renders are made): no offset removal, no output gain, no
// resampling. Without --raw the file goes through the amp's own loader and plays as the amp plays it, at --rate
// (the input's rate when not given), with its information printed as key=value lines; a file the amp refuses
// prints the player's sentence and exits with 2. --knob values are in the network's units with --raw and in the
// knob's own units without. --seconds loops the input to that length for timing. The last line printed is
// rtf=<audio seconds / processing seconds>.

#include "RenderModel.h"

#include "neural/audio/ResponseBounds.h"
#include "neural/audio/WavFile.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{
struct Arguments
{
    std::filesystem::path model, input, output;
    tolvane::render::RenderOptions options;
    double rate = 0.0;
    int block = 64;
    double seconds = 0.0;
};

int usage (const std::string& problem)
{
    if (!problem.empty())
        std::cerr << "model-render: " << problem << "\n";
    std::cerr << "usage: model-render MODEL IN.wav OUT.wav [--raw] [--rate HZ] [--block N] [--fast-tanh] [--slim Q]\n"
                 "                    [--knob I=V]... [--seconds S]\n";
    return 2;
}

/** The rates the amp and its models run at; outside them the buffers sized by the rate ratio grow without bound. */
bool rateInRange (double rate)
{
    return rate >= neural::kLowestResponseRate && rate <= neural::kHighestResponseRate;
}

bool parseNumber (const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite (value);
}

bool parseArguments (int argc, char** argv, Arguments& a, std::string& problem)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto value = [&] (double& out)
        {
            if (i + 1 >= argc || !parseNumber (argv[i + 1], out))
            {
                problem = arg + " needs a number";
                return false;
            }
            ++i;
            return true;
        };
        double v = 0.0;
        if (arg == "--raw")
            a.options.raw = true;
        else if (arg == "--fast-tanh")
            a.options.fastTanh = true;
        else if (arg == "--rate")
        {
            if (!value (a.rate) || !rateInRange (a.rate))
                return problem = "--rate needs a rate from 8000 to 768000 Hz", false;
        }
        else if (arg == "--block")
        {
            if (!value (v) || v < 1 || v > 1 << 20 || v != std::floor (v))
                return problem = "--block needs a whole number from 1", false;
            a.block = (int)v;
        }
        else if (arg == "--slim")
        {
            if (!value (a.options.slim))
                return false;
            a.options.hasSlim = true;
        }
        else if (arg == "--seconds")
        {
            if (!value (a.seconds) || a.seconds < 0.0)
                return problem = "--seconds needs a number from 0", false;
        }
        else if (arg == "--knob")
        {
            if (i + 1 >= argc)
                return problem = "--knob needs I=V", false;
            const std::string spec = argv[++i];
            const auto eq = spec.find ('=');
            double index = 0.0, knob = 0.0;
            if (eq == std::string::npos || !parseNumber (spec.substr (0, eq), index) ||
                !parseNumber (spec.substr (eq + 1), knob) || index < 0 || index != std::floor (index))
                return problem = "--knob needs I=V with a whole index from 0", false;
            a.options.knobs.emplace_back ((int)index, (float)knob);
        }
        else if (!arg.empty() && arg[0] == '-' && arg.size() > 1)
            return problem = "unknown option " + arg, false;
        else
            positional.push_back (arg);
    }
    if (positional.size() != 3)
        return problem = "MODEL, IN.wav and OUT.wav are needed", false;
    a.model = positional[0];
    a.input = positional[1];
    a.output = positional[2];
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    Arguments args;
    std::string problem;
    if (!parseArguments (argc, argv, args, problem))
        return usage (problem);

    std::unique_ptr<tolvane::render::RenderModel> model;
    std::string error;
    if (!args.options.raw)
    {
        std::string detail;
        model = tolvane::render::loadThroughAmp (args.model, args.options, error, detail);
        if (model == nullptr)
        {
            std::printf ("%s\n", error.c_str());
            if (!detail.empty())
                std::cerr << "model-render: " << args.model.string() << ": " << detail << "\n";
            return 2;
        }
    }
    else
    {
        bool recognised = false;
        for (const auto family : tolvane::render::modelFamilies())
        {
            model = family (args.model, args.options, recognised, error);
            if (recognised)
                break;
        }
        if (!recognised)
        {
            std::cerr << "model-render: " << args.model.string() << " is not a model file this tool knows\n";
            return 1;
        }
        if (model == nullptr)
        {
            std::cerr << "model-render: " << args.model.string() << ": " << error << "\n";
            return 1;
        }
    }

    neural::WavData in;
    if (!neural::readWav (args.input, in, error))
    {
        std::cerr << "model-render: " << args.input.string() << ": " << error << "\n";
        return 1;
    }
    const std::vector<float> source = in.channel (0);
    // Raw renders run at the model's own rate; the amp runs at the host's, here the input's.
    const double defaultRate = args.options.raw || !(in.sampleRate > 0.0) ? model->nativeRate() : in.sampleRate;
    const double rate = args.rate > 0.0 ? args.rate : defaultRate;
    if (!rateInRange (rate))
        return usage ("the rate of " + std::to_string ((long long)std::llround (rate)) +
                      " Hz is outside 8000 to 768000 Hz; give --rate");
    if (std::abs (in.sampleRate - rate) >= 1.0)
        std::cerr << "model-render: the input is at " << in.sampleRate << " Hz, the model runs at " << rate
                  << " Hz; samples are fed unchanged\n";

    std::size_t frames = source.size();
    if (args.seconds > 0.0)
        frames = (std::size_t)std::llround (args.seconds * rate);
    std::vector<float> looped (frames), out (frames);
    for (std::size_t i = 0; i < frames && !source.empty(); ++i)
        looped[i] = source[i % source.size()];

    model->reset (rate, args.block);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t done = 0; done < frames;)
    {
        const int n = (int)std::min<std::size_t> ((std::size_t)args.block, frames - done);
        model->process (looped.data() + done, out.data() + done, n);
        done += (std::size_t)n;
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    if (!neural::writeWavFloat32 (args.output, out.data(), out.size(), 1, rate, error))
    {
        std::cerr << "model-render: " << args.output.string() << ": " << error << "\n";
        return 1;
    }
    for (const std::string& line : model->describe())
        std::printf ("%s\n", line.c_str());
    const double audioSeconds = (double)frames / rate;
    std::printf ("rtf=%.2f\n", elapsed > 0.0 ? audioSeconds / elapsed : 0.0);
    return 0;
}
