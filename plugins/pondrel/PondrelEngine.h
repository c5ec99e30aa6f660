#pragma once

#include "dsp/Biquad.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** Pondrel's sound, without JUCE: seven bands (a low shelf, five peaks, a high shelf) in series on each of two
    channels, whose gains come from a least-squares design so that the bank draws the curve the sliders show;
    two seven-band meters (the input one also captures a guitar's spectrum for learning); and the capture
    analysis that turns a finished capture into a mean-centred spectrum. */
namespace pondrel
{

inline constexpr int kBands = 7;
inline constexpr int kGridPoints = 13;

/** One setting: seven band gains in dB (100 Hz .. 6.4 kHz in octaves), the output level in dB and whether the
    level match is on. A fresh curve is flat with the match on. */
struct Curve
{
    std::array<float, kBands> bands{};
    float level = 0.0f;
    bool match = true;
};

/** Normalised biquad coefficients (the state words are not used where only the shape matters). */
using Biquad = tolvane::dsp::Biquad<double>;
/** A running biquad: the coefficients and the two state words of the transposed direct form II. */
using BiquadState = tolvane::dsp::Biquad<double>;

/** The band centres in Hz. */
inline constexpr std::array<double, kBands> kCentres{100.0, 200.0, 400.0, 800.0, 1600.0, 3200.0, 6400.0};

/** The weight of each design grid point in the level-match average: roughly where a guitar's energy lies. */
inline constexpr std::array<double, kGridPoints> kGuitarWeight{0.375, 0.736, 0.618, 0.677, 0.653, 0.44, 0.889,
                                                               0.919, 1.0,   0.266, 0.064, 0.067, 0.002};

/** Band `band`'s filter at `gainDb` for `rate`: band 0 a low shelf with its corner at 141.421356 Hz, band 6 a
    high shelf with its corner at 4525.483407187808 Hz (both of slope 1), bands 1..5 peaks 1.5 times their centre
    wide whose edges take 30 % of the gain in dB. Within 1e-9 dB of 0 it is the identity. */
Biquad bandCoeffs(int band, double gainDb, double rate) noexcept;

/** |H|^2 of `f` at `w` radians per sample (the denominator floored at 1e-30). */
double powerResponse(const Biquad& f, double w) noexcept;
/** The response in dB at `w`: 10 log10 of the power, floored at 1e-30. */
double responseDb(const Biquad& f, double w) noexcept;

/** Fixed-size row-major matrices of the design. */
using Matrix7 = std::array<std::array<double, kBands>, kBands>;
using Matrix13x7 = std::array<std::array<double, kBands>, kGridPoints>;
using Matrix7x13 = std::array<std::array<double, kGridPoints>, kBands>;

/** The least-squares design: the seven band gains whose bank best follows, in dB on thirteen half-octave grid
    points (100 Hz .. 6.4 kHz), the curve through the slider values; and the level-match correction.

    `prepare` is the only writer and runs while nothing else uses the design; `solve` and `matchDb` keep their
    working matrices on the stack and allocate nothing, so the audio thread and the face may call them at once. */
struct Design
{
    double fs = 48000.0;
    std::array<double, kGridPoints> grid{};
    /** Row j, column i: band i's response at grid point j in dB per dB of band gain (probed at 17 dB). */
    Matrix13x7 response{};
    Matrix7x13 pinvResponse{};

    /** Fills the grid and the matrices for `rate`. */
    void prepare(double rate) noexcept;

    /** The band gains (each within -36..+36 dB) for the seven slider values `b`. */
    void solve(const float* b, double* out) const noexcept;

    /** The correction in dB that keeps a guitar's loudness when the bank runs at gains `g`: the weighted
        average power gain of the bank over the grid, negated. */
    double matchDb(const double* g) const noexcept;

    /** out = P T. */
    static void apply(const Matrix7x13& p, const double* t, double* out) noexcept;
    /** The pseudo-inverse (A^T A)^-1 A^T, without regularisation. */
    static void pinv(const Matrix13x7& a, Matrix7x13& out) noexcept;
    /** Gauss-Jordan with partial pivoting (the upper row wins a tie); a zero pivot counts as 1e-12, so a
        singular matrix gives very large values rather than a failure. */
    static void invert(const Matrix7& a, Matrix7& out) noexcept;
};

/** A seven-band meter: constant-peak band-pass filters an octave apart from 100 Hz, a display level per band
    that jumps up and falls 40 dB per second to a floor of -66 dB, and a capture that sums band energies of
    audible blocks until four seconds are counted.

    Threads: `feed` runs on the audio thread and owns the capture sums. The message thread asks for a capture
    to start or stop (`requestStart`, `requestCancel`); the audio thread applies the request at its next `feed`,
    so the sums are never cleared while they are being added to. Once `done` reads true (acquire), the sums are
    final and the message thread may read them; `levelView` and `progress` may be read at any time. */
struct BandMeter
{
    static constexpr float kFloorDb = -66.0f;

    double fs = 48000.0;
    std::array<BiquadState, kBands> filters{};
    std::array<double, kBands> levelDb{};
    std::array<std::atomic<float>, kBands> levelView{};
    std::array<double, kBands> captureSum{};
    std::int64_t captureCount = 0;
    std::atomic<bool> capturing{false};
    std::atomic<bool> done{false};
    std::atomic<float> progress{0.0f};

    /** Designs the band filters for `rate`, clears their state and drops the display to the floor. The capture
        is kept. */
    void prepare(double rate) noexcept;

    /** Measures n samples (n below 1 does nothing). Audio thread. */
    void feed(const float* samples, int n) noexcept;

    /** Asks the audio thread to clear the sums and start a capture at its next `feed`; `done` and `progress`
        read false and 0 from now on. Message thread. */
    void requestStart() noexcept;
    /** Asks the audio thread to stop the capture at its next `feed`; `progress` reads 0 from now on. */
    void requestCancel() noexcept;
    /** True when a capture has reached its length and no newer request waits: the sums are final. */
    bool captureFinished() const noexcept;

private:
    enum Request : int
    {
        none,
        start,
        cancel
    };
    std::atomic<int> request{none};
};

/** The spectrum of a finished capture of `meter`: its mean band energies with the overlap of neighbouring band
    filters removed (through the inverse of the filters' 7 x 7 power matrix at the band centres; no band below a
    thousandth of what it measured), in dB (-120 for nothing), minus their mean over the seven bands. */
std::array<float, kBands> captureShape(const BandMeter& meter) noexcept;

/** The gains that give a guitar of spectrum `shape` the shape `reference`: their difference, in steps of
    0.1 dB (halves away from zero) within -12..+12 dB. */
std::array<float, kBands> matchGains(const std::array<float, kBands>& reference,
                                     const std::array<float, kBands>& shape) noexcept;

/** The filter bank of both channels with its gain ramps, the design and the two meters.

    Per block the owner hands over the record (`setParams`): the active curve and the bypass, which `retarget`
    turns into a new design only when the curve changed by more than 0.049 dB, or the match or bypass changed.
    Then `process` renders: the input meter hears the input, the bank filters it in sub-blocks of 32 samples (one
    ramp step, `step`, and then the seven stages of each channel and the output gain) and the output meter hears
    the result. A ramp moves each band by 24 / `rampSteps` dB and the output gain by 4 / `rampSteps` per step:
    24 dB or a gain change of 4 in 50 ms. The meters' display levels and the capture's progress are atomics the
    face may read at any time.

    Threads: `prepare` while no block runs (it allocates the meter scratch); everything else on the audio
    thread, without allocation. */
struct Engine
{
    static constexpr int kSubBlock = 32;

    double fs = 48000.0;
    int rampSteps = 45;
    Design design;
    BandMeter meterIn;
    BandMeter meterOut;
    std::vector<float> scratch;
    std::array<std::array<BiquadState, kBands>, 2> filters{};
    std::array<double, kBands> gainDb{};
    std::array<double, kBands> targetDb{};
    double outGain = 1.0;
    double targetOutGain = 1.0;
    bool ramping = false;
    Curve designed;
    bool designedBypass = false;
    bool designedValid = false;

    /** The block's record: the active slot's curve, and the bypass (the bank then ramps to flat). */
    struct Params
    {
        Curve curve;
        bool bypassed = false;
    };

    Engine();

    /** Everything flat for `rate` (48 kHz when it is not a positive number), the meter scratch for blocks up
        to max(4096, maxBlock) samples (a host's blocks are measured in one piece up to there), and a new design
        forced on the next `retarget`. */
    void prepare(double rate, int maxBlock);
    /** Back to the state `prepare` left (flat, meters at the floor, a new design forced; the capture is kept),
        without allocating. */
    void reset() noexcept;

    /** Takes the block's record (`retarget`). */
    void setParams(const Params& record) noexcept { retarget(record.curve, record.bypassed); }

    /** Designs new targets when `curve` or `bypassed` differs from what was designed; returns true then. */
    bool retarget(const Curve& curve, bool bypassed) noexcept;

    /** One ramp step (nothing unless ramping). */
    void step() noexcept;

    /** Renders n samples: the input meter, the bank and the output meter. The outputs may be the inputs; when
        both inputs are one channel (a mono output), one channel is filtered and copied to both outputs. */
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    /** The bank alone: filters n samples of `left` and, when not null, `right`, in place. */
    void process(float* left, float* right, int n) noexcept;

    /** Sends every band ramping towards `db` without a design (a benchmark's endless ramp). */
    void rampBandsTo(double db) noexcept
    {
        targetDb.fill(db);
        ramping = true;
    }

    /** The (left + right) / 2 mix, or `left` alone when `right` is null, into `meter`; blocks longer than the
        scratch are measured in pieces. */
    void feedMeter(BandMeter& meter, const float* left, const float* right, int n) noexcept;
};

} // namespace pondrel
