#include "amp/tone3000/t3k/TokenStore.h"

#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeJson.h"

#include <cerrno>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace t3k::ui
{
namespace
{
constexpr int kFolderMode = 0700;
constexpr int kFileMode = 0600;
constexpr off_t kMaxRecordBytes = 65536; // a record is a few hundred bytes

bool isTextOrAbsent(const juce::var& value)
{
    return value.isVoid() || value.isUndefined() || value.isString();
}

bool isIntegerOrAbsent(const juce::var& value)
{
    if (value.isVoid() || value.isUndefined() || value.isInt() || value.isInt64())
        return true;
    return value.isDouble() && std::isfinite((double)value) && std::abs((double)value) < 9.0e18;
}

/** The folder of the record, created 0700 when missing; refused when it is a symbolic link or not ours. */
bool prepareFolder(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (!folder.getParentDirectory().createDirectory())
        return false;

    if (::mkdir(path.toRawUTF8(), kFolderMode) != 0 && errno != EEXIST)
        return false;

    struct stat info
    {
    };
    if (::lstat(path.toRawUTF8(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;

    // A folder left wider by someone else is narrowed before a secret goes into it.
    if ((info.st_mode & 0777) != kFolderMode && ::chmod(path.toRawUTF8(), kFolderMode) != 0)
        return false;
    return true;
}
} // namespace

std::optional<Tokens> parseTokens(const juce::String& json)
{
    juce::var parsed;
    if (!tolvane::parseOutsideJson(json, parsed) || parsed.getDynamicObject() == nullptr)
        return std::nullopt;

    const auto access = parsed["access_token"];
    const auto refresh = parsed["refresh_token"];
    const auto expires = parsed["expires_at"];
    if (!isTextOrAbsent(access) || !isTextOrAbsent(refresh) || !isIntegerOrAbsent(expires))
        return std::nullopt;

    Tokens tokens;
    tokens.accessToken = access.toString();
    tokens.refreshToken = refresh.toString();
    tokens.expiresAt = expires.isVoid() || expires.isUndefined() ? 0 : (juce::int64)expires;
    if (tokens.accessToken.isEmpty())
        return std::nullopt;
    return tokens;
}

juce::String tokensToJson(const Tokens& tokens)
{
    auto* object = new juce::DynamicObject();
    juce::var record(object);
    object->setProperty("access_token", tokens.accessToken);
    object->setProperty("refresh_token", tokens.refreshToken);
    object->setProperty("expires_at", tokens.expiresAt);
    return juce::JSON::toString(record, true);
}

//==============================================================================
TokenStore::TokenStore(juce::File f) : file(std::move(f)) {}

TokenStore::TokenStore() = default;

juce::File TokenStore::defaultFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Tolvane")
        .getChildFile("TONE3000")
        .getChildFile("tokens.json");
}

std::optional<Tokens> TokenStore::read() const
{
    if (!file)
        return memory && memory->accessToken.isNotEmpty() ? memory : std::nullopt;

    struct stat folder
    {
    };
    const auto folderPath = file->getParentDirectory().getFullPathName();
    if (::lstat(folderPath.toRawUTF8(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return std::nullopt;

    // O_NOFOLLOW: a link planted in the record's place is not followed; O_NONBLOCK: a pipe does not hang us.
    const int fd = ::open(file->getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::string text;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxRecordBytes)
    {
        text.resize((size_t)info.st_size);
        size_t got = 0;
        while (got < text.size())
        {
            const auto n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += (size_t)n;
        }
        text.resize(got);
    }
    ::close(fd);

    return parseTokens(juce::String::fromUTF8(text.data(), (int)text.size()));
}

bool TokenStore::write(const Tokens& tokens)
{
    if (!file)
    {
        memory = tokens;
        return true;
    }

    if (!prepareFolder(file->getParentDirectory()))
        return false;
    return tolvane::replaceFileAtomically(*file, tokensToJson(tokens), kFileMode);
}

bool TokenStore::erase()
{
    if (!file)
    {
        memory.reset();
        return true;
    }

    if (::unlink(file->getFullPathName().toRawUTF8()) == 0 || errno == ENOENT)
        return true;
    return false;
}

} // namespace t3k::ui
