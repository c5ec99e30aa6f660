#pragma once

#include "neural/audio/Denormals.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__AVX2__) && defined(__FMA__)
#define NEURAL_KERAS_AVX2 1
#endif

/** Inner loops shared by the run-time layers and their compile-time twins (the register twins of small LSTMs
    have their own, in LstmRegisters.h).

    Every function takes its sizes either as plain ints (run-time layers) or as std::integral_constant
    (twins, so the loops unroll); the operations done for each value depend only on the sizes, never on which
    form calls, so a twin built on them gives bit-for-bit the output of its run-time form. With AVX2 and FMA the
    hot loops use 8-wide vectors; the scalar forms perform exactly the same operations per value.

    The activations are accurate to float precision, not coarse approximations: tanh by a rational function
    within 3.5e-7 of the exact value, sigmoid through it within 2e-7. */
namespace neural::keras::kernels
{

template <int N>
using Size = std::integral_constant<int, N>;

/** Flushes denormals for one block; a decaying recurrent state would otherwise crawl through them. */
using neural::ScopedFlushDenormals;

/** Floats per vector, and the unit the padded layouts round to. */
inline constexpr int kLanes = 8;

/** n rounded up to whole vectors: the size of padded arrays. */
constexpr int padded(int n) noexcept
{
    return (n + kLanes - 1) / kLanes * kLanes;
}

/** padded (n), kept a compile-time constant when n is one. */
template <typename N>
constexpr auto paddedSize(N n) noexcept
{
    if constexpr (std::is_integral_v<N>)
        return padded(n);
    else
        return Size<padded(N::value)>{};
}

// tanh x = x P(x^2) / Q(x^2) on |x| <= 8, P and Q of degree 4 with P(0) = Q(0) = 1: our own minimax fit of
// the relative error (2e-8 in exact arithmetic; within 3e-7 of tanh when evaluated in floats). Past 8,
// tanh is within 3e-7 of 1 and the argument is clamped (which also keeps the result below 1).
inline constexpr float kTanhP1 = 1.33839861e-01f;
inline constexpr float kTanhP2 = 3.49900307e-03f;
inline constexpr float kTanhP3 = 2.06613802e-05f;
inline constexpr float kTanhP4 = 1.34199907e-08f;
inline constexpr float kTanhQ1 = 4.67173076e-01f;
inline constexpr float kTanhQ2 = 2.58902328e-02f;
inline constexpr float kTanhQ3 = 3.29104991e-04f;
inline constexpr float kTanhQ4 = 7.80479718e-07f;
inline constexpr float kTanhClamp = 8.0f;

// The same P and Q as products of their linear factors in t = x^2: all their roots are real and negative, so
// P(t) = kTanhP4 (t + r1) (t + r2) (t + r3) (t + r4), each factor positive for t >= 0 (worked out in double from
// the float coefficients above). In that form a polynomial is two steps deep after t, not four.
inline constexpr float kTanhPRoots[4] = {9.871751971e+00f, 4.084146496e+01f, 1.366817678e+02f, 1.352202266e+03f};
inline constexpr float kTanhQRoots[4] = {2.467410851e+00f, 2.229838491e+01f, 7.158322477e+01f, 3.253211162e+02f};
/** kTanhP4 / kTanhQ4: the factored forms' leading coefficients, as one factor. */
inline constexpr float kTanhLeadRatio = 1.719454143e-02f;

/** tanh for floats. The vector form tanh8 performs exactly these operations (Estrin's scheme, so few steps
    depend on each other). */
inline float tanh(float x) noexcept
{
    // The square is clamped apart from the argument (the same values), so the polynomials need not wait for both.
    const float t = std::min(kTanhClamp * kTanhClamp, x * x);
    x = std::min(std::max(x, -kTanhClamp), kTanhClamp);
    const float t2 = t * t;
    const float t4 = t2 * t2;
    const float numerator =
        std::fma(kTanhP4, t4, std::fma(std::fma(kTanhP3, t, kTanhP2), t2, std::fma(kTanhP1, t, 1.0f)));
    const float denominator =
        std::fma(kTanhQ4, t4, std::fma(std::fma(kTanhQ3, t, kTanhQ2), t2, std::fma(kTanhQ1, t, 1.0f)));
    return x * numerator / denominator;
}

/** sigmoid x = (1 + tanh (x / 2)) / 2: within 2e-7 of 1 / (1 + e^-x). */
inline float sigmoid(float x) noexcept
{
    return std::fma(0.5f, kernels::tanh(0.5f * x), 0.5f);
}

#if NEURAL_KERAS_AVX2
inline __m256 tanh8(__m256 x) noexcept
{
    const __m256 t = _mm256_min_ps(_mm256_mul_ps(x, x), _mm256_set1_ps(kTanhClamp * kTanhClamp));
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-kTanhClamp)), _mm256_set1_ps(kTanhClamp));
    const __m256 t2 = _mm256_mul_ps(t, t);
    const __m256 t4 = _mm256_mul_ps(t2, t2);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 numerator =
        _mm256_fmadd_ps(_mm256_set1_ps(kTanhP4), t4,
                        _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_set1_ps(kTanhP3), t, _mm256_set1_ps(kTanhP2)), t2,
                                        _mm256_fmadd_ps(_mm256_set1_ps(kTanhP1), t, one)));
    const __m256 denominator =
        _mm256_fmadd_ps(_mm256_set1_ps(kTanhQ4), t4,
                        _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_set1_ps(kTanhQ3), t, _mm256_set1_ps(kTanhQ2)), t2,
                                        _mm256_fmadd_ps(_mm256_set1_ps(kTanhQ1), t, one)));
    return _mm256_div_ps(_mm256_mul_ps(x, numerator), denominator);
}

