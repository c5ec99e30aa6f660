// The board's embedded resources (made by tools/board-art and scripts/make-acknowledgements, embedded by
// resources/quorrel/CMakeLists.txt) in the shape of JUCE's binary data.
#include "board/BoardData.h"

#include <cstddef>
#include <cstring>

namespace board::assets
{
extern const unsigned char pherrin_png[];
extern const std::size_t pherrin_png_size;
extern const unsigned char harnet_png[];
extern const std::size_t harnet_png_size;
extern const unsigned char wyndle_png[];
extern const std::size_t wyndle_png_size;
extern const unsigned char tolsk_png[];
extern const std::size_t tolsk_png_size;
extern const unsigned char grilm_png[];
extern const std::size_t grilm_png_size;
extern const unsigned char krosset_png[];
extern const std::size_t krosset_png_size;
extern const unsigned char nemble_png[];
extern const std::size_t nemble_png_size;
extern const unsigned char fessa_png[];
extern const std::size_t fessa_png_size;
extern const unsigned char cork_dark_landscape_png[];
extern const std::size_t cork_dark_landscape_png_size;
extern const unsigned char knob_png[];
extern const std::size_t knob_png_size;
extern const unsigned char foot_png[];
extern const std::size_t foot_png_size;
extern const unsigned char nail_0_png[];
extern const std::size_t nail_0_png_size;
extern const unsigned char nail_1_png[];
extern const std::size_t nail_1_png_size;
extern const unsigned char nail_2_png[];
extern const std::size_t nail_2_png_size;
extern const unsigned char nail_3_png[];
extern const std::size_t nail_3_png_size;
extern const unsigned char plate_pherrin_png[];
extern const std::size_t plate_pherrin_png_size;
extern const unsigned char plate_harnet_png[];
extern const std::size_t plate_harnet_png_size;
extern const unsigned char plate_wyndle_png[];
extern const std::size_t plate_wyndle_png_size;
extern const unsigned char plate_tolsk_png[];
extern const std::size_t plate_tolsk_png_size;
extern const unsigned char plate_grilm_png[];
extern const std::size_t plate_grilm_png_size;
extern const unsigned char plate_krosset_png[];
extern const std::size_t plate_krosset_png_size;
extern const unsigned char plate_nemble_png[];
extern const std::size_t plate_nemble_png_size;
extern const unsigned char plate_fessa_png[];
extern const std::size_t plate_fessa_png_size;
extern const unsigned char ACKNOWLEDGEMENTS_txt[];
extern const std::size_t ACKNOWLEDGEMENTS_txt_size;
} // namespace board::assets

