#include "capture/spectrum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <utility>
#include <vector>

#include "capture/capture.h"

namespace capture {

SpectrumState Spectrum;

const int32_t BandBins[32][2] = {
    {1, 1},     {2, 3},     {4, 5},     {6, 8},     {9, 11},    {12, 14},   {15, 17},
    {18, 20},   {21, 24},   {25, 29},   {30, 35},   {36, 52},   {53, 60},   {61, 70},
    {71, 80},   {81, 90},   {91, 100},  {101, 150}, {151, 200}, {201, 250}, {251, 300},
    {301, 350}, {351, 400}, {401, 450}, {451, 500}, {501, 550}, {551, 600}, {601, 650},
    {651, 700}, {701, 800}, {801, 900}, {901, 1000}};

namespace {

// Working arrays of the transform, one pair per channel.
float WorkReLeft[kMaxFftSize];
float WorkImLeft[kMaxFftSize];
float WorkReRight[kMaxFftSize];
float WorkImRight[kMaxFftSize];

// The meters' twiddle recurrence uses this value of pi; keeping it makes the
// bars identical from build to build.
constexpr double kPi = 3.1416;

bool IsPowerOfTwo(int n) {
    return n >= 2 && (n & (n - 1)) == 0;
}

// The analysed length: FftSize when it is a usable power of two. The input
// reads LeftBlock[1..N], so N may not exceed the block arrays.
int AnalysisSize() {
    int n = Params.FftSize;
    if (!IsPowerOfTwo(n) || n > kMaxFftSize || n < 2048) n = 4096;
    return n;
}

void AnalyseChannel(const int16_t* block, float* re, float* im, float* mag, int n) {
    for (int i = 0; i < n; ++i) {
        re[i] = static_cast<float>(block[i + 1]);
        im[i] = 0.0f;
    }
    Fft(re, im, n);
    const int bins = std::min(kSpectrumBins, n);
    const float scale = 2.0f / static_cast<float>(n);
    for (int k = 0; k < bins; ++k) {
        re[k] *= scale;
        im[k] *= scale;
        mag[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    }
    for (int k = bins; k < kSpectrumBins; ++k)
        mag[k] = 0.0f;
}

// The first three stages and the bit reversal are done together on "tiles"
// of eight rows of eight points (from 64 points on): tile c is the rows
// t * n/64 + c, t = 0..7. Its points, lane by lane, are exactly those the
// first three stages combine, and the results land in tile rev(c), the
// reversal of c's log2(n) - 6 bits.
constexpr int kTileMinSize = 64;

// What a transform of one size needs besides the data: where each tile goes
// (or, below kTileMinSize, the bit-reversal swaps) and every stage's
// twiddles, the h factors of the stage with half-span h stored from index
// h - 1. The twiddles come from the same recurrence as the meters always
// used, so the bars stay identical to the last bit.
struct FftPlan {
    std::vector<std::pair<int, int>> swaps;
    std::vector<int> tileTarget; // rev(c) for tile c
    std::vector<double> twiddleRe, twiddleIm;
    bool avx512 = false; // the processor runs the AVX-512 kernels
};

FftPlan MakePlan(int n) {
    FftPlan plan;
    if (n < kTileMinSize) {
        int j = 0;
        for (int i = 0; i < n - 1; ++i) {
            if (i < j) plan.swaps.emplace_back(i, j);
            int k = n / 2;
            while (k <= j) {
                j -= k;
                k /= 2;
            }
            j += k;
        }
    } else {
        const int tiles = n / kTileMinSize;
        const int bits = std::countr_zero(static_cast<unsigned>(tiles));
        for (int c = 0; c < tiles; ++c) {
            int r = 0;
            for (int bit = 0; bit < bits; ++bit)
                r |= ((c >> bit) & 1) << (bits - 1 - bit);
            plan.tileTarget.push_back(r);
        }
    }
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    plan.avx512 = __builtin_cpu_supports("avx512f");
#endif
    plan.twiddleRe.reserve(static_cast<size_t>(n));
    plan.twiddleIm.reserve(static_cast<size_t>(n));
    for (int h = 1; h < n; h *= 2) {
        const double sr = std::cos(kPi / h);
        const double si = -std::sin(kPi / h);
        double ur = 1.0;
        double ui = 0.0;
        for (int group = 0; group < h; ++group) {
            plan.twiddleRe.push_back(ur);
            plan.twiddleIm.push_back(ui);
            const double t = ur;
            ur = t * sr - ui * si;
            ui = t * si + ui * sr;
        }
    }
    return plan;
}

// Every usable size, made once: the analysis runs ten times a second.
const FftPlan& PlanFor(int n) {
    static const std::vector<FftPlan> plans = [] {
        std::vector<FftPlan> all;
        for (int size = 1; size <= kMaxFftSize; size *= 2)
            all.push_back(size >= 2 ? MakePlan(size) : FftPlan{});
        return all;
    }();
    return plans[static_cast<size_t>(std::countr_zero(static_cast<unsigned>(n)))];
}

// One butterfly: the same double-precision arithmetic in the same order as
// the transform always did.
inline void Butterfly(float& ar, float& ai, float& br, float& bi, double wr, double wi) {
    const double tr = br * wr - bi * wi;
    const double ti = br * wi + bi * wr;
    br = static_cast<float>(ar - tr);
    bi = static_cast<float>(ai - ti);
    ar = static_cast<float>(ar + tr);
    ai = static_cast<float>(ai + ti);
}

// Only the order of the (independent) butterflies of a stage differs from
// the plain loop, and every butterfly keeps its expression: the points are
// floats, the products and sums doubles, each result rounded to float once.
// Wider vectors change nothing in the result: every operation rounds exactly
// as a scalar one, and multiplies and adds are kept apart (no fused ones, see
// CMakeLists.txt). An AVX2 copy of the portable kernels is picked at load
// time where the processor has it (x86-64 only).
// Not in sanitizer builds: the picking runs while the program is being loaded,
// before the sanitizer's runtime exists, and crashes there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define KESTRUNE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define KESTRUNE_SANITIZED 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(KESTRUNE_SANITIZED)
#define KESTRUNE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KESTRUNE_VECTOR_CLONES
#endif

// Eight floats and eight doubles. Macros rather than functions: vectors this
// wide cannot be passed to a function that is not one of the clones.
using Floats8 = float __attribute__((vector_size(32)));
using Doubles8 = double __attribute__((vector_size(64)));

#define KESTRUNE_LOADF8(p)                                                                         \
    ({                                                                                             \
        Floats8 f_;                                                                                \
        std::memcpy(&f_, (p), sizeof f_);                                                          \
        f_;                                                                                        \
    })
#define KESTRUNE_STOREF8(p, v)                                                                     \
    do {                                                                                           \
        const Floats8 f_ = (v);                                                                    \
        std::memcpy((p), &f_, sizeof f_);                                                          \
    } while (0)
#define KESTRUNE_WIDEN8(v) __builtin_convertvector((v), Doubles8)
#define KESTRUNE_ROUND8(v) __builtin_convertvector((v), Floats8)
#define KESTRUNE_TWIDDLE8(p)                                                                       \
    ({                                                                                             \
        Doubles8 d_;                                                                               \
        std::memcpy(&d_, (p), sizeof d_);                                                          \
        d_;                                                                                        \
    })

// Butterfly() on eight points held as floats.
#define KESTRUNE_BUTTERFLY8(ar, ai, br, bi, wr, wi)                                                \
    do {                                                                                           \
        const Doubles8 ar_ = KESTRUNE_WIDEN8(ar), ai_ = KESTRUNE_WIDEN8(ai);                       \
        const Doubles8 br_ = KESTRUNE_WIDEN8(br), bi_ = KESTRUNE_WIDEN8(bi);                       \
        const Doubles8 tr_ = br_ * wr - bi_ * wi;                                                  \
        const Doubles8 ti_ = br_ * wi + bi_ * wr;                                                  \
        br = KESTRUNE_ROUND8(ar_ - tr_);                                                           \
        bi = KESTRUNE_ROUND8(ai_ - ti_);                                                           \
        ar = KESTRUNE_ROUND8(ar_ + tr_);                                                           \
        ai = KESTRUNE_ROUND8(ai_ + ti_);                                                           \
    } while (0)

// Butterfly() with the twiddle 1 + 0i, in float. Bit for bit the same: the
// products with 1 and 0 and their difference and sum are exact in either
// precision (signs of zero included), so each result is one sum of two
// floats, and a double sum rounded to float is the float sum.
#define KESTRUNE_UNIT_BUTTERFLY8(ar, ai, br, bi)                                                   \
    do {                                                                                           \
        const Floats8 tr_ = br * 1.0f - bi * 0.0f;                                                 \
        const Floats8 ti_ = br * 0.0f + bi * 1.0f;                                                 \
        br = ar - tr_;                                                                             \
        bi = ai - ti_;                                                                             \
        ar = ar + tr_;                                                                             \
        ai = ai + ti_;                                                                             \
    } while (0)

// Rows become columns.
#define KESTRUNE_TRANSPOSE8(m)                                                                     \
    do {                                                                                           \
        Floats8 t_[8], u_[8];                                                                      \
        for (int k_ = 0; k_ < 8; k_ += 2) {                                                        \
            t_[k_] = __builtin_shufflevector(m[k_], m[k_ + 1], 0, 8, 1, 9, 4, 12, 5, 13);          \
            t_[k_ + 1] = __builtin_shufflevector(m[k_], m[k_ + 1], 2, 10, 3, 11, 6, 14, 7, 15);    \
        }                                                                                          \
        for (int k_ = 0; k_ < 8; k_ += 4)                                                          \
            for (int l_ = 0; l_ < 2; ++l_) {                                                       \
                u_[k_ + 2 * l_] = __builtin_shufflevector(t_[k_ + l_], t_[k_ + l_ + 2], 0, 1, 8,   \
                                                          9, 4, 5, 12, 13);                        \
                u_[k_ + 2 * l_ + 1] = __builtin_shufflevector(t_[k_ + l_], t_[k_ + l_ + 2], 2, 3,  \
                                                              10, 11, 6, 7, 14, 15);               \
            }                                                                                      \
        for (int k_ = 0; k_ < 4; ++k_) {                                                           \
            m[k_] = __builtin_shufflevector(u_[k_], u_[k_ + 4], 0, 1, 2, 3, 8, 9, 10, 11);         \
            m[k_ + 4] = __builtin_shufflevector(u_[k_], u_[k_ + 4], 4, 5, 6, 7, 12, 13, 14, 15);   \
        }                                                                                          \
    } while (0)

// The reversal of three bits.
constexpr int kReverse3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bit reversal and the stages of half-span 1, 2 and 4, tile by tile (see
// kTileMinSize), from re/im into out. In tile c, row t = rev3(j) holds in
// lane k the point j of the eight that the first stages combine; three
// stages of vertical butterflies with one twiddle per row, a transpose, and
// lane k's eight results are row rev3(k) of tile rev(c).
KESTRUNE_VECTOR_CLONES void FirstStages(const float* re, const float* im, float* outRe,
                                        float* outIm, int n, const int* tileTarget, const double* w,
                                        const double* v) {
    const int rowStride = n / 8; // floats between the rows of a tile
    const Doubles8 w21r = Doubles8{} + w[2], w21i = Doubles8{} + v[2];
    const Doubles8 w41r = Doubles8{} + w[4], w41i = Doubles8{} + v[4];
    const Doubles8 w42r = Doubles8{} + w[5], w42i = Doubles8{} + v[5];
    const Doubles8 w43r = Doubles8{} + w[6], w43i = Doubles8{} + v[6];
    for (int c = 0; c < n / kTileMinSize; ++c) {
        Floats8 xr[8], xi[8];
        for (int j = 0; j < 8; ++j) {
            const int at = kReverse3[j] * rowStride + 8 * c;
            xr[j] = KESTRUNE_LOADF8(re + at);
            xi[j] = KESTRUNE_LOADF8(im + at);
        }
        for (int j = 0; j < 8; j += 2)
            KESTRUNE_UNIT_BUTTERFLY8(xr[j], xi[j], xr[j + 1], xi[j + 1]);
        KESTRUNE_UNIT_BUTTERFLY8(xr[0], xi[0], xr[2], xi[2]);
        KESTRUNE_BUTTERFLY8(xr[1], xi[1], xr[3], xi[3], w21r, w21i);
        KESTRUNE_UNIT_BUTTERFLY8(xr[4], xi[4], xr[6], xi[6]);
        KESTRUNE_BUTTERFLY8(xr[5], xi[5], xr[7], xi[7], w21r, w21i);
        KESTRUNE_UNIT_BUTTERFLY8(xr[0], xi[0], xr[4], xi[4]);
        KESTRUNE_BUTTERFLY8(xr[1], xi[1], xr[5], xi[5], w41r, w41i);
        KESTRUNE_BUTTERFLY8(xr[2], xi[2], xr[6], xi[6], w42r, w42i);
        KESTRUNE_BUTTERFLY8(xr[3], xi[3], xr[7], xi[7], w43r, w43i);
        KESTRUNE_TRANSPOSE8(xr);
        KESTRUNE_TRANSPOSE8(xi);
        for (int k = 0; k < 8; ++k) {
            const int at = kReverse3[k] * rowStride + 8 * tileTarget[c];
            KESTRUNE_STOREF8(outRe + at, xr[k]);
            KESTRUNE_STOREF8(outIm + at, xi[k]);
        }
    }
}

// One stage of half-span h >= 8, eight butterflies a step, from re/im into
// out (which may be the same arrays). Each point is widened as it is loaded
// and rounded as it is stored: going through memory between stages costs no
// more than rounding in registers.
KESTRUNE_VECTOR_CLONES void WideStage(const float* re, const float* im, float* outRe, float* outIm,
                                      int n, int h, const double* wr, const double* wi) {
    for (int k = 0; k < n / 2; k += 8) {
        const int g = k & (h - 1);
        const int a = k + (k & ~(h - 1)); // k's butterfly in the block of 2h points
        Floats8 ar = KESTRUNE_LOADF8(re + a), ai = KESTRUNE_LOADF8(im + a);
        Floats8 br = KESTRUNE_LOADF8(re + a + h), bi = KESTRUNE_LOADF8(im + a + h);
        const Doubles8 cr = KESTRUNE_TWIDDLE8(wr + g), ci = KESTRUNE_TWIDDLE8(wi + g);
        KESTRUNE_BUTTERFLY8(ar, ai, br, bi, cr, ci);
        KESTRUNE_STOREF8(outRe + a, ar);
        KESTRUNE_STOREF8(outIm + a, ai);
        KESTRUNE_STOREF8(outRe + a + h, br);
        KESTRUNE_STOREF8(outIm + a + h, bi);
    }
}

// The same two kernels written for AVX-512, which the compiler does not
// reach from the portable code: it widens eight floats to eight doubles in
// two halves, where one instruction will do. Chosen when the first plan is
// made, not at load time, so sanitizer builds run them too.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTRUNE_HAVE_AVX512 1
#define KESTRUNE_AVX512 __attribute__((target("avx512f")))
#define KESTRUNE_AVX512_INLINE __attribute__((target("avx512f"), always_inline)) inline

// Float to double and back. The masked forms with every lane set are the
// plain instructions; the unmasked ones trip GCC 12's uninitialised-value
// warning inside its own header.
KESTRUNE_AVX512_INLINE __m512d Widen512(__m256 f) {
    return _mm512_mask_cvtps_pd(_mm512_setzero_pd(), 0xff, f);
}
KESTRUNE_AVX512_INLINE __m256 Round512(__m512d d) {
    return _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xff, d);
}

// Butterfly() on eight points held as floats.
KESTRUNE_AVX512_INLINE void Butterfly512(__m256& ar, __m256& ai, __m256& br, __m256& bi, __m512d wr,
                                         __m512d wi) {
    const __m512d ar_ = Widen512(ar), ai_ = Widen512(ai);
    const __m512d br_ = Widen512(br), bi_ = Widen512(bi);
    const __m512d tr = _mm512_sub_pd(_mm512_mul_pd(br_, wr), _mm512_mul_pd(bi_, wi));
    const __m512d ti = _mm512_add_pd(_mm512_mul_pd(br_, wi), _mm512_mul_pd(bi_, wr));
    br = Round512(_mm512_sub_pd(ar_, tr));
    bi = Round512(_mm512_sub_pd(ai_, ti));
    ar = Round512(_mm512_add_pd(ar_, tr));
    ai = Round512(_mm512_add_pd(ai_, ti));
}

// KESTRUNE_UNIT_BUTTERFLY8: the twiddle 1 + 0i in float.
KESTRUNE_AVX512_INLINE void UnitButterfly512(__m256& ar, __m256& ai, __m256& br, __m256& bi) {
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(br, one), _mm256_mul_ps(bi, zero));
    const __m256 ti = _mm256_add_ps(_mm256_mul_ps(br, zero), _mm256_mul_ps(bi, one));
    br = _mm256_sub_ps(ar, tr);
    bi = _mm256_sub_ps(ai, ti);
    ar = _mm256_add_ps(ar, tr);
    ai = _mm256_add_ps(ai, ti);
}

KESTRUNE_AVX512_INLINE void Transpose512(__m256* m) {
    __m256 t[8], u[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_ps(m[k], m[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps(m[k], m[k + 1]);
    }
    for (int k = 0; k < 8; k += 4)
        for (int l = 0; l < 2; ++l) {
            u[k + 2 * l] = _mm256_shuffle_ps(t[k + l], t[k + l + 2], 0x44);
            u[k + 2 * l + 1] = _mm256_shuffle_ps(t[k + l], t[k + l + 2], 0xee);
        }
    for (int k = 0; k < 4; ++k) {
        m[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
        m[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
    }
}

// FirstStages() for AVX-512.
KESTRUNE_AVX512 void FirstStagesAvx512(const float* re, const float* im, float* outRe, float* outIm,
                                       int n, const int* tileTarget, const double* w,
                                       const double* v) {
    const int rowStride = n / 8;
    const __m512d w21r = _mm512_set1_pd(w[2]), w21i = _mm512_set1_pd(v[2]);
    const __m512d w41r = _mm512_set1_pd(w[4]), w41i = _mm512_set1_pd(v[4]);
    const __m512d w42r = _mm512_set1_pd(w[5]), w42i = _mm512_set1_pd(v[5]);
    const __m512d w43r = _mm512_set1_pd(w[6]), w43i = _mm512_set1_pd(v[6]);
    for (int c = 0; c < n / kTileMinSize; ++c) {
        __m256 xr[8], xi[8];
        for (int j = 0; j < 8; ++j) {
            const int at = kReverse3[j] * rowStride + 8 * c;
            xr[j] = _mm256_loadu_ps(re + at);
            xi[j] = _mm256_loadu_ps(im + at);
        }
        for (int j = 0; j < 8; j += 2)
            UnitButterfly512(xr[j], xi[j], xr[j + 1], xi[j + 1]);
        UnitButterfly512(xr[0], xi[0], xr[2], xi[2]);
        Butterfly512(xr[1], xi[1], xr[3], xi[3], w21r, w21i);
        UnitButterfly512(xr[4], xi[4], xr[6], xi[6]);
        Butterfly512(xr[5], xi[5], xr[7], xi[7], w21r, w21i);
        UnitButterfly512(xr[0], xi[0], xr[4], xi[4]);
        Butterfly512(xr[1], xi[1], xr[5], xi[5], w41r, w41i);
        Butterfly512(xr[2], xi[2], xr[6], xi[6], w42r, w42i);
        Butterfly512(xr[3], xi[3], xr[7], xi[7], w43r, w43i);
        Transpose512(xr);
        Transpose512(xi);
        for (int k = 0; k < 8; ++k) {
            const int at = kReverse3[k] * rowStride + 8 * tileTarget[c];
            _mm256_storeu_ps(outRe + at, xr[k]);
            _mm256_storeu_ps(outIm + at, xi[k]);
        }
    }
}

// WideStage() for AVX-512.
KESTRUNE_AVX512 void WideStageAvx512(const float* re, const float* im, float* outRe, float* outIm,
                                     int n, int h, const double* wr, const double* wi) {
    for (int k = 0; k < n / 2; k += 8) {
        const int g = k & (h - 1);
        const int a = k + (k & ~(h - 1));
        __m256 ar = _mm256_loadu_ps(re + a), ai = _mm256_loadu_ps(im + a);
        __m256 br = _mm256_loadu_ps(re + a + h), bi = _mm256_loadu_ps(im + a + h);
        Butterfly512(ar, ai, br, bi, _mm512_loadu_pd(wr + g), _mm512_loadu_pd(wi + g));
        _mm256_storeu_ps(outRe + a, ar);
        _mm256_storeu_ps(outIm + a, ai);
        _mm256_storeu_ps(outRe + a + h, br);
        _mm256_storeu_ps(outIm + a + h, bi);
    }
}
#endif

void ReduceChannel(const float* mag, float* levels) {
    for (int b = 0; b < kBandCount; ++b)
        levels[b] = 0.0f;
    levels[0] = mag[0];
    for (int b = 1; b < kBandCount; ++b) {
        const int first = BandBins[b - 1][0];
        const int last = BandBins[b - 1][1];
        for (int k = first; k <= last; ++k)
            levels[b] = std::max(levels[b], mag[k]);
    }
    for (int b = 0; b < kBandCount; ++b)
        levels[b] = std::sqrt(levels[b]) * 400.0f;
}

void Transform(float* re, float* im, int n, bool portable) {
    if (!IsPowerOfTwo(n) || n > kMaxFftSize) return;
    const FftPlan& plan = PlanFor(n);
    // The twiddles of the stage with half-span h start at index h - 1.
    const double* w = plan.twiddleRe.data();
    const double* v = plan.twiddleIm.data();
    if (n < kTileMinSize) {
        for (const auto& [i, j] : plan.swaps) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        for (int h = 1; h < n; h *= 2)
            for (int first = 0; first < n; first += 2 * h)
                for (int g = 0; g < h; ++g)
                    Butterfly(re[first + g], im[first + g], re[first + g + h], im[first + g + h],
                              w[h - 1 + g], v[h - 1 + g]);
        return;
    }
    // The first stages read the caller's arrays and the last one writes them;
    // the passes between run on this aligned copy (64 KB of stack), as the
    // caller's arrays may straddle cache lines and every pass would pay for it.
    alignas(64) float work[2 * kMaxFftSize];
    float* workRe = work;
    float* workIm = work + n;
    const int* target = plan.tileTarget.data();
#ifdef KESTRUNE_HAVE_AVX512
    if (plan.avx512 && !portable) {
        FirstStagesAvx512(re, im, workRe, workIm, n, target, w, v);
        for (int h = 8; h < n / 2; h *= 2)
            WideStageAvx512(workRe, workIm, workRe, workIm, n, h, w + h - 1, v + h - 1);
        WideStageAvx512(workRe, workIm, re, im, n, n / 2, w + n / 2 - 1, v + n / 2 - 1);
        return;
    }
#endif
    FirstStages(re, im, workRe, workIm, n, target, w, v);
    for (int h = 8; h < n / 2; h *= 2)
        WideStage(workRe, workIm, workRe, workIm, n, h, w + h - 1, v + h - 1);
    WideStage(workRe, workIm, re, im, n, n / 2, w + n / 2 - 1, v + n / 2 - 1);
}

} // namespace

void Fft(float* re, float* im, int n) {
    Transform(re, im, n, false);
}

void FftPortable(float* re, float* im, int n) {
    Transform(re, im, n, true);
}

void AnalyseSpectrum() {
    const int n = AnalysisSize();
    AnalyseChannel(Block.LeftBlock, WorkReLeft, WorkImLeft, Spectrum.SpectrumMagLeft, n);
    AnalyseChannel(Block.RightBlock, WorkReRight, WorkImRight, Spectrum.SpectrumMagRight, n);
}

void ReduceBands() {
    ReduceChannel(Spectrum.SpectrumMagLeft, Spectrum.BandLevelsLeft);
    ReduceChannel(Spectrum.SpectrumMagRight, Spectrum.BandLevelsRight);
}

void MeterAnalysis() {
    AnalyseSpectrum();
    ReduceBands();
}

} // namespace capture