inline __m256 sigmoid8(__m256 x) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    return _mm256_fmadd_ps(half, tanh8(_mm256_mul_ps(half, x)), half);
}
#endif

/** Applies sigmoid to n values in place. */
template <typename N>
inline void sigmoidInPlace(float* v, N n) noexcept
{
    int i = 0;
#if NEURAL_KERAS_AVX2
    for (; i + kLanes <= n; i += kLanes)
        _mm256_storeu_ps(v + i, sigmoid8(_mm256_loadu_ps(v + i)));
#endif
    for (; i < n; ++i)
        v[i] = sigmoid(v[i]);
}

/** Applies tanh to n values in place. */
template <typename N>
inline void tanhInPlace(float* v, N n) noexcept
{
    int i = 0;
#if NEURAL_KERAS_AVX2
    for (; i + kLanes <= n; i += kLanes)
        _mm256_storeu_ps(v + i, tanh8(_mm256_loadu_ps(v + i)));
#endif
    for (; i < n; ++i)
        v[i] = kernels::tanh(v[i]);
}

/** sum a[i] * b[i], in kLanes partial sums added pairwise at the end. */
template <typename N>
inline float dot(const float* a, const float* b, N n) noexcept
{
    float partial[kLanes] = {};
    int k = 0;
    for (; k + kLanes <= (int)n; k += kLanes)
        for (int l = 0; l < kLanes; ++l)
            partial[l] = std::fma(a[k + l], b[k + l], partial[l]);
    for (int l = 0; k + l < (int)n; ++l)
        partial[l] = std::fma(a[k + l], b[k + l], partial[l]);
    return ((partial[0] + partial[1]) + (partial[2] + partial[3])) +
           ((partial[4] + partial[5]) + (partial[6] + partial[7]));
}

/** y += a * x over n values. */
template <typename N>
inline void axpy(float* y, float a, const float* x, N n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::fma(a, x[i], y[i]);
}

#if NEURAL_KERAS_AVX2
/** Columns c0 .. c0 + 8V - 1 of gemv(), left in `sums`: the even rows accumulate on the bias, the odd ones on
    zero, held in registers over all rows, and the two are added at the end (half the dependency chain). */
