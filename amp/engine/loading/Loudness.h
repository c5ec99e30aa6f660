#pragma once

#include "amp/engine/core/Model.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace vantrel::detail
{

struct ModelReaders;

/** Samples in the loudness reference signal: one second at 48 kHz. */
inline constexpr int kLoudnessInputLength = 48000;

/** The loudness reference signal: one second of pink noise (Gaussian, 50 Hz to 20 kHz, RMS 0.1785 = -14.97 dBFS,
    peak 0.712 = -2.95 dBFS) as signed 24-bit values; value * 2^-23 is the sample fed to a model. Made once by
    tools/pink-noise and never changed, since every measured loudness depends on it. */
extern const std::array<std::int32_t, kLoudnessInputLength> kLoudnessInput24;

/** The sentence refusing a model whose answer to the loudness reference is not all finite numbers. */
inline constexpr const char* kNoUsableSound =
    "That model's output is not a usable sound. Download it again, or try another.";

/** A loudness measurement: the figure, and whether the model's answer held only finite samples. */
struct LoudnessMeasurement
{
    /** The loudness in dB: the plain RMS level (no weighting, gating or window) of the model's answer to the
        reference signal; -240 for a silent model, NaN when the model cannot render. */
    double db = 0.0;

    /** False when the model rendered and some sample of its answer was NaN or infinite. */
    bool outputFinite = true;
};

/** Measures a model's loudness: its answer to the reference signal, rendered in one call of `renderNative` at the
    model's own rate, with the finiteness of that answer told apart from a model that cannot render.

    Off the audio thread only: it allocates two one-second buffers and renders a second of audio. Called on an
    audio thread (see `AudioThreadScope`) it renders nothing and gives NaN. The model must be reset before it
    plays. */
LoudnessMeasurement measureLoudness(Model& model);

/** Completes a successful load in place: an amp model is probed for a usable answer, and one that carries no
    loudness gets a measured one.

    Results with a non-zero status or no model, and cabinets, are left as they are. Otherwise the first time a
    version of the file is seen in the process, a second, independent instance loaded from `file` is measured
    (the model that will play is never rendered through), whether or not the file stores a loudness; later
    loads of that version take the remembered figure. A model whose answer to the reference holds a sample that
    is not finite (a network that overflows) is refused: the result loses its model and gets status 3 and
    `kNoUsableSound`. A loudness stored in the file is kept as it is; a model without one gets the measured
    figure. Any other figure that is not finite (the second instance did not load or render) is neither kept
    nor stored: the model stays as loaded.

    Call it right after `loadModelUnmeasured` with the same path, on the message thread or a worker thread
    (several at once is fine), never on the audio thread: there it does nothing. */
void ensureLoudness(LoadResult& result, const std::filesystem::path& file);

/** The same, loading the second instance through `readers` (tests and tools). */
void ensureLoudness(LoadResult& result, const std::filesystem::path& file, const ModelReaders& readers);

/** What the loudness memory files a figure under: one version of one file. Compared field by field. */
struct LoudnessKey
{
    /** The file's absolute, lexically normalised path (links are not resolved). */
    std::string path;

    /** Its size in bytes; all ones when it cannot be read. */
    std::uintmax_t size = 0;

    /** Its last write time in file-clock ticks; 0 when the size cannot be read. */
    std::int64_t modified = 0;

    auto operator<=>(const LoudnessKey&) const = default;
};

/** The key of the file as it is on disk now. */
LoudnessKey loudnessKeyFor(const std::filesystem::path& file);

/** Measured loudness per file version, for the whole process. Only grows; nothing is written to disk. */
struct LoudnessMemory
{
    /** Guards `figures`; held only for a look-up or a store, never while a model loads or renders. */
    std::mutex mutex;

    /** Measured loudness in dB per file version that rendered finite samples (also for files storing a figure
        of their own, which keep theirs). */
    std::map<LoudnessKey, double> figures;
};

/** The process-wide loudness memory, made at first use and destroyed at process exit. */
LoudnessMemory& loudnessMemory();

} // namespace vantrel::detail
