#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

/** The fuzz targets: one function per outside format, each handed one input as the bytes of a file.

    A target returns normally whatever the bytes are; a fault shows as a crash, a sanitizer report, a hang or an
    allocation over the fuzzer's limit. The same functions run under libFuzzer (`fuzz_<name>`, clang builds with
    TOLVANE_FUZZ) and replay the kept findings in the ordinary test suite. */
namespace tolvane::fuzz
{

using TargetFunction = int (*)(const std::uint8_t* data, std::size_t size);

struct Target
{
    /** The target's name: the executable is `fuzz_<name>`, its findings live in tests/fixtures/fuzz/<name>/. */
    std::string_view name;
    TargetFunction run;
};

/** A .nam file through the amp's loader (extension and JSON sniffing included), played for one block. */
int fuzzNam(const std::uint8_t* data, std::size_t size);

/** An AIDA-X model as a .json file through the amp's loader, played for one block. */
int fuzzAida(const std::uint8_t* data, std::size_t size);

/** A Proteus model as a .json file through the amp's loader, played for one block. */
int fuzzProteus(const std::uint8_t* data, std::size_t size);

/** A WAV file through the amp's loader as a cabinet, played for one block. */
int fuzzWav(const std::uint8_t* data, std::size_t size);

/** The targets that need no JUCE. */
std::vector<Target> coreTargets();

/** Library state file and sidecar: the bytes before the first zero byte are the state file ".library.json", the
    bytes after it the sidecar of a model in the library; then the library is scanned and its state read and
    written. */
int fuzzLibrary(const std::uint8_t* data, std::size_t size);

/** A zip archive imported into a temporary library. */
int fuzzZip(const std::uint8_t* data, std::size_t size);

/** A user presets file "Presets.xml" read by the preset store, then written back. */
int fuzzPresets(const std::uint8_t* data, std::size_t size);

/** The saved-state block handed to the amp processor's `setStateInformation`. */
int fuzzState(const std::uint8_t* data, std::size_t size);

/** A picture (PNG, JPEG or GIF) through the framework's picture decoder, shrunk to a row's size when it decodes. */
int fuzzPictures(const std::uint8_t* data, std::size_t size);

/** The targets that need JUCE. */
std::vector<Target> juceTargets();

/** The face settings file ("Vantrel Face.settings") opened as the face opens it, read, written and read again. */
int fuzzFace(const std::uint8_t* data, std::size_t size);

/** Quorrel's "board.settings" the same way. */
int fuzzBoard(const std::uint8_t* data, std::size_t size);

/** A stand-alone program's own settings file ("<Name>.settings") the same way, its XML values read back. */
int fuzzWrapper(const std::uint8_t* data, std::size_t size);

/** The TONE3000 session settings ("T3K/session.settings") through the session's preferences store. */
int fuzzSession(const std::uint8_t* data, std::size_t size);

/** The TONE3000 token file ("tokens.json") as text and through the token store. */
int fuzzTokens(const std::uint8_t* data, std::size_t size);

/** The versions feed as fetched, then as the update cache ("update_check.json") read, written and read again. */
int fuzzFeed(const std::uint8_t* data, std::size_t size);

/** The settings, token and feed targets (JUCE). */
std::vector<Target> textTargets();

namespace detail
{

/** A folder of this process for the targets' files, made on first use and removed at exit. */
const std::filesystem::path& scratchFolder();

/** Writes `size` bytes to `file`, replacing it. */
void writeBytes(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size);

/** Removes everything inside `folder` and leaves it empty (made when missing). */
void emptyFolder(const std::filesystem::path& folder);

} // namespace detail
} // namespace tolvane::fuzz
