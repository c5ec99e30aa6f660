// Measures the board pedals' level trims and writes them as one generated source file.
//
//   tolvane_board_trims --write <repository>   writes board/engines/BoardTrims.cpp
//   tolvane_board_trims --check <repository>   exits 1 unless the committed file is exactly what it would write
//   tolvane_board_trims --survey               prints, for every candidate signal and weighting, the measured
//                                              telling rows against the fixed ones and the largest gap
//
// Method. For every grid point the engine runs at 48 kHz with a 0 dB trim on a fixed test signal, fed to both
// channels; the level of its output is compared with the level of its input over the same samples, and the trim
// is the difference (input minus output), so the pedal plays the signal back at the level it came in. The
// measurement covers whole cycles of the pedal's sweep (at least 2 s) after 0.2 s of warm-up. The signal and the
// weighting were chosen with --survey as the pair closest to the fixed rows (see kMeasure). Values are rounded
// to 0.01 dB and kept inside each table's range; the fixed rows are written in as they stand.
#include "tools/board-trims/TrimMeasure.h"

#include "board/engines/GrilmEngine.h"
#include "board/engines/TolskEngine.h"
#include "board/engines/WyndleEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace
{
using namespace boardtrims;

/** The measure every table is made with. */
/** The measure every table is made with: the plucked notes, plain RMS. Of the four candidates it came closest to the
    fixed rows (largest gaps 0.68 dB phaser, 0.68 dB flanger, 0.93 dB chorus); the pink noise misses the phaser's
    rows by 2.6 dB or more, since it carries too little of its energy where a guitar's notes sit. */
constexpr Measure kMeasure { Signal::plucks, Weighting::plain };

constexpr double kWarmSeconds = 0.2;
constexpr double kMinimumSeconds = 2.0;

/** A row of a table that is fixed rather than measured: the first two axes' indices and the values. */
struct FixedRow
{
    int a = 0, b = 0;
    std::vector<const char*> values;
};

struct Table
{
    const char* engine;    // class name
    const char* header;    // header to include
    int na, nb, nc;
    double lowest, highest; // range the values are kept in
    std::vector<FixedRow> fixed;
    /** Measured trim in dB at the knob values (a, b, c). */
    double (*measure)(float a, float b, float c, const Measure& m, const std::vector<float>& signal);
};

template <typename Engine>
double measureEngine(float a, float b, float c, double lfoHz, const Measure& m, const std::vector<float>& signal)
{
    Engine engine;
    engine.unitTrim = true;
    engine.set(a, b, c);
    engine.prepare(kRate);
    engine.reset();
    const Render render = [&](float* l, float* r, int n) { engine.process(l, r, l, r, n); };
    return -levelChangeDb(render, signal, m.weighting, (int) (kWarmSeconds * kRate), wholeCycles(lfoHz, kMinimumSeconds));
}

double measureWyndle(float a, float b, float c, const Measure& m, const std::vector<float>& s)
{
    return measureEngine<quorrel::WyndleEngine>(a, b, c, 0.1 * std::pow(50.0, (double) a), m, s);
}
double measureTolsk(float a, float b, float c, const Measure& m, const std::vector<float>& s)
{
    return measureEngine<quorrel::TolskEngine>(a, b, c, 0.05 * std::pow(120.0, (double) a), m, s);
}
double measureGrilm(float a, float b, float c, const Measure& m, const std::vector<float>& s)
{
    return measureEngine<quorrel::GrilmEngine>(a, b, c, 0.05 * std::pow(80.0, (double) a), m, s);
}

std::vector<Table> tables()
{
    return {
        { "WyndleEngine", "board/engines/WyndleEngine.h", 5, 9, 9, 0.0, 4.72,
          { { 0, 0, { "0", "0.7", "1.41", "2.13", "2.8", "3.4", "3.88", "4.18", "4.26" } },
            { 0, 8, { "0", "0.6", "1.18", "1.71", "2.16", "2.5", "2.71", "2.72", "2.55" } } },
          measureWyndle },
        { "TolskEngine", "board/engines/TolskEngine.h", 5, 17, 17, -1.72, 3.67,
          { { 0, 0, { "2.28", "2.27", "2.27", "2.26", "2.25", "2.25", "2.24", "2.23", "2.2", "2.18", "2.13", "2.06",
                      "1.93", "1.71", "1.32", "0.59", "-1" } } },
          measureTolsk },
        { "GrilmEngine", "board/engines/GrilmEngine.h", 9, 9, 9, 0.0, 6.23,
          { { 0, 0, { "0", "1.16", "2.42", "3.72", "4.96", "5.9", "6.21", "5.75", "4.71" } } },
          measureGrilm },
    };
}

float axisValue(int i, int points)
{
    return (float) i / (float) (points - 1);
}

/** The text of a value rounded to 0.01: no trailing zeros, no negative zero. */
std::string valueText(double db)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", db);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    if (s == "-0")
        s = "0";
    return s;
}