template <int V>
inline void
gemvColumns(const float* v, const float* m, const float* bias, int rows, int cols, int c0, __m256 (&sums)[V]) noexcept
{
    __m256 odd[V];
    for (int k = 0; k < V; ++k)
    {
        sums[k] = _mm256_loadu_ps(bias + c0 + kLanes * k);
        odd[k] = _mm256_setzero_ps();
    }
    int r = 0;
    for (; r + 1 < rows; r += 2)
    {
        const __m256 s0 = _mm256_set1_ps(v[r]);
        const __m256 s1 = _mm256_set1_ps(v[r + 1]);
        const float* row0 = m + (std::ptrdiff_t)r * cols + c0;
        const float* row1 = row0 + cols;
        for (int k = 0; k < V; ++k)
        {
            sums[k] = _mm256_fmadd_ps(s0, _mm256_loadu_ps(row0 + kLanes * k), sums[k]);
            odd[k] = _mm256_fmadd_ps(s1, _mm256_loadu_ps(row1 + kLanes * k), odd[k]);
        }
    }
    if (r < rows)
    {
        const __m256 s = _mm256_set1_ps(v[r]);
        const float* row = m + (std::ptrdiff_t)r * cols + c0;
        for (int k = 0; k < V; ++k)
            sums[k] = _mm256_fmadd_ps(s, _mm256_loadu_ps(row + kLanes * k), sums[k]);
    }
    for (int k = 0; k < V; ++k)
        sums[k] = _mm256_add_ps(sums[k], odd[k]);
}
#endif

/** Columns c0 .. c0 + 8V - 1 of gemv(), stored to z. */
template <int V>
inline void gemvBlock(const float* v, const float* m, const float* bias, float* z, int rows, int cols, int c0) noexcept
{
#if NEURAL_KERAS_AVX2
    __m256 sums[V];
    gemvColumns<V>(v, m, bias, rows, cols, c0, sums);
    for (int k = 0; k < V; ++k)
        _mm256_storeu_ps(z + c0 + kLanes * k, sums[k]);
#else
    constexpr int width = kLanes * V;
    float even[width], odd[width];
    for (int k = 0; k < width; ++k)
    {
        even[k] = bias[c0 + k];
        odd[k] = 0.0f;
    }
    int r = 0;
    for (; r + 1 < rows; r += 2)
        for (int k = 0; k < width; ++k)
        {
            even[k] = std::fma(v[r], m[(std::ptrdiff_t)r * cols + c0 + k], even[k]);
            odd[k] = std::fma(v[r + 1], m[(std::ptrdiff_t)(r + 1) * cols + c0 + k], odd[k]);
        }
    if (r < rows)
        for (int k = 0; k < width; ++k)
            even[k] = std::fma(v[r], m[(std::ptrdiff_t)r * cols + c0 + k], even[k]);
    for (int k = 0; k < width; ++k)
        z[c0 + k] = even[k] + odd[k];
#endif
}

/** z[c] = bias[c] + sum_r v[r] * m[r * cols + c] for c < cols (m row-major: one row per input value), with
    fused multiply-adds, even and odd rows summed apart. Columns go in register blocks of up to 32. */
template <typename Rows, typename Cols>
inline void gemv(const float* v, const float* m, const float* bias, float* z, Rows rows, Cols cols) noexcept
{
    const int n = cols;
    constexpr int kBlock = 4 * kLanes;
    int c0 = 0;
    for (; c0 + kBlock <= n; c0 += kBlock)
        gemvBlock<4>(v, m, bias, z, rows, n, c0);
    switch ((n - c0) / kLanes)
    {
    case 3:
        gemvBlock<3>(v, m, bias, z, rows, n, c0);
        break;
    case 2:
        gemvBlock<2>(v, m, bias, z, rows, n, c0);
        break;
    case 1:
        gemvBlock<1>(v, m, bias, z, rows, n, c0);
        break;
    default:
        break;
    }
    for (int c = n - n % kLanes; c < n; ++c)
    {
        float even = bias[c], odd = 0.0f;
        int r = 0;
        for (; r + 1 < rows; r += 2)
        {
            even = std::fma(v[r], m[(std::ptrdiff_t)r * n + c], even);
            odd = std::fma(v[r + 1], m[(std::ptrdiff_t)(r + 1) * n + c], odd);
        }
        if (r < rows)
            even = std::fma(v[r], m[(std::ptrdiff_t)r * n + c], even);
        z[c] = even + odd;
    }
}

/** Dense layer: out[o] = bias[o] + sum_i weights[o * in + i] * x[i] (weights row-major, one row per output). */
template <typename In, typename Out>
inline void dense(const float* x, float* out, const float* weights, const float* bias, In in, Out outs) noexcept
{
    for (int o = 0; o < outs; ++o)
        out[o] = bias[o] + dot(weights + (std::ptrdiff_t)o * in, x, in);
}

