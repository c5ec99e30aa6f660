// Draws Quorrel's pictures.
//
//   quorrel_board_art --write <folder>   writes the pedal photographs and nameplates, knob, foot, nails and cork
//   quorrel_board_art --check <folder>   exits 1 unless the folder's files hold exactly these bytes
#include "board/BoardPedals.h"
#include "tools/board-art/BoardArt.h"
#include "tools/sprites/GeneratedFiles.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using tolvane::spritegen::GeneratedFile;
    using tolvane::spritegen::pngBytes;
    namespace art = quorrel::artgen;

    static std::vector<std::string> names;
    names.reserve(32);
    std::vector<GeneratedFile> files;
    const auto add = [&files](const std::string& name, std::function<juce::MemoryBlock()> make)
    {
        names.push_back(name);
        files.push_back({names.back().c_str(), std::move(make)});
    };
    for (int p = 0; p < board::kPedalCount; ++p)
        add(std::string(board::kPedals[static_cast<std::size_t>(p)].id) + ".png",
            [p] { return pngBytes(art::drawPhoto(p)); });
    add("cork-dark-landscape.png", [] { return pngBytes(art::drawCork()); });
    add("knob.png", [] { return pngBytes(art::drawKnob()); });
    add("foot.png", [] { return pngBytes(art::drawFoot()); });
    for (int n = 0; n < 4; ++n)
        add("nail_" + std::to_string(n) + ".png", [n] { return pngBytes(art::drawNail(n)); });
    for (int p = 0; p < board::kPedalCount; ++p)
        add("plate_" + std::string(board::kPedals[static_cast<std::size_t>(p)].id) + ".png",
            [p] { return pngBytes(art::drawPlate(p)); });
    const int status = tolvane::spritegen::writeOrCheck(argc, argv, "quorrel_board_art", files);
    // The typefaces the nameplates were lettered with are released before static destruction.
    juce::DeletedAtShutdown::deleteAll();
    return status;
}
