// Draws the framework's five sprite pictures.
//
//   tolvane_sprites --write <folder>   writes knob_ring.png, knob_cap.png, footswitch.png, screw.png and
//                                      plate_grain.png into the folder
//   tolvane_sprites --check <folder>   exits 1 unless the folder's files hold exactly these bytes
#include "tools/sprites/GeneratedFiles.h"
#include "tools/sprites/Pictures.h"

int main (int argc, char** argv)
{
    using tolvane::spritegen::pngBytes;
    return tolvane::spritegen::writeOrCheck (argc, argv, "tolvane_sprites", {
        { "knob_ring.png", [] { return pngBytes (tolvane::spritegen::drawKnobRing()); } },
        { "knob_cap.png", [] { return pngBytes (tolvane::spritegen::drawKnobCap()); } },
        { "footswitch.png", [] { return pngBytes (tolvane::spritegen::drawFootswitch()); } },
        { "screw.png", [] { return pngBytes (tolvane::spritegen::drawScrew()); } },
        { "plate_grain.png", [] { return pngBytes (tolvane::spritegen::drawPlateGrain()); } },
    });
}