#if NEURAL_KERAS_AVX2
/** The cell update for 8 units from the tanh of their gate pre-activations, the i, f and o ones halved, so
    that sigmoid z = (1 + tanh (z / 2)) / 2: c <- f c + i g; h <- o tanh c. Returns h. */
inline __m256 lstmCell8(__m256 ti, __m256 tf, __m256 tg, __m256 to, __m256& cell) noexcept
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 input = _mm256_fmadd_ps(half, ti, half);
    const __m256 forget = _mm256_fmadd_ps(half, tf, half);
    const __m256 output = _mm256_fmadd_ps(half, to, half);
    cell = _mm256_fmadd_ps(forget, cell, _mm256_mul_ps(input, tg));
    return _mm256_mul_ps(output, tanh8(cell));
}

/** lstmCell8 with the cell state in memory (any alignment). */
inline __m256 lstmCell8(__m256 ti, __m256 tf, __m256 tg, __m256 to, float* c) noexcept
{
    __m256 cell = _mm256_loadu_ps(c);
    const __m256 h = lstmCell8(ti, tf, tg, to, cell);
    _mm256_storeu_ps(c, cell);
    return h;
}

/** The same for up to 4 units packed as [i | f] and [g | o] (4 lanes each); lanes 0..3 of the result are h,
    and the cell state holds 8 floats (the last 4 are scratch). */
template <typename Cell>
inline __m256 lstmCellPacked(__m256 inputAndForget, __m256 candidateAndOutput, Cell&& cell) noexcept
{
    const __m256 forget = _mm256_permute2f128_ps(inputAndForget, inputAndForget, 0x01);
    const __m256 output = _mm256_permute2f128_ps(candidateAndOutput, candidateAndOutput, 0x01);
    return lstmCell8(inputAndForget, forget, candidateAndOutput, output, cell);
}
#endif

/** One scalar LSTM cell update, the same operations as lstmCell8. */
inline void lstmCell(float ti, float tf, float tg, float to, float& c, float& h) noexcept
{
    const float input = std::fma(0.5f, ti, 0.5f);
    const float forget = std::fma(0.5f, tf, 0.5f);
    const float output = std::fma(0.5f, to, 0.5f);
    c = std::fma(forget, c, input * tg);
    h = output * kernels::tanh(c);
}

/** One LSTM cell update over n values (whole vectors of 8 in the padded layout) from the gates' tanh values,
    as lstmCell8 does it. */
template <typename N>
inline void
lstmCellUpdate(const float* gi, const float* gf, const float* gg, const float* go, float* c, float* h, N n) noexcept
{
    int k = 0;
#if NEURAL_KERAS_AVX2
    for (; k + kLanes <= n; k += kLanes)
        _mm256_storeu_ps(h + k, lstmCell8(_mm256_loadu_ps(gi + k), _mm256_loadu_ps(gf + k), _mm256_loadu_ps(gg + k),
                                          _mm256_loadu_ps(go + k), c + k));
#endif
    for (; k < n; ++k)
        lstmCell(gi[k], gf[k], gg[k], go[k], c[k], h[k]);
}

/** The cell update for the last n <= 4 units of a layout that packs them as [i | f] and [g | o] at `gates`
    (see lstmCellPacked). `c` holds 8 floats, `h` receives n values. */
inline void lstmCellUpdatePacked(const float* gates, float* c, float* h, int n) noexcept
{
#if NEURAL_KERAS_AVX2
    alignas(32) float hidden[kLanes];
    _mm256_store_ps(hidden, lstmCellPacked(_mm256_loadu_ps(gates), _mm256_loadu_ps(gates + kLanes), c));
    for (int k = 0; k < n; ++k)
        h[k] = hidden[k];
#else
    constexpr int half = kLanes / 2;
    for (int k = 0; k < n; ++k)
        lstmCell(gates[k], gates[half + k], gates[kLanes + k], gates[kLanes + half + k], c[k], h[k]);
#endif
}

#if NEURAL_KERAS_AVX2
/** Value `Lane` of `v` in every lane, from a vector whose 128-bit halves are both the one holding it: a shuffle,
    so the row values of a matrix product take no load slot from the weights. */
