#include "framework/fonts/SystemFonts.h"

#include "framework/platform/SafeFiles.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

namespace tolvane::fonts
{
namespace
{
constexpr off_t kMaxFontBytes = 64 * 1024 * 1024;

class SystemFonts
{
public:
    FallbackTypeface::Member find(juce::juce_wchar character, bool bold)
    {
        const std::scoped_lock locked(lock);
        const auto key = std::make_pair(character, bold);
        if (const auto known = answers.find(key); known != answers.end())
            return known->second;
        auto member = search(character, bold);
        answers.emplace(key, member);
        return member;
    }

private:
    FallbackTypeface::Member search(juce::juce_wchar character, bool bold)
    {
        FallbackTypeface::Member none;
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* wanted = FcCharSetCreate();
        if (pattern == nullptr || wanted == nullptr)
        {
            if (pattern != nullptr)
                FcPatternDestroy(pattern);
            if (wanted != nullptr)
                FcCharSetDestroy(wanted);
            return none;
        }
        FcCharSetAddChar(wanted, (FcChar32)character);
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);

        FcResult result = FcResultNoMatch;
        FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        FallbackTypeface::Member found;
        for (int i = 0; sorted != nullptr && i < sorted->nfont && found.face == nullptr; ++i)
        {
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
                !FcCharSetHasChar(has, (FcChar32)character) ||
                FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
                (FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index) == FcResultMatch && index != 0))
                continue;
            auto member = load(reinterpret_cast<const char*>(file));
            if (member.face != nullptr && member.info->contains(character))
                found = member;
        }
        if (sorted != nullptr)
            FcFontSetDestroy(sorted);
        FcCharSetDestroy(wanted);
        FcPatternDestroy(pattern);
        return found;
    }

    FallbackTypeface::Member load(const std::string& path)
    {
        if (const auto known = files.find(path); known != files.end())
            return known->second;

        FallbackTypeface::Member member;
        struct stat status
        {
        };
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxFontBytes)
        {
            const auto bytes = readRegularFile(path);
            // JUCE's loader must only ever see bytes whose tables read back as a font.
            if (bytes && bytes->size() <= (std::size_t)kMaxFontBytes)
                if (auto info = FontFileInfo::read(bytes->data(), bytes->size()))
                {
                    member.info = std::make_shared<const FontFileInfo>(std::move(*info));
                    member.face = juce::Typeface::createSystemTypefaceFor(bytes->data(), bytes->size());
                }
        }
        files.emplace(path, member);
        return member;
    }

    std::mutex lock;
    std::map<std::pair<juce::juce_wchar, bool>, FallbackTypeface::Member> answers;
    std::map<std::string, FallbackTypeface::Member> files;
};

SystemFonts& systemFonts()
{
    static SystemFonts instance;
    return instance;
}
} // namespace

FallbackTypeface::Member systemFontFor(juce::juce_wchar character, bool bold)
{
    return systemFonts().find(character, bold);
}

} // namespace tolvane::fonts
