#pragma once

#include <juce_core/juce_core.h>

/** The board's embedded pictures and acknowledgements text (24 entries), in the shape of JUCE's binary data:
    each entry by its resource name (the file name without "-" and with "." as "_") and byte count, and the two
    look-ups. Any thread; the bytes live as long as the program. */
namespace BoardData
{
extern const char* pherrin_png;
extern const int pherrin_pngSize;
extern const char* harnet_png;
extern const int harnet_pngSize;
extern const char* wyndle_png;
extern const int wyndle_pngSize;
extern const char* tolsk_png;
extern const int tolsk_pngSize;
extern const char* grilm_png;
extern const int grilm_pngSize;
extern const char* krosset_png;
extern const int krosset_pngSize;
extern const char* nemble_png;
extern const int nemble_pngSize;
extern const char* fessa_png;
extern const int fessa_pngSize;
extern const char* corkdarklandscape_png;
extern const int corkdarklandscape_pngSize;
extern const char* knob_png;
extern const int knob_pngSize;
extern const char* foot_png;
extern const int foot_pngSize;
extern const char* nail_0_png;
extern const int nail_0_pngSize;
extern const char* nail_1_png;
extern const int nail_1_pngSize;
extern const char* nail_2_png;
extern const int nail_2_pngSize;
extern const char* nail_3_png;
extern const int nail_3_pngSize;
extern const char* plate_pherrin_png;
extern const int plate_pherrin_pngSize;
extern const char* plate_harnet_png;
extern const int plate_harnet_pngSize;
extern const char* plate_wyndle_png;
extern const int plate_wyndle_pngSize;
extern const char* plate_tolsk_png;
extern const int plate_tolsk_pngSize;
extern const char* plate_grilm_png;
extern const int plate_grilm_pngSize;
extern const char* plate_krosset_png;
extern const int plate_krosset_pngSize;
extern const char* plate_nemble_png;
extern const int plate_nemble_pngSize;
extern const char* plate_fessa_png;
extern const int plate_fessa_pngSize;
extern const char* ACKNOWLEDGEMENTS_txt;
extern const int ACKNOWLEDGEMENTS_txtSize;

/** Number of entries. */
inline constexpr int namedResourceListSize = 24;

/** The resource names, in table order: the eight photographs in pedal order, the cork, the knob, the foot
    switch, the four nails, the eight nameplates, the acknowledgements. */
extern const char* namedResourceList[];

/** The file names, in the same order. */
extern const char* originalFilenames[];

/** The bytes of the resource named `resourceName`, with `size` set to their count; null and 0 for a name not
    in the table (null included). */
const char* getNamedResource(const char* resourceName, int& size);
} // namespace BoardData

namespace board
{
/** The same look-up by file name ("cork-dark-landscape.png"): the first entry in table order whose file name
    equals `fileName`; null and 0 when none does. */
const char* assetData(const juce::String& fileName, int& size);
} // namespace board
