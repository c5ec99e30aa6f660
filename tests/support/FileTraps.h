#pragma once

// Files that lie or wait: WAV and AIFF headers stating whatever a test wants, audio files whose frames are too
// large for JUCE's readers, and a writer that comes late to a named pipe.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::test
{

/** The 44 bytes of a plain WAV header stating `dataBytes` of audio in the given format (and a RIFF size of
    0xFFFFFFFF), with nothing after it: sparse space or a few bytes appended make the file as large as wanted. */
inline std::string wavHeader(std::uint16_t format, int channels, std::uint32_t rate, int bits, std::uint32_t dataBytes)
{
    std::string s;
    const auto u16 = [&](std::uint32_t v)
    {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto u32 = [&](std::uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto block = static_cast<std::uint32_t>(channels * bits / 8);
    s += "RIFF";
    u32(0xFFFFFFFFu);
    s += "WAVEfmt ";
    u32(16);
    u16(format);
    u16(static_cast<std::uint32_t>(channels));
    u32(rate);
    u32(rate * block);
    u16(block);
    u16(static_cast<std::uint32_t>(bits));
    s += "data";
    u32(dataBytes);
    return s;
}

/** The header of a FORM/AIFF file (or FORM/AIFC with `compression`): a common chunk stating `channels`, `frames`,
    `bits` and the whole-hertz `rate`, then a sound chunk header for `soundBytes` of sound data, which the caller
    appends. */
inline std::string aiffHeader(int channels,
                              std::uint32_t frames,
                              int bits,
                              std::uint32_t rate,
                              std::uint32_t soundBytes,
                              const char* compression = nullptr)
{
    std::string s;
    const auto u16 = [&](std::uint32_t v)
    {
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
        s.push_back(static_cast<char>(v & 0xFF));
    };
    const auto u32 = [&](std::uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    const std::uint32_t commBytes = compression != nullptr ? 24 : 18;
    s += "FORM";
    u32(4 + 8 + commBytes + 16 + soundBytes);
    s += compression != nullptr ? "AIFC" : "AIFF";
    s += "COMM";
    u32(commBytes);
    u16(static_cast<std::uint32_t>(channels));
    u32(frames);
    u16(static_cast<std::uint32_t>(bits));
    // The rate as an 80-bit extended number: the exponent, then the mantissa with its top bit set.
    int shift = 0;
    while (rate != 0 && (rate & 0x80000000u) == 0)
    {
        rate <<= 1;
        ++shift;
    }
    u16(rate == 0 ? 0 : static_cast<std::uint32_t>(16383 + 31 - shift));
    u32(rate);
    u32(0);
    if (compression != nullptr)
    {
        s.append(compression, 4);
        s.push_back(0); // an empty name, padded to an even size
        s.push_back(0);
    }
    s += "SSND";
    u32(8 + soundBytes);
    u32(0);
    u32(0);
    return s;
}

/** Writes, into `folder`, the three small audio files whose frames outgrow the 5,760 bytes JUCE's WAV and AIFF
    readers fetch at a time (they loop for ever on them): a 96 KB WAV of 3,000 channels, an AIFF of 2,000 channels
    and one of 64 channels of 1,024 bits. Returns their paths. */
inline std::vector<std::filesystem::path> writeHugeFrameFiles(const std::filesystem::path& folder)
{
    const auto write = [&](const char* name, std::string header, std::size_t audioBytes)
    {
        const auto path = folder / name;
        header.append(audioBytes, '\0');
        std::ofstream(path, std::ios::binary) << header;
        return path;
    };
    return {write("3000 channels.wav", wavHeader(1, 3000, 48000, 16, 96000), 96000),
            write("2000 channels.aiff", aiffHeader(2000, 24, 16, 48000, 96000), 96000),
            write("64 channels of 1024 bits.aif", aiffHeader(64, 12, 1024, 48000, 98304), 98304)};
}

/** Writes `bytes` into the named pipe `pipe` after `delay`, unless destroyed first (then nothing is written). A
    reader that wrongly waits on the pipe is set free by it instead of hanging the test, and gets `bytes`. */
class LateWriter
{
public:
    LateWriter(std::filesystem::path pipe, std::string bytes, std::chrono::milliseconds delay)
        : thread(
              [this, pipe = std::move(pipe), bytes = std::move(bytes), delay]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (wake.wait_for(lock, delay, [this] { return done; }))
                      return;
                  // Non-blocking: with no reader there, the open fails and nothing waits.
                  const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd < 0)
                      return;
                  [[maybe_unused]] const auto put = ::write(fd, bytes.data(), bytes.size());
                  ::close(fd);
              })
    {
    }

    ~LateWriter()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }

    LateWriter(const LateWriter&) = delete;
    LateWriter& operator=(const LateWriter&) = delete;

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

} // namespace tolvane::test
