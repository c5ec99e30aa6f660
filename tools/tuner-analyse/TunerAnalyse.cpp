#include "TunerAnalyse.h"

#include "neural/audio/Denormals.h"
#include "neural/audio/WavFile.h"
#include "tuner/Tuner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace tolvane::tuneranalyse
{

namespace
{
bool parseInteger (const std::string& text, long low, long high, int& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol (text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    value = (int) v;
    return true;
}

bool parseStrings (const std::string& text, std::vector<int>& notes)
{
    notes.clear();
    std::size_t start = 0;
    for (;;)
    {
        const auto comma = text.find (',', start);
        int note = 0;
        if (!parseInteger (text.substr (start, comma == std::string::npos ? std::string::npos : comma - start), 0,
                           127, note))
            return false;
        notes.push_back (note);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return notes.size() <= 8;
}
} // namespace

bool parseArguments (const std::vector<std::string>& args, std::filesystem::path& input, Options& options,
                     std::string& problem)
{
    bool modeGiven = false;
    input.clear();
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--mode" || arg == "--strings" || arg == "--transpose" || arg == "--a4")
        {
            if (!hasValue)
                return problem = arg + " needs a value", false;
            const std::string value = args[++i];
            if (arg == "--mode")
            {
                modeGiven = true;
                if (value == "chromatic")
                    options.mode = 0;
                else if (value == "guitar")
                    options.mode = 1;
                else if (value == "bass")
                    options.mode = 2;
                else
                    return problem = "--mode is chromatic, guitar or bass", false;
            }
            else if (arg == "--strings")
            {
                if (!parseStrings (value, options.strings))
                    return problem = "--strings takes one to eight MIDI notes (0 to 127) separated by commas", false;
            }
            else if (arg == "--transpose")
            {
                if (!parseInteger (value, -48, 48, options.transpose))
                    return problem = "--transpose takes a whole number of semitones from -48 to 48", false;
            }
            else
            {
                char* end = nullptr;
                const double hz = std::strtod (value.c_str(), &end);
                if (end == value.c_str() || *end != '\0' || !std::isfinite (hz) || hz <= 0.0 || hz > 10000.0)
                    return problem = "--a4 takes a frequency in Hz", false;
                options.a4Hz = (float) hz;
            }
        }
        else if (arg.rfind ("--", 0) == 0)
            return problem = "unknown option " + arg, false;
        else if (input.empty())
            input = arg;
        else
            return problem = "only one input file", false;
    }
    if (input.empty())
        return problem = "no input file", false;
    if (!modeGiven && !options.strings.empty())
        options.mode = 1;
    return true;
}

const char* header()
{
    return "# time valid hz note nearest target string centsTarget clarity locked lockCount";
}

void analyseSamples (const std::vector<float>& mono, double rate, const Options& options, std::ostream& out)
{
    tuner::Tuner tracker;
    tracker.prepare (rate);
    for (std::size_t i = 0; i < options.strings.size() && i < tracker.strings.size(); ++i)
        tracker.strings[i] = options.strings[i];
    tracker.stringCount = (int) options.strings.size();
    tracker.transpose = options.transpose;
    tracker.a4Hz = options.a4Hz;
    tracker.mode = options.mode;

    const auto sizes = tracker.sizes();
    const double secondsPerHop = 256.0 * sizes.decimation / sizes.sampleRate;
    // Shorter than the shortest hop (256 samples), so each block ends at most one hop.
    constexpr std::size_t block = 64;

    out << header() << "\n";
    neural::ScopedFlushDenormals flush;
    std::int64_t lastHop = 0;
    char line[256];
    for (std::size_t pos = 0; pos < mono.size(); pos += block)
    {
        tracker.feed (mono.data() + pos, (int) std::min (block, mono.size() - pos));
        const auto r = tracker.snapshot();
        if (r.hop == lastHop)
            continue;
        lastHop = r.hop;
        std::snprintf (line, sizeof (line), "%.4f %d %.3f %.4f %d %d %d %.2f %.4f %d %d\n",
                       (double) r.hop * secondsPerHop, r.valid ? 1 : 0, (double) r.hz, (double) r.note, r.nearest,
                       r.target, r.string, (double) r.centsTarget, (double) r.clarity, r.locked ? 1 : 0, r.lockCount);
        out << line;
    }
}

bool analyseFile (const std::filesystem::path& input, const Options& options, std::ostream& out, std::string& error)
{
    neural::WavData wav;
    if (!neural::readWav (input, wav, error))
        return false;
    if (wav.channels < 1 || !(wav.sampleRate > 0.0))
        return error = "The file holds no audio.", false;

    const auto frames = wav.frames();
    std::vector<float> mono (frames, 0.0f);
    const auto channels = (std::size_t) wav.channels;
    for (std::size_t f = 0; f < frames; ++f)
    {
        double sum = 0.0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += wav.samples[f * channels + c];
        mono[f] = (float) (sum / (double) channels);
    }
    analyseSamples (mono, wav.sampleRate, options, out);
    return true;
}

} // namespace tolvane::tuneranalyse
