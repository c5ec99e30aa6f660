// Writes the deep inputs of every target into FOLDER/<target>/, for the fuzzers to start from:
//   fuzz_deep_inputs FOLDER

#include "fuzz/DeepInputs.h"

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: fuzz_deep_inputs FOLDER\n";
        return 2;
    }
    for (const auto target : tolvane::fuzz::deepInputTargets())
    {
        const auto folder = std::filesystem::path(argv[1]) / target;
        std::filesystem::create_directories(folder);
        for (const auto& input : tolvane::fuzz::deepInputs(target))
            std::ofstream(folder / input.name, std::ios::binary)
                .write(input.bytes.data(), static_cast<std::streamsize>(input.bytes.size()));
    }
    return 0;
}
