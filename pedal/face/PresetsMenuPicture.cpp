#include "pedal/face/PresetsMenuPicture.h"

#include "framework/snapshot/Snapshot.h"

#include <cstdio>
#include <sys/stat.h>

namespace tolvane::pedal::menu_picture
{

Target check(const juce::String& path)
{
    const auto refuse = [](const juce::String& why) { return Target{{}, why}; };
    if (path.isEmpty())
        return refuse("no path given");
    if (!juce::File::isAbsolutePath(path))
        return refuse("the path is not absolute: " + path);
    const juce::File file(path);
    struct stat info{};
    if (::lstat(file.getFullPathName().toRawUTF8(), &info) == 0)
    {
        if (S_ISLNK(info.st_mode))
            return refuse("the path is a link: " + path);
        if (!S_ISREG(info.st_mode))
            return refuse("the path is not a regular file: " + path);
        return {file, {}};
    }
    struct stat parent{};
    const auto folder = file.getParentDirectory().getFullPathName();
    if (::lstat(folder.toRawUTF8(), &parent) != 0 || !S_ISDIR(parent.st_mode))
        return refuse("the folder does not exist: " + folder);
    return {file, {}};
}

bool takeIfAsked(juce::Component& face)
{
    const char* asked = std::getenv("TOLVANE_PRESETS_MENU_PNG");
    if (asked == nullptr)
        return false;
    auto target = check(juce::String::fromUTF8(asked));
    juce::String why = target.refusal;
    const bool written = why.isEmpty() && tolvane::snapshot::writeImage(tolvane::snapshot::render(face, 2.0f),
                                                                        target.file, &why);
    if (!written)
        std::fprintf(stderr, "No presets menu picture written: %s\n", why.toRawUTF8());
    return written;
}

} // namespace tolvane::pedal::menu_picture
