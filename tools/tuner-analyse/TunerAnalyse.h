#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tolvane::tuneranalyse
{

/** The tracker settings the tool passes on. */
struct Options
{
    /** 0 chromatic, 1 guitar, 2 bass. */
    int mode = 0;
    /** MIDI notes, highest string first (guitar mode); empty: the tracker's built-in seven-string list. */
    std::vector<int> strings;
    int transpose = 0;
    float a4Hz = 440.0f;
};

/** Reads `IN.wav [--mode chromatic|guitar|bass] [--strings 64,59,...] [--transpose N] [--a4 HZ]`. --strings without
    --mode means guitar mode. Returns false with one sentence in `problem` for anything else. */
bool parseArguments (const std::vector<std::string>& args, std::filesystem::path& input, Options& options,
                     std::string& problem);

/** The column names printed before the first hop. */
const char* header();

/** Feeds `mono` (at `rate`) through a tracker with `options` and prints one line per analysis hop: time (s),
    valid, hz, note, nearest, target, string, centsTarget, clarity, locked, lockCount. */
void analyseSamples (const std::vector<float>& mono, double rate, const Options& options, std::ostream& out);

/** Reads a WAV file (channels averaged) and runs analyseSamples on it. Returns false with a sentence in `error`
    when the file cannot be read. */
bool analyseFile (const std::filesystem::path& input, const Options& options, std::ostream& out, std::string& error);

} // namespace tolvane::tuneranalyse