template <int Lane>
inline __m256 broadcastLane(__m256 halves) noexcept
{
    return _mm256_permute_ps(halves, (Lane % 4) * 0x55);
}

/** The value of row R of an LSTM step's product: input R, or hidden value R - In (from the stored vectors). */
template <int In, int R>
inline __m256 lstmRowValue(const float* in, const float* hidden) noexcept
{
    if constexpr (R < In)
        return _mm256_broadcast_ss(in + R);
    else
    {
        constexpr int j = R - In;
        const __m256 v = _mm256_load_ps(hidden + j / kLanes * kLanes);
        return broadcastLane<j % kLanes>(_mm256_permute2f128_ps(v, v, j % kLanes < 4 ? 0x00 : 0x11));
    }
}

template <int Rows, int V, typename RowValue, int... Pair>
inline void lstmGateRows(RowValue& row,
                         const float* m,
                         __m256 (&sums)[V],
                         __m256 (&odd)[V],
                         std::integer_sequence<int, Pair...>) noexcept
{
    constexpr int width = V * kLanes;
    auto pair = [&]<int R>(std::integral_constant<int, R>)
    {
        const __m256 s0 = row(std::integral_constant<int, R>{});
        const __m256 s1 = row(std::integral_constant<int, R + 1>{});
        for (int k = 0; k < V; ++k)
        {
            sums[k] = _mm256_fmadd_ps(s0, _mm256_load_ps(m + R * width + kLanes * k), sums[k]);
            odd[k] = _mm256_fmadd_ps(s1, _mm256_load_ps(m + (R + 1) * width + kLanes * k), odd[k]);
        }
    };
    (pair(std::integral_constant<int, 2 * Pair>{}), ...);
}

/** gemv() for an LSTM step, columns held in registers: V vectors of gate pre-activations from Rows rows of
    m (8V columns each; m and bias 32-byte aligned). `row` gives the value of row R for
    std::integral_constant<int, R> (see lstmRowValue: the inputs, then the hidden state). The same operations
    per value as gemv() on the joined input and hidden state. */
template <int Rows, int V, typename RowValue>
inline void lstmGateSums(RowValue&& row, const float* m, const float* bias, __m256 (&sums)[V]) noexcept
{
    constexpr int width = V * kLanes;
    __m256 odd[V];
    for (int k = 0; k < V; ++k)
    {
        sums[k] = _mm256_load_ps(bias + kLanes * k); // aligned: split unaligned loads would stall here
        odd[k] = _mm256_setzero_ps();
    }
    lstmGateRows<Rows, V>(row, m, sums, odd, std::make_integer_sequence<int, Rows / 2>{});
    if constexpr (Rows % 2 == 1)
    {
        const __m256 s = row(std::integral_constant<int, Rows - 1>{});
        for (int k = 0; k < V; ++k)
            sums[k] = _mm256_fmadd_ps(s, _mm256_load_ps(m + (Rows - 1) * width + kLanes * k), sums[k]);
    }
    for (int k = 0; k < V; ++k)
        sums[k] = _mm256_add_ps(sums[k], odd[k]);
}

#endif

/** One step of an LSTM cell in the padded layout, Keras gate order i, f, c (g), o.

    With P = padded (H): `xh` holds the input (in values) followed by the hidden state (P values, the last
    P - H of them 0), which the step updates in place. `weights` has in + H rows (the kernel's, then the
    recurrent kernel's) of 4P columns, each gate's H columns followed by P - H zero columns; `bias` likewise
    4P. The i, f and o blocks of the weights and of the bias are stored halved, so one tanh pass over all
    gates serves both activations (see lstmCell8). `z` is scratch of 4P floats, `c` the cell state of P
    floats. The padding lanes stay 0: their candidate is tanh 0 = 0. */
template <typename In, typename H>
inline void lstmStep(float* xh, float* c, const float* weights, const float* bias, float* z, In in, H hidden) noexcept
{
    const auto p = paddedSize(hidden);
    const int gates = 4 * (int)p;
    gemv(xh, weights, bias, z, (int)in + (int)hidden, gates);
    tanhInPlace(z, gates);
    lstmCellUpdate(z, z + (int)p, z + 2 * (int)p, z + 3 * (int)p, c, xh + (int)in, p);
}

} // namespace neural::keras::kernels
