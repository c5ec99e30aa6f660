#include "framework/platform/SafeFiles.h"

namespace tolvane
{

bool replaceFileAtomically(const juce::File& target, const juce::String& text)
{
    if (!target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk())
            return false;

        const bool written = out.writeText(text, false, false, nullptr);
        out.flush();
        if (!written || out.getStatus().failed())
            return false;
    }

    // A rename within the folder: the target is either the old file or the whole new one.
    return temporary.overwriteTargetFileWithTemporary();
}

juce::File moveAsideBroken(const juce::File& file)
{
    const auto base = file.getFileName() + ".broken-" + juce::String(juce::Time::currentTimeMillis() / 1000);

    // Never over an earlier copy (moveFileTo would delete it): a second one within the second gets a number.
    auto aside = file.getSiblingFile(base);
    for (int n = 2; aside.exists() && n < 100; ++n)
        aside = file.getSiblingFile(base + "-" + juce::String(n));

    if (aside.exists() || !file.moveFileTo(aside))
        return {};
    return aside;
}

} // namespace tolvane
