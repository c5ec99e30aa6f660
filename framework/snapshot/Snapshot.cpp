#include "framework/snapshot/Snapshot.h"
#include "framework/platform/Environment.h"

#include "framework/platform/SafeFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tolvane::snapshot
{

Request fromEnvironment(const juce::String& defaultName, bool readScale)
{
    Request request;
    const auto folder = environment("TOLVANE_SNAPSHOT_DIR");
    request.asked = folder.isNotEmpty();
    if (!request.asked)
        return request;

    if (readScale)
    {
        const auto text = environment("TOLVANE_SNAPSHOT_SCALE").trim();
        char* end = nullptr;
        const auto utf8 = text.toStdString();
        const double value = std::strtod(utf8.c_str(), &end);
        const bool parsed = !utf8.empty() && end != nullptr && *end == '\0';
        if (parsed && std::isfinite(value) && value > 0.0 && value <= 8.0)
            request.scale = (float)value;
    }

    const auto ticks = environment("TOLVANE_SNAPSHOT_TICKS").trim();
    if (ticks.isNotEmpty() && ticks.length() <= 9 && ticks.containsOnly("0123456789") && ticks.getIntValue() >= 4)
        request.tick = ticks.getIntValue();

    auto name = environment("TOLVANE_SNAPSHOT_NAME");
    if (name.isEmpty())
        name = defaultName;
    if (!juce::File::isAbsolutePath(folder))
        request.refusal = "TOLVANE_SNAPSHOT_DIR must be an absolute folder: " + folder;
    else if (name.isEmpty() || name.containsAnyOf("/\\") || name.contains(".."))
        request.refusal = "TOLVANE_SNAPSHOT_NAME must be a plain file name: " + name;
    else
        request.file = juce::File(folder).getChildFile(name + ".png");
    return request;
}

juce::Image render(juce::Component& component, float scale)
{
    juce::Image image(juce::Image::ARGB, std::max(1, juce::roundToInt((float)component.getWidth() * scale)),
                      std::max(1, juce::roundToInt((float)component.getHeight() * scale)), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    g.reduceClipRegion(component.getLocalBounds());
    component.paintEntireComponent(g, false);
    return image;
}

bool writeImage(const juce::Image& image, const juce::File& file, juce::String* why)
{
    const auto fail = [why](const juce::String& reason)
    {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    if (file == juce::File())
        return fail("no file to write");
    if (file.exists() && !file.deleteFile())
        return fail("the old picture could not be deleted: " + file.getFullPathName());

    juce::MemoryOutputStream png(1 << 20);
    if (!juce::PNGImageFormat().writeImageToStream(image, png))
        return fail("the picture could not be encoded");
    if (!tolvane::replaceFileAtomically(file.getFullPathName().toStdString(), png.getData(), png.getDataSize()))
        return fail("the picture could not be written: " + file.getFullPathName());
    return true;
}

bool write(juce::Component& component, const juce::File& file, float scale, juce::String* why)
{
    return writeImage(render(component, scale), file, why);
}

bool take(juce::Component& component, const Request& request)
{
    juce::String why = request.refusal;
    const bool written = why.isEmpty() && write(component, request.file, request.scale, &why);
    if (!written)
        std::fprintf(stderr, "No snapshot written: %s\n", why.toRawUTF8());
    return written;
}

void quitProgram(int status)
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
    {
        app->setApplicationReturnValue(status);
        app->systemRequestedQuit();
    }
}

} // namespace tolvane::snapshot
