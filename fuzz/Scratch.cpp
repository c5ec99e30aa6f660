#include "fuzz/Targets.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include <unistd.h>

namespace tolvane::fuzz::detail
{
namespace
{
struct ScratchRoot
{
    std::filesystem::path path;

    ScratchRoot()
    {
        std::random_device device;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path.empty(); ++attempt)
        {
            auto candidate = base / ("tolvane-fuzz-" + std::to_string(::getpid()) + "-" + std::to_string(device()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                path = candidate;
        }
        if (path.empty())
            std::abort();
    }

    ~ScratchRoot()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
} // namespace

const std::filesystem::path& scratchFolder()
{
    static ScratchRoot root;
    return root.path;
}

void writeBytes(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!stream)
        std::abort(); // the scratch folder is ours: failing to write there is a broken harness, not a finding
}

void emptyFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
}

} // namespace tolvane::fuzz::detail
