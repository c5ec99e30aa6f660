#pragma once

/** The fuzz's linear stages, computed from their circuits: a small nodal-analysis block that turns a circuit into
    the Laplace-domain transfer function to one node, the four stage circuits with their parts, and a third-order
    filter made from such a transfer function by the bilinear transform. Fixed arrays and double precision only:
    the engine solves eight circuits and designs eight filters before every block, on the audio thread. */
namespace distrow
{

/** A circuit of up to six nodes (ground is implicit), filled by the stamps below from an all-zero block. The
    matrices are conductance and capacitance, row = node equation, column = node voltage; `source` is the current
    injected into each node per volt (or per ampere) of source. */
struct MnaBlock
{
    static constexpr int kMaxNodes = 6;
    static constexpr int kGround = -1;

    double conductance[kMaxNodes][kMaxNodes]{};
    double capacitance[kMaxNodes][kMaxNodes]{};
    double source[kMaxNodes]{};
    int nodeCount = 0;

    /** A conductance `g` (siemens) between nodes `i` and `j`; `j` = kGround ties it to ground. */
    void addConductance(int i, int j, double g) noexcept { stamp(conductance, i, j, g); }
    void addResistor(int i, int j, double ohms) noexcept { addConductance(i, j, 1.0 / ohms); }
    /** A capacitance `c` (farads) between nodes `i` and `j` (or ground). */
    void addCapacitor(int i, int j, double c) noexcept { stamp(capacitance, i, j, c); }
    /** A voltage source behind the conductance `g` feeding node `i`, as its Norton equivalent: the result is the
        transfer from source voltage to node voltage. */
    void addSource(int i, double g) noexcept
    {
        conductance[i][i] += g;
        source[i] += g;
    }
    /** A unit current into node `i`: the result is a driving-point impedance in ohms. */
    void addUnitCurrent(int i) noexcept { source[i] += 1.0; }
    /** A bipolar transistor's small-signal model (base `b`, emitter `e`, collector `k`): gπ between base and
        emitter, and gm·(vB − vE) flowing from collector to emitter. */
    void addTransistor(int b, int e, int k, double gm, double gpi) noexcept
    {
        addConductance(b, e, gpi);
        conductance[k][b] += gm;
        conductance[e][e] += gm;
        conductance[k][e] -= gm;
        conductance[e][b] -= gm;
    }

    /** The transfer function from the source to node `out`: num[0..order] and den[0..order], coefficients of
        ascending powers of s (radians per second). Entries above `order` are not written. `order` (1 to 3) must
        be at least the degree of the determinant. A singular circuit gives zero polynomials. */
    void extract(int out, int order, double* num, double* den) const noexcept;

private:
    static void stamp(double (&m)[kMaxNodes][kMaxNodes], int i, int j, double v) noexcept
    {
        m[i][i] += v;
        if (j != kGround)
        {
            m[j][j] += v;
            m[i][j] -= v;
            m[j][i] -= v;
        }
    }
};

/** The determinant of the leading n × n block of `a` by Gaussian elimination with partial pivoting; `a` is
    destroyed. An exactly zero pivot gives 0. */
double determinant(double (&a)[MnaBlock::kMaxNodes][MnaBlock::kMaxNodes], int n) noexcept;

/** A digital filter of order up to three in transposed direct form II, designed from an analog transfer
    function. */
struct IIR3
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;

    /** Designs the filter from num/den (ascending powers of s, `order` up to 3) by the bilinear transform,
        prewarped to match exactly at 1000 Hz. The state is kept, so a running filter takes the new coefficients
        without a click. Refuses (false, coefficients as they were) a design whose leading denominator term is 0
        or not finite, or whose coefficients would not be finite: such a filter could only produce NaN. */
    bool setAnalog(double sampleRate, const double* num, const double* den, int order) noexcept;

    double step(double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y + s3;
        s3 = b3 * x - a3 * y;
        return y;
    }

    void reset() noexcept { s1 = s2 = s3 = 0.0; }
};

/** |Z(jω)| at 700 Hz of an order-2 impedance; a zero denominator counts as 1e-300. */
double magnitudeAt700(const double* num, const double* den) noexcept;

/** The stage circuits, as the engine enters them. */
namespace circuits
{
/** First transistor stage (base 0, emitter 1, collector 2) behind the input resistor `rin`: its transfer to the
    collector with the fuzz control's 100 kΩ load, or its output impedance at the collector (no load, the input
    resistor still at the base, no source). */
MnaBlock stage1(double rin, bool outputImpedance) noexcept;
/** Second and third stages (source 0, coupling 1, base 2, emitter 3, collector 4) driven through `gs`: transfer
    to the collector, or output impedance there. */
MnaBlock gainStage(double gs, bool outputImpedance) noexcept;
/** The tone stack (input 0, treble branch 1, bass branch 2, wiper 3, output 4) driven through `gs`. */
MnaBlock toneStack(double gs, double rHigh, double rBody, double ra, double rb) noexcept;

constexpr int kStage1Out = 2;
constexpr int kGainStageOut = 4;
constexpr int kToneOut = 4;
} // namespace circuits

} // namespace distrow
