#include "RenderModel.h"

namespace tolvane::render
{

const std::vector<FamilyLoader>& modelFamilies()
{
    static const std::vector<FamilyLoader> families{&loadNamFamily, &loadKerasFamily};
    return families;
}

} // namespace tolvane::render
