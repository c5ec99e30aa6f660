#include "framework/platform/SafeFiles.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane
{
namespace
{
/** The write with a given mode: a uniquely named sibling created exclusively with that mode (the umask can
    only narrow it), written in full and flushed to disk, then renamed over the target. */
bool replaceWithMode(const juce::File& target, const juce::String& text, int fileMode)
{
    if (!target.getParentDirectory().createDirectory())
        return false;

    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto temporary =
            target.getSiblingFile("." + target.getFileName() + ".tmp-" +
                                  juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
        const auto path = temporary.getFullPathName();

        const int fd = ::open(path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t)fileMode);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        size_t written = 0;
        while (written < size)
        {
            const auto n = ::write(fd, bytes + written, size - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += (size_t)n;
        }

        const bool complete = written == size && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        if (!complete || !closed || ::rename(path.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            ::unlink(path.toRawUTF8());
            return false;
        }
        return true;
    }
    return false;
}
} // namespace

bool replaceFileAtomically(const juce::File& target, const juce::String& text, int fileMode)
{
    if (fileMode != kDefaultFileMode)
        return replaceWithMode(target, text, fileMode);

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
