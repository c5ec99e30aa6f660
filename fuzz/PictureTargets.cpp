// Pictures as the programs get them from outside: a tone's picture from the service or from the library's
// picture folder, through the framework's one decoder, then shrunk the way the panel and the tray draw them.

#include "fuzz/Targets.h"

#include "framework/pictures/Pictures.h"

namespace tolvane::fuzz
{

int fuzzPictures(const std::uint8_t* data, std::size_t size)
{
    const auto picture = tolvane::pictures::decode(data, size);
    if (picture.isValid())
        (void)tolvane::pictures::shrink(picture, 64);
    return 0;
}

} // namespace tolvane::fuzz