namespace BoardData
{
namespace
{
const char* bytes(const unsigned char* data)
{
    return reinterpret_cast<const char*>(data);
}
} // namespace

const char* pherrin_png = bytes(board::assets::pherrin_png);
const int pherrin_pngSize = static_cast<int>(board::assets::pherrin_png_size);
const char* harnet_png = bytes(board::assets::harnet_png);
const int harnet_pngSize = static_cast<int>(board::assets::harnet_png_size);
const char* wyndle_png = bytes(board::assets::wyndle_png);
const int wyndle_pngSize = static_cast<int>(board::assets::wyndle_png_size);
const char* tolsk_png = bytes(board::assets::tolsk_png);
const int tolsk_pngSize = static_cast<int>(board::assets::tolsk_png_size);
const char* grilm_png = bytes(board::assets::grilm_png);
const int grilm_pngSize = static_cast<int>(board::assets::grilm_png_size);
const char* krosset_png = bytes(board::assets::krosset_png);
const int krosset_pngSize = static_cast<int>(board::assets::krosset_png_size);
const char* nemble_png = bytes(board::assets::nemble_png);
const int nemble_pngSize = static_cast<int>(board::assets::nemble_png_size);
const char* fessa_png = bytes(board::assets::fessa_png);
const int fessa_pngSize = static_cast<int>(board::assets::fessa_png_size);
const char* corkdarklandscape_png = bytes(board::assets::cork_dark_landscape_png);
const int corkdarklandscape_pngSize = static_cast<int>(board::assets::cork_dark_landscape_png_size);
const char* knob_png = bytes(board::assets::knob_png);
const int knob_pngSize = static_cast<int>(board::assets::knob_png_size);
const char* foot_png = bytes(board::assets::foot_png);
const int foot_pngSize = static_cast<int>(board::assets::foot_png_size);
const char* nail_0_png = bytes(board::assets::nail_0_png);
const int nail_0_pngSize = static_cast<int>(board::assets::nail_0_png_size);
const char* nail_1_png = bytes(board::assets::nail_1_png);
const int nail_1_pngSize = static_cast<int>(board::assets::nail_1_png_size);
const char* nail_2_png = bytes(board::assets::nail_2_png);
const int nail_2_pngSize = static_cast<int>(board::assets::nail_2_png_size);
const char* nail_3_png = bytes(board::assets::nail_3_png);
const int nail_3_pngSize = static_cast<int>(board::assets::nail_3_png_size);
const char* plate_pherrin_png = bytes(board::assets::plate_pherrin_png);
const int plate_pherrin_pngSize = static_cast<int>(board::assets::plate_pherrin_png_size);
const char* plate_harnet_png = bytes(board::assets::plate_harnet_png);
const int plate_harnet_pngSize = static_cast<int>(board::assets::plate_harnet_png_size);
const char* plate_wyndle_png = bytes(board::assets::plate_wyndle_png);
const int plate_wyndle_pngSize = static_cast<int>(board::assets::plate_wyndle_png_size);
const char* plate_tolsk_png = bytes(board::assets::plate_tolsk_png);
const int plate_tolsk_pngSize = static_cast<int>(board::assets::plate_tolsk_png_size);
const char* plate_grilm_png = bytes(board::assets::plate_grilm_png);
const int plate_grilm_pngSize = static_cast<int>(board::assets::plate_grilm_png_size);
const char* plate_krosset_png = bytes(board::assets::plate_krosset_png);
const int plate_krosset_pngSize = static_cast<int>(board::assets::plate_krosset_png_size);
const char* plate_nemble_png = bytes(board::assets::plate_nemble_png);
const int plate_nemble_pngSize = static_cast<int>(board::assets::plate_nemble_png_size);
const char* plate_fessa_png = bytes(board::assets::plate_fessa_png);
const int plate_fessa_pngSize = static_cast<int>(board::assets::plate_fessa_png_size);
const char* ACKNOWLEDGEMENTS_txt = bytes(board::assets::ACKNOWLEDGEMENTS_txt);
const int ACKNOWLEDGEMENTS_txtSize = static_cast<int>(board::assets::ACKNOWLEDGEMENTS_txt_size);

const char* namedResourceList[] = {
    "pherrin_png",       "harnet_png",       "wyndle_png",
    "tolsk_png",         "grilm_png",        "krosset_png",
    "nemble_png",        "fessa_png",        "corkdarklandscape_png",
    "knob_png",          "foot_png",         "nail_0_png",
    "nail_1_png",        "nail_2_png",       "nail_3_png",
    "plate_pherrin_png", "plate_harnet_png", "plate_wyndle_png",
    "plate_tolsk_png",   "plate_grilm_png",  "plate_krosset_png",
    "plate_nemble_png",  "plate_fessa_png",  "ACKNOWLEDGEMENTS_txt",
};

const char* originalFilenames[] = {
    "pherrin.png",       "harnet.png",       "wyndle.png",
    "tolsk.png",         "grilm.png",        "krosset.png",
    "nemble.png",        "fessa.png",        "cork-dark-landscape.png",
    "knob.png",          "foot.png",         "nail_0.png",
    "nail_1.png",        "nail_2.png",       "nail_3.png",
    "plate_pherrin.png", "plate_harnet.png", "plate_wyndle.png",
    "plate_tolsk.png",   "plate_grilm.png",  "plate_krosset.png",
    "plate_nemble.png",  "plate_fessa.png",  "ACKNOWLEDGEMENTS.txt",
};

namespace
{
struct Entry
{
    const unsigned char* data;
    std::size_t size;
};

// Read at look-up time, not copied at start-up: the order in which static data of other files is set up does not
// matter here.
Entry entry(int index)
{
    switch (index)
    {
    case 0:
        return {board::assets::pherrin_png, board::assets::pherrin_png_size};
    case 1:
        return {board::assets::harnet_png, board::assets::harnet_png_size};
    case 2:
        return {board::assets::wyndle_png, board::assets::wyndle_png_size};
    case 3:
        return {board::assets::tolsk_png, board::assets::tolsk_png_size};
    case 4:
        return {board::assets::grilm_png, board::assets::grilm_png_size};
    case 5:
        return {board::assets::krosset_png, board::assets::krosset_png_size};
    case 6:
        return {board::assets::nemble_png, board::assets::nemble_png_size};
    case 7:
        return {board::assets::fessa_png, board::assets::fessa_png_size};
    case 8:
        return {board::assets::cork_dark_landscape_png, board::assets::cork_dark_landscape_png_size};
    case 9:
        return {board::assets::knob_png, board::assets::knob_png_size};
    case 10:
        return {board::assets::foot_png, board::assets::foot_png_size};
    case 11:
        return {board::assets::nail_0_png, board::assets::nail_0_png_size};
    case 12:
        return {board::assets::nail_1_png, board::assets::nail_1_png_size};
    case 13:
        return {board::assets::nail_2_png, board::assets::nail_2_png_size};
    case 14:
        return {board::assets::nail_3_png, board::assets::nail_3_png_size};
    case 15:
        return {board::assets::plate_pherrin_png, board::assets::plate_pherrin_png_size};
    case 16:
        return {board::assets::plate_harnet_png, board::assets::plate_harnet_png_size};
    case 17:
        return {board::assets::plate_wyndle_png, board::assets::plate_wyndle_png_size};
    case 18:
        return {board::assets::plate_tolsk_png, board::assets::plate_tolsk_png_size};
    case 19:
        return {board::assets::plate_grilm_png, board::assets::plate_grilm_png_size};
    case 20:
        return {board::assets::plate_krosset_png, board::assets::plate_krosset_png_size};
    case 21:
        return {board::assets::plate_nemble_png, board::assets::plate_nemble_png_size};
    case 22:
        return {board::assets::plate_fessa_png, board::assets::plate_fessa_png_size};
    case 23:
        return {board::assets::ACKNOWLEDGEMENTS_txt, board::assets::ACKNOWLEDGEMENTS_txt_size};
    default:
        return {nullptr, 0};
    }
}
} // namespace

const char* getNamedResource(const char* resourceName, int& size)
{
    size = 0;
    if (resourceName == nullptr)
        return nullptr;
    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp(namedResourceList[i], resourceName) == 0)
        {
            const Entry found = entry(i);
            size = static_cast<int>(found.size);
            return reinterpret_cast<const char*>(found.data);
        }
    return nullptr;
}
} // namespace BoardData

namespace board
{
const char* assetData(const juce::String& fileName, int& size)
{
    size = 0;
    for (int i = 0; i < BoardData::namedResourceListSize; ++i)
        if (fileName == BoardData::originalFilenames[i])
            return BoardData::getNamedResource(BoardData::namedResourceList[i], size);
    return nullptr;
}
} // namespace board
