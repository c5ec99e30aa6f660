#pragma once

// Files that lie or wait: WAV headers stating whatever a test wants, and a writer that comes late to a named pipe.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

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
