#pragma once

// What every picture generator of tools/ shares: encoding pictures to the bytes we commit, and the
// "--write <folder>" / "--check <folder>" command line that either writes the files or checks that the
// committed ones are exactly what the generator makes.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace tolvane::spritegen
{

juce::MemoryBlock pngBytes(const juce::Image& image);
juce::MemoryBlock jpegBytes(const juce::Image& image, float quality = 0.85f);

/** One file a generator makes: its name in the folder (it may name a sub-folder, "plenwick/cheer.ogg") and how to
    make its bytes. */
struct GeneratedFile
{
    const char* name;
    std::function<juce::MemoryBlock()> bytes;
};

/** The whole command line of a generator named `program`. With --write, writes every file into the folder
    (created, with any sub-folder, when missing) and prints its size; with --check, exits 1 unless every file in
    the folder holds exactly the bytes the generator makes. Returns the exit status (2 for a bad command line). */
int writeOrCheck(int argc, char** argv, const char* program, const std::vector<GeneratedFile>& files);

} // namespace tolvane::spritegen
