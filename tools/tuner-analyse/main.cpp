// tuner-analyse IN.wav [--mode chromatic|guitar|bass] [--strings 64,59,...] [--transpose N] [--a4 HZ]
//
// Feeds a WAV file (channels averaged) through the pitch tracker and prints one line per analysis hop: time in
// seconds, valid, hz, note, nearest, target, string, centsTarget, clarity, locked, lockCount. --strings lists the
// guitar tuning highest string first (MIDI notes) and implies --mode guitar. Exits with 2 on bad arguments and 1 on
// an unreadable file.

#include "TunerAnalyse.h"

#include <iostream>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    std::filesystem::path input;
    tolvane::tuneranalyse::Options options;
    std::string problem;
    if (!tolvane::tuneranalyse::parseArguments (args, input, options, problem))
    {
        std::cerr << "tuner-analyse: " << problem << "\n"
                  << "usage: tuner-analyse IN.wav [--mode chromatic|guitar|bass] [--strings 64,59,...] "
                     "[--transpose N] [--a4 HZ]\n";
        return 2;
    }
    std::string error;
    if (!tolvane::tuneranalyse::analyseFile (input, options, std::cout, error))
    {
        std::cerr << "tuner-analyse: " << input.string() << ": " << error << "\n";
        return 1;
    }
    return 0;
}
