// Draws Vantrel's pictures: the brass knob, the brass fader cap and the wood.
//
//   vantrel_amp_pictures --write <folder>   writes brass_knob.png, brass_fader.png and verawood.jpg
//   vantrel_amp_pictures --check <folder>   exits 1 unless the folder's files hold exactly these bytes
#include "tools/amp-pictures/AmpPictures.h"
#include "tools/sprites/GeneratedFiles.h"

int main(int argc, char** argv)
{
    using tolvane::spritegen::jpegBytes;
    using tolvane::spritegen::pngBytes;
    return tolvane::spritegen::writeOrCheck(argc, argv, "vantrel_amp_pictures", {
        {"brass_knob.png", [] { return pngBytes(vantrel::ampgen::drawBrassKnob()); }},
        {"brass_fader.png", [] { return pngBytes(vantrel::ampgen::drawBrassFader()); }},
        {"verawood.jpg", [] { return jpegBytes(vantrel::ampgen::drawWood()); }},
    });
}
