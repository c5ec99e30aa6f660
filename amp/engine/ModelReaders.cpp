#include "amp/engine/ModelLoading.h"

namespace vantrel::detail
{

// One entry per kind of file; an entry left empty refuses its files with "This build of Vantrel cannot play
// that kind of file." until its reader is linked in here.
const ModelReaders& builtInReaders()
{
    static const ModelReaders readers{};
    return readers;
}

} // namespace vantrel::detail
