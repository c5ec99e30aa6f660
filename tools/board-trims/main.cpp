// Measures the board pedals' level trims and the reverb's wet cap, and writes them as generated source files.
//
//   tolvane_board_trims --write <repository>   writes board/engines/BoardTrims.cpp and board/engines/FessaCap.cpp
//   tolvane_board_trims --check <repository>   exits 1 unless both committed files are exactly what it would write
//   tolvane_board_trims --survey               prints, for every candidate signal and weighting, the measured
//                                              fixed rows against the design's values and the largest gap
//   tolvane_board_trims --cap-calibration      prints the cap headroom that fits the design's rows best
//
// Trims (phaser, flanger, chorus, delay). For every grid point the engine runs at 48 kHz with a 0 dB trim on a
// fixed test signal, fed to both channels; the level of its output is compared with the level of its input over
// the same samples, and the trim is the difference (input minus output), so the pedal plays the signal back at
// the level it came in. The measurement covers whole cycles of the pedal's sweep (at least 2 s) after a warm-up
// that lets lines fill and feedback build up (0.2 s, plus for the delay the passes its feedback needs to fall to
// 1 %). The delay's output is x + MIX (t - x) with a delayed signal t that does not depend on MIX, so one run at
// MIX 1 gives its level at every MIX exactly.
//
// Cap (reverb). The cap lowers only the wet signal: up to MIX 0.5 the reverb plays x + W e, the dry signal x at
// full level and the wet signal e at the wet gain W = cap x MIX' (above MIX 0.5, MIX' stays 1 and the cap with
// it). The rule the design's rows follow: for each DECAY and TONE the wet may be no louder than the 0 dB wet of
// the same TONE at DECAY 0 and full MIX' (the loudest 0 dB entry there), plus a headroom of kCapHeadroomDb. That
// fixes a largest wet gain Wmax = sqrt(P(e at DECAY 0) / P(e)) x headroom, and the cap is the largest gain at or
// below 0 dB within it: cap = min(1, Wmax / MIX'), 0 dB up to MIX' = Wmax and falling as 1 / MIX' beyond. At
// DECAY 0 it is 0 dB everywhere. One run at MIX 1 with a 0 dB cap gives e (the dry gain is 0 there).
//
// The signals and weightings were chosen with --survey as the pairs closest to the design's rows (see kMeasure
// and kCapMeasure).
// Trims are rounded to 0.01 dB and caps to 0.001 dB, every value is kept inside its table's range, and the rows
// the design fixes are written in as they stand.
#include "tools/board-trims/TrimMeasure.h"

