#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::fuzz
{

/** One crafted input: a file name for it and its bytes. */
struct NamedInput
{
    std::string name;
    std::string bytes;
};

/** The crafted inputs of `target` that nest about a megabyte deep (a quarter of one for the versions feed, whose
    download stops at 256 KB): plain depth, and depth behind a quote that a nesting count of its own and the parser
    read differently. Too large to keep in the repository, they are made here: the replay suites run them, and
    `fuzz_deep_inputs` writes them out as seeds for the fuzzers. Empty for a target that reads no text. */
std::vector<NamedInput> deepInputs(std::string_view target);

/** The targets that have deep inputs. */
std::vector<std::string_view> deepInputTargets();

} // namespace tolvane::fuzz