/** Every value of one table as text, measured and fixed. */
std::vector<std::string> tableValues(const Table& t, const std::vector<float>& signal)
{
    const int count = t.na * t.nb * t.nc;
    std::vector<double> measured((std::size_t) count);
    parallelFor(count, [&](int i) {
        const int a = i / (t.nb * t.nc), b = (i / t.nc) % t.nb, c = i % t.nc;
        measured[(std::size_t) i] = t.measure(axisValue(a, t.na), axisValue(b, t.nb), axisValue(c, t.nc), kMeasure, signal);
    });
    std::vector<std::string> text((std::size_t) count);
    for (int i = 0; i < count; ++i)
        text[(std::size_t) i] = valueText(std::clamp(std::round(measured[(std::size_t) i] * 100.0) / 100.0, t.lowest, t.highest));
    for (const auto& row : t.fixed)
        for (int c = 0; c < t.nc; ++c)
            text[(std::size_t) ((row.a * t.nb + row.b) * t.nc + c)] = row.values[(std::size_t) c];
    return text;
}

std::string sourceText()
{
    const auto signal = testSignal(kMeasure.signal);
    const auto all = tables();
    std::ostringstream out;
    out << "// Generated by tools/board-trims (cmake --build build --target regenerate_board_trims). Do not edit.\n"
           "// Level trims of the board's pedals in dB: each engine ran at 48 kHz with a 0 dB trim on a looped sequence\n"
           "// of plucked notes, and the trim is the RMS level of the input minus that of the output over whole sweeps\n"
           "// of the LFO; the rows the design fixes are written in as they stand. The last axis runs fastest.\n"
           "// clang-format off\n";
    for (const auto& t : all)
        out << "#include \"" << t.header << "\"\n";
    out << "\nnamespace quorrel\n{\n";
    for (const auto& t : all)
    {
        const auto values = tableValues(t, signal);
        out << "\nconst std::array<float, " << values.size() << "> " << t.engine << "::kTrimDb = {\n";
        for (int a = 0; a < t.na; ++a)
            for (int b = 0; b < t.nb; ++b)
            {
                out << "    ";
                for (int c = 0; c < t.nc; ++c)
                {
                    const auto& v = values[(std::size_t) ((a * t.nb + b) * t.nc + c)];
                    out << v << (v.find('.') == std::string::npos ? ".0f" : "f") << (c + 1 < t.nc ? ", " : ",");
                }
                out << "\n";
            }
        out << "};\n";
    }
    out << "\n} // namespace quorrel\n";
    return out.str();
}

int survey()
{
    const Measure candidates[] = { { Signal::pinkNoise, Weighting::plain },
                                   { Signal::pinkNoise, Weighting::kWeighted },
                                   { Signal::plucks, Weighting::plain },
                                   { Signal::plucks, Weighting::kWeighted } };
    const char* names[] = { "pink plain", "pink K", "plucks plain", "plucks K" };
    const auto all = tables();
    for (int k = 0; k < 4; ++k)
    {
        const auto signal = testSignal(candidates[k].signal);
        std::printf("== %s\n", names[k]);
        for (const auto& t : all)
        {
            double worst = 0.0;
            for (const auto& row : t.fixed)
            {
                std::vector<double> got((std::size_t) t.nc);
                parallelFor(t.nc, [&](int c) {
                    got[(std::size_t) c] = t.measure(axisValue(row.a, t.na), axisValue(row.b, t.nb), axisValue(c, t.nc), candidates[k], signal);
                });
                std::printf("%s row (%d,%d):", t.engine, row.a, row.b);
                for (int c = 0; c < t.nc; ++c)
                {
                    const double want = std::atof(row.values[(std::size_t) c]);
                    worst = std::max(worst, std::abs(got[(std::size_t) c] - want));
                    std::printf(" %.2f/%s", got[(std::size_t) c], row.values[(std::size_t) c]);
                }
                std::printf("\n");
            }
            std::printf("%s largest gap %.2f dB\n", t.engine, worst);
        }
    }
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: tolvane_board_trims --write <repository> | --check <repository> | --survey\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--survey") == 0)
        return survey();
    if (argc != 3)
        return usage();
    const std::string file = std::string(argv[2]) + "/board/engines/BoardTrims.cpp";
    const auto text = sourceText();
    if (std::strcmp(argv[1], "--write") == 0)
    {
        std::ofstream out(file, std::ios::binary);
        out << text;
        return out ? 0 : 1;
    }
    if (std::strcmp(argv[1], "--check") == 0)
    {
        std::ifstream in(file, std::ios::binary);
        const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (committed != text)
        {
            std::fprintf(stderr, "%s is not what tools/board-trims makes: run the regenerate_board_trims target\n", file.c_str());
            return 1;
        }
        std::printf("%s is up to date\n", file.c_str());
        return 0;
    }
    return usage();
}