#include "board/engines/FessaEngine.h"
#include "board/engines/GrilmEngine.h"
#include "board/engines/NembleEngine.h"
#include "board/engines/TolskEngine.h"
#include "board/engines/WyndleEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace
{
using namespace boardtrims;

/** The measure every trim table is made with: the plucked notes, K-weighted as the amp weighs loudness. Of the four
    candidates it came closest to the fixed rows (largest gaps 0.58 dB phaser, 0.63 dB flanger, 1.04 dB chorus,
    1.84 dB delay; plain RMS on the plucks does slightly worse at 2.0 dB); the pink noise misses the phaser's rows
    by 2.6 dB or more, since it carries too little of its energy where a guitar's notes sit. */
constexpr Measure kMeasure{Signal::plucks, Weighting::kWeighted};

/** The reverb's cap is measured on the amp's loudness reference with its K-weighting: of the four candidates only
    this one gives the design's two long-decay rows the ratio they have to each other (within 0.12 dB); on the
    plucks' sparse spectrum the two tones' wet levels come out nearly equal. */
constexpr Measure kCapMeasure{Signal::pinkNoise, Weighting::kWeighted};

/** Headroom of the cap's reference over the loudest 0 dB wet, calibrated on the design's rows (--cap-calibration
    searches it and prints the rows it gives: 1.725 dB leaves a largest gap of 0.062 dB). */
constexpr double kCapHeadroomDb = 1.725;

constexpr double kWarmSeconds = 0.2;
constexpr double kMinimumSeconds = 2.0;

/** A row of a table that is fixed rather than measured: the first two axes' indices and the values. */
struct FixedRow
{
    int a = 0, b = 0;
    std::vector<const char*> values;
};

struct Table;
using RowMeasure =
    std::vector<double> (*)(const Table& t, int a, int b, const Measure& m, const std::vector<float>& signal);

struct Table
{
    const char* engine; // class name
    const char* member; // table name
    const char* header; // header to include
    int na, nb, nc;
    double lowest, highest; // range the values are kept in
    int decimals;
    Measure measure; // signal and weighting the table is made with
    std::vector<FixedRow> fixed;
    RowMeasure measureRow; // the values of the row (a, b), in dB
};

float axisValue(int i, int points)
{
    return (float)i / (float)(points - 1);
}

int warmSamples(double seconds)
{
    return (int)std::lround(seconds * kRate);
}

/** A modulation pedal's trims along one row: one run per grid point, whole LFO cycles. */
template <typename Engine>
std::vector<double>
modulationRow(const Table& t, int a, int b, const Measure& m, const std::vector<float>& signal, double lfoHz)
{
    std::vector<double> row((std::size_t)t.nc);
    for (int c = 0; c < t.nc; ++c)
    {
        Engine engine;
        engine.unitTrim = true;
        engine.set(axisValue(a, t.na), axisValue(b, t.nb), axisValue(c, t.nc));
        engine.prepare(kRate, 512);
        const Render render = [&](float* l, float* r, int n) { engine.process(l, r, l, r, n); };
        row[(std::size_t)c] =
            -levelChangeDb(render, signal, m.weighting, warmSamples(kWarmSeconds), wholeCycles(lfoHz, kMinimumSeconds));
    }
    return row;
}

std::vector<double> wyndleRow(const Table& t, int a, int b, const Measure& m, const std::vector<float>& s)
{
    return modulationRow<quorrel::WyndleEngine>(t, a, b, m, s, 0.1 * std::pow(50.0, (double)axisValue(a, t.na)));
}
std::vector<double> tolskRow(const Table& t, int a, int b, const Measure& m, const std::vector<float>& s)
{
    return modulationRow<quorrel::TolskEngine>(t, a, b, m, s, 0.05 * std::pow(120.0, (double)axisValue(a, t.na)));
}
std::vector<double> grilmRow(const Table& t, int a, int b, const Measure& m, const std::vector<float>& s)
{
    return modulationRow<quorrel::GrilmEngine>(t, a, b, m, s, 0.05 * std::pow(80.0, (double)axisValue(a, t.na)));
}

/** The delay's trims along MIX for one TIME and FEEDBACK, from one run at MIX 1. */
std::vector<double> nembleRow(const Table& t, int a, int b, const Measure& m, const std::vector<float>& signal)
{
    quorrel::NembleEngine engine;
    engine.unitTrim = true;
    const float time = axisValue(a, t.na), feedback = axisValue(b, t.nb);
    engine.set(time, feedback, 1.0f);
    engine.prepare(kRate, 512);
    const double loop = 0.95 * feedback;
    const double passes = loop > 0.0 ? std::ceil(std::log(0.01) / std::log(loop)) : 1.0;
    const double warm = kWarmSeconds + passes * quorrel::NembleEngine::delaySamples(time, kRate) / kRate;
    const Render render = [&](float* l, float* r, int n) { engine.process(l, r, l, r, n); };
    const auto p = powersOf(render, signal, m.weighting, warmSamples(warm), wholeCycles(0.6, kMinimumSeconds));
    std::vector<double> row((std::size_t)t.nc);
    for (int c = 0; c < t.nc; ++c)
        row[(std::size_t)c] = -p.mixDb((double)axisValue(c, t.nc));
    return row;
}

/** The reverb's dry and wet powers at one DECAY and TONE: x with itself, with the wet e, and e with itself. */
Powers fessaPowers(float decay, float tone, const Measure& m, const std::vector<float>& signal)
{
    quorrel::FessaEngine engine;
    engine.unitCap = true;
    engine.set(decay, tone, 1.0f); // dry 0, wet 1 + kWetBoost: the output is the boosted wet alone
    engine.prepare(kRate, 512);
    const double g = quorrel::FessaEngine::feedbackFor(decay);
    const double longestComb = (double)quorrel::FessaEngine::kCombTunings.back() / 44100.0;
    const double warm = kWarmSeconds + std::ceil(std::log(0.01) / std::log(g)) * longestComb;
    const Render render = [&](float* l, float* r, int n) { engine.process(l, r, l, r, n); };
    auto p = powersOf(render, signal, m.weighting, warmSamples(warm), wholeCycles(0.5, kMinimumSeconds));
    const double boost = 1.0 + (double)quorrel::FessaEngine::kWetBoost;
    p.xy /= boost;
    p.yy /= boost * boost;
    return p;
}

/** The largest wet gain at DECAY `decay` and TONE `tone` before the headroom: the gain that brings the wet signal's
    level to that of the 0 dB wet at DECAY 0, the same TONE and full MIX'. */
double baseWetLimit(float decay, float tone, const Measure& m, const std::vector<float>& signal)
{
    const double reference = fessaPowers(0.0f, tone, m, signal).yy;
    const double wet = fessaPowers(decay, tone, m, signal).yy;
    return wet > 0.0 ? std::sqrt(reference / wet) : 1.0;
}

/** Caps in dB along MIX' for a largest wet gain: 0 dB up to MIX' = limit, then limit / MIX'. */
std::vector<double> capsFor(double limit, int points)
{
    std::vector<double> row((std::size_t)points);
    for (int c = 0; c < points; ++c)
    {
        const double mixPrime = (double)axisValue(c, points);
        row[(std::size_t)c] = mixPrime <= limit ? 0.0 : 20.0 * std::log10(limit / mixPrime);
    }
    return row;
}

std::vector<double> fessaRow(const Table& t, int a, int b, const Measure& m, const std::vector<float>& signal)
{
    const double limit =
        baseWetLimit(axisValue(a, t.na), axisValue(b, t.nb), m, signal) * std::pow(10.0, kCapHeadroomDb / 20.0);
    return capsFor(limit, t.nc);
}

std::vector<Table> trimTables()
{
    return {
        {"WyndleEngine",
         "kTrimDb",
         "board/engines/WyndleEngine.h",
         5,
         9,
         9,
         0.0,
         4.72,
         2,
         kMeasure,
         {{0, 0, {"0", "0.7", "1.41", "2.13", "2.8", "3.4", "3.88", "4.18", "4.26"}},
          {0, 8, {"0", "0.6", "1.18", "1.71", "2.16", "2.5", "2.71", "2.72", "2.55"}}},
         wyndleRow},
        {"TolskEngine",
         "kTrimDb",
         "board/engines/TolskEngine.h",
         5,
         17,
         17,
         -1.72,
         3.67,
         2,
         kMeasure,
         {{0,
           0,
           {"2.28", "2.27", "2.27", "2.26", "2.25", "2.25", "2.24", "2.23", "2.2", "2.18", "2.13", "2.06", "1.93",
            "1.71", "1.32", "0.59", "-1"}}},
         tolskRow},
        {"GrilmEngine",
         "kTrimDb",
         "board/engines/GrilmEngine.h",
         9,
         9,
         9,
         0.0,
         6.23,
         2,
         kMeasure,
         {{0, 0, {"0", "1.16", "2.42", "3.72", "4.96", "5.9", "6.21", "5.75", "4.71"}}},
         grilmRow},
        {"NembleEngine",
         "kTrimDb",
         "board/engines/NembleEngine.h",
         3,
         17,
         17,
         -7.45,
         3.4,
         2,
         kMeasure,
         {{0,
           0,
           {"0", "0.57", "1.15", "1.7", "2.22", "2.62", "2.95", "3.28", "3.36", "3.28", "3.06", "2.71", "2.25", "1.74",
            "1.19", "0.62", "0.04"}},
          {0,
           16,
           {"0", "0.52", "0.86", "0.99", "0.9", "0.46", "-0.1", "-0.52", "-1.21", "-1.94", "-2.67", "-3.4", "-4.1",
            "-4.77", "-5.42", "-6.02", "-6.6"}}},
         nembleRow},
    };
}

Table capTable()
{
    Table t{"FessaEngine", "kCapDb", "board/engines/FessaEngine.h", 17, 17, 17, -9.165, 0.0, 3, kCapMeasure, {},
            fessaRow};
    for (int tone = 0; tone < 17; ++tone)
        t.fixed.push_back({0, tone, std::vector<const char*>(17, "0")});
    t.fixed.push_back({16,
                       0,
                       {"0", "0", "0", "0", "0", "0", "0", "0", "0", "-0.78", "-1.695", "-2.523", "-3.279", "-3.974",
                        "-4.618", "-5.217", "-5.778"}});
    t.fixed.push_back({16,
                       16,
                       {"0", "0", "0", "0", "0", "0", "-0.646", "-1.985", "-3.145", "-4.168", "-5.083", "-5.911",
                        "-6.667", "-7.362", "-8.006", "-8.605", "-9.165"}});
    return t;
}

/** The text of a value rounded to `decimals`: no trailing zeros, no negative zero. */
std::string valueText(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    if (s == "-0")
        s = "0";
    return s;
}

const FixedRow* fixedRow(const Table& t, int a, int b)
{
    for (const auto& row : t.fixed)
        if (row.a == a && row.b == b)
        {
            if ((int)row.values.size() != t.nc)
            {
                std::fprintf(stderr, "%s::%s: the fixed row (%d, %d) has %zu values, not %d\n", t.engine, t.member, a,
                             b, row.values.size(), t.nc);
                std::exit(2);
            }
            return &row;
        }
    return nullptr;
}

/** Every value of one table as text, measured and fixed. */
std::vector<std::string> tableValues(const Table& t, const std::vector<float>& signal)
{
    const int rows = t.na * t.nb;
    std::vector<std::string> text((std::size_t)(rows * t.nc));
    parallelFor(rows,
                [&](int i)
                {
                    const int a = i / t.nb, b = i % t.nb;
                    if (const auto* row = fixedRow(t, a, b))
                    {
                        for (int c = 0; c < t.nc; ++c)
                            text[(std::size_t)(i * t.nc + c)] = row->values[(std::size_t)c];
                        return;
                    }
                    const auto values = t.measureRow(t, a, b, t.measure, signal);
                    const double scale = std::pow(10.0, t.decimals);
                    for (int c = 0; c < t.nc; ++c)
                        text[(std::size_t)(i * t.nc + c)] = valueText(
                            std::clamp(std::round(values[(std::size_t)c] * scale) / scale, t.lowest, t.highest),
                            t.decimals);
                });
    return text;
}

void writeTable(std::ostringstream& out, const Table& t)
{
    const auto values = tableValues(t, testSignal(t.measure.signal));
    out << "\nconst std::array<float, " << values.size() << "> " << t.engine << "::" << t.member << " = {\n";
    for (int i = 0; i < t.na * t.nb; ++i)
    {
        out << "    ";
        for (int c = 0; c < t.nc; ++c)
        {
            const auto& v = values[(std::size_t)(i * t.nc + c)];
            out << v << (v.find('.') == std::string::npos ? ".0f" : "f") << (c + 1 < t.nc ? ", " : ",");
        }
        out << "\n";
    }
    out << "};\n";
}

std::string trimsText()
{
    const auto all = trimTables();
    std::ostringstream out;
    out << "// Generated by tools/board-trims (cmake --build build --target regenerate_board_trims). Do not edit.\n"
           "// Level trims of the board's pedals in dB: each engine ran at 48 kHz with a 0 dB trim on a looped\n"
           "// sequence of plucked notes, and the trim is the K-weighted level of the input minus that of the\n"
           "// output over whole sweeps of the LFO (the delay's after its feedback has built up); the rows the\n"
           "// design fixes are written in as they stand. The last axis runs fastest.\n"
           "// clang-format off\n";
    for (const auto& t : all)
        out << "#include \"" << t.header << "\"\n";
    out << "\nnamespace quorrel\n{\n";
    for (const auto& t : all)
        writeTable(out, t);
    out << "\n} // namespace quorrel\n";
    return out.str();
}

std::string capText()
{
    const auto t = capTable();
    std::ostringstream out;
    out << "// Generated by tools/board-trims (cmake --build build --target regenerate_board_trims). Do not edit.\n"
           "// The reverb's cap on its wet signal in dB over DECAY x TONE x MIX' (MIX' = min(2 MIX, 1)), MIX' "
           "fastest.\n"
           "// Method: the reverb ran at 48 kHz with a 0 dB cap on the amp's pink-noise loudness reference; the cap "
           "is\n"
           "// the largest gain at or below 0 dB that keeps the K-weighted level of the wet signal (at wet gain\n"
           "// cap x MIX') at or below that of the 0 dB wet of the same TONE at DECAY 0 and MIX' 1, plus 1.725 dB. So "
           "it\n"
           "// is 0 dB at DECAY 0 and falls as 1 / MIX' once the wet would pass that level. The rows the design fixes\n"
           "// are written in as they stand.\n"
           "// clang-format off\n"
        << "#include \"" << t.header << "\"\n\nnamespace quorrel\n{\n";
    writeTable(out, t);
    out << "\n} // namespace quorrel\n";
    return out.str();
}

/** The headroom that brings the cap's measured rows closest to the design's, and the largest gap left. */
int capCalibration()
{
    const auto t = capTable();
    const auto signal = testSignal(t.measure.signal);
    std::vector<std::pair<const FixedRow*, double>> rows;
    for (const auto& row : t.fixed)
        if (row.a != 0)
            rows.push_back({&row, baseWetLimit(axisValue(row.a, t.na), axisValue(row.b, t.nb), t.measure, signal)});
    double bestGap = 1e9, best = 0.0;
    for (int step = 0; step <= 600; ++step)
    {
        const double headroom = 0.005 * step;
        double gap = 0.0;
        for (const auto& [row, base] : rows)
        {
            const auto got = capsFor(base * std::pow(10.0, headroom / 20.0), t.nc);
            for (int c = 0; c < t.nc; ++c)
                gap = std::max(gap, std::abs(got[(std::size_t)c] - std::atof(row->values[(std::size_t)c])));
        }
        if (gap < bestGap)
        {
            bestGap = gap;
            best = headroom;
        }
    }
    std::printf("cap headroom %.3f dB leaves a largest gap of %.3f dB (in use: %.3f dB)\n", best, bestGap,
                kCapHeadroomDb);
    for (const auto& [row, base] : rows)
    {
        const auto got = capsFor(base * std::pow(10.0, kCapHeadroomDb / 20.0), t.nc);
        std::printf("row (%d,%d):", row->a, row->b);
        for (int c = 0; c < t.nc; ++c)
            std::printf(" %.3f/%s", got[(std::size_t)c], row->values[(std::size_t)c]);
        std::printf("\n");
    }
    return 0;
}

int survey()
{
    const Measure candidates[] = {{Signal::pinkNoise, Weighting::plain},
                                  {Signal::pinkNoise, Weighting::kWeighted},
                                  {Signal::plucks, Weighting::plain},
                                  {Signal::plucks, Weighting::kWeighted}};
    const char* names[] = {"pink plain", "pink K", "plucks plain", "plucks K"};
    auto all = trimTables();
    all.push_back(capTable());
    for (int k = 0; k < 4; ++k)
    {
        const auto signal = testSignal(candidates[k].signal);
        std::printf("== %s\n", names[k]);
        for (const auto& t : all)
        {
            double worst = 0.0;
            for (const auto& row : t.fixed)
            {
                if (t.fixed.size() > 2 && row.a == 0)
                    continue; // the cap's DECAY 0 rows hold by the rule itself
                const auto got = t.measureRow(t, row.a, row.b, candidates[k], signal);
                std::printf("%s row (%d,%d):", t.engine, row.a, row.b);
                for (int c = 0; c < t.nc; ++c)
                {
                    const double want = std::atof(row.values[(std::size_t)c]);
                    worst = std::max(worst, std::abs(got[(std::size_t)c] - want));
                    std::printf(" %.*f/%s", t.decimals, got[(std::size_t)c], row.values[(std::size_t)c]);
                }
                std::printf("\n");
            }
            std::printf("%s largest gap %.3f dB\n", t.engine, worst);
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
    if (argc == 2 && std::strcmp(argv[1], "--cap-calibration") == 0)
        return capCalibration();
    if (argc != 3 || (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--check") != 0))
        return usage();
    const bool write = std::strcmp(argv[1], "--write") == 0;
    const std::string folder = std::string(argv[2]) + "/board/engines/";
    const std::pair<std::string, std::string> files[] = {{folder + "BoardTrims.cpp", trimsText()},
                                                         {folder + "FessaCap.cpp", capText()}};
    bool same = true;
    for (const auto& [file, text] : files)
    {
        if (write)
        {
            std::ofstream out(file, std::ios::binary);
            out << text;
            if (!out)
                return 1;
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (committed != text)
        {
            std::fprintf(stderr, "%s is not what tools/board-trims makes: run the regenerate_board_trims target\n",
                         file.c_str());
            same = false;
        }
    }
    if (!write && same)
        std::printf("the generated tables are up to date\n");
    return same ? 0 : 1;
}
