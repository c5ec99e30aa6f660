#pragma once

namespace tolvane
{

/** How deep the texts we parse may nest. The parsers behind the framework's door (expat for XML, nlohmann-json's
    event parser for JSON) keep their own stacks and stop at this depth; what reads the parsed document walks it
    recursively, so deeper is broken input. */
inline constexpr int kOwnFormatNesting = 64;  // our own files, saved states and feeds
inline constexpr int kModelFileNesting = 128; // model files (containers of conditioned networks nest deeper)

} // namespace tolvane
