#include "framework/fonts/Fonts.h"

#include "framework/fonts/FallbackTypeface.h"

#include <array>
#include <map>
#include <mutex>

namespace tolvane::fonts
{
namespace data
{
#define TOLVANE_EMBEDDED_FONT(symbol)                                                                                 \
    extern const unsigned char symbol[];                                                                              \
    extern const std::size_t symbol##_size;
TOLVANE_EMBEDDED_FONT (Gelasio_Regular_ttf)
TOLVANE_EMBEDDED_FONT (Gelasio_Bold_ttf)
TOLVANE_EMBEDDED_FONT (Gelasio_Italic_ttf)
TOLVANE_EMBEDDED_FONT (Gelasio_BoldItalic_ttf)
TOLVANE_EMBEDDED_FONT (LiberationSans_Regular_ttf)
TOLVANE_EMBEDDED_FONT (LiberationSans_Bold_ttf)
TOLVANE_EMBEDDED_FONT (LiberationSans_Italic_ttf)
TOLVANE_EMBEDDED_FONT (LiberationSans_BoldItalic_ttf)
TOLVANE_EMBEDDED_FONT (LiberationMono_Regular_ttf)
TOLVANE_EMBEDDED_FONT (LiberationMono_Bold_ttf)
TOLVANE_EMBEDDED_FONT (LiberationMono_Italic_ttf)
TOLVANE_EMBEDDED_FONT (LiberationMono_BoldItalic_ttf)
TOLVANE_EMBEDDED_FONT (DejaVuSans_ttf)
TOLVANE_EMBEDDED_FONT (DejaVuSans_Bold_ttf)
#undef TOLVANE_EMBEDDED_FONT
} // namespace data

namespace
{
struct FontFile
{
    const unsigned char* bytes;
    const std::size_t* size;
};

/** One embedded family in the style order regular, bold, italic, bold italic. */
using Styles = std::array<FontFile, 4>;

#define TOLVANE_FONT_FILE(symbol) FontFile { data::symbol, &data::symbol##_size }
const Styles gelasio { TOLVANE_FONT_FILE (Gelasio_Regular_ttf), TOLVANE_FONT_FILE (Gelasio_Bold_ttf),
                       TOLVANE_FONT_FILE (Gelasio_Italic_ttf), TOLVANE_FONT_FILE (Gelasio_BoldItalic_ttf) };
const Styles liberationSans { TOLVANE_FONT_FILE (LiberationSans_Regular_ttf), TOLVANE_FONT_FILE (LiberationSans_Bold_ttf),
                              TOLVANE_FONT_FILE (LiberationSans_Italic_ttf),
                              TOLVANE_FONT_FILE (LiberationSans_BoldItalic_ttf) };
const Styles liberationMono { TOLVANE_FONT_FILE (LiberationMono_Regular_ttf), TOLVANE_FONT_FILE (LiberationMono_Bold_ttf),
                              TOLVANE_FONT_FILE (LiberationMono_Italic_ttf),
                              TOLVANE_FONT_FILE (LiberationMono_BoldItalic_ttf) };
// DejaVu Sans only fills in missing glyphs: upright weights serve the slanted styles too.
const Styles dejaVuSans { TOLVANE_FONT_FILE (DejaVuSans_ttf), TOLVANE_FONT_FILE (DejaVuSans_Bold_ttf),
                          TOLVANE_FONT_FILE (DejaVuSans_ttf), TOLVANE_FONT_FILE (DejaVuSans_Bold_ttf) };
#undef TOLVANE_FONT_FILE

/** A family the faces name, what draws it, and the vertical metrics (per em) of the font the faces were
    designed with, which fix how much of an em a unit of font height is. */
struct Family
{
    const char* name;
    std::array<const char*, 8> aliases; // lower case, unused ones null
    float originalAscent, originalDescent;
    std::array<const Styles*, 2> chain;
};

// The one place where names meet fonts. The first entry also takes every name not listed.
constexpr std::size_t kFamilies = 4;
const std::array<Family, kFamilies> families {
    Family { "Helvetica", { "helvetica", "helvetica neue", "arial", "liberation sans", "sans-serif", "sans", "lucida grande" },
             1577.0f / 2048.0f, 471.0f / 2048.0f, { &liberationSans, &dejaVuSans } },
    Family { "Georgia", { "georgia", "gelasio", "serif", "times", "times new roman" },
             1878.0f / 2048.0f, 449.0f / 2048.0f, { &gelasio, &dejaVuSans } },
    Family { "Courier New", { "courier new", "courier", "liberation mono" },
             1705.0f / 2048.0f, 615.0f / 2048.0f, { &liberationMono, &dejaVuSans } },
    Family { "Menlo", { "menlo", "monaco", "monospace", "mono" },
             1901.0f / 2048.0f, 483.0f / 2048.0f, { &liberationMono, &dejaVuSans } },
};
constexpr std::size_t kSans = 0, kSerif = 1, kMonospaced = 3;

std::size_t familyFor (const juce::String& name)
{
    if (name == juce::Font::getDefaultSansSerifFontName())
        return kSans;
    if (name == juce::Font::getDefaultSerifFontName())
        return kSerif;
    if (name == juce::Font::getDefaultMonospacedFontName())
        return kMonospaced;

    const auto lower = name.trim().toLowerCase();
    for (std::size_t i = 0; i < families.size(); ++i)
        for (const auto* alias : families[i].aliases)
            if (alias != nullptr && lower == alias)
                return i;
    return kSans;
}

const char* const styleNames[] { "Regular", "Bold", "Italic", "Bold Italic" };

class Registry
{
public:
    juce::Typeface::Ptr get (std::size_t family, int style)
    {
        const std::scoped_lock locked (lock);
        auto& typeface = typefaces[family * 4 + (std::size_t) style];
        if (typeface == nullptr)
            typeface = make (families[family], style);
        return typeface;
    }

private:
    juce::Typeface::Ptr make (const Family& family, int style)
    {
        const auto originalHeight = family.originalAscent + family.originalDescent;
        std::vector<FallbackTypeface::Member> chain;
        for (const auto* styles : family.chain)
        {
            const auto& file = (*styles)[(std::size_t) style];
            if (auto member = load (file); member.face != nullptr)
            {
                // Outlines come normalised to the member's own height; bring an em to the original's share.
                member.scale = member.info->heightPerEm() / originalHeight;
                chain.push_back (std::move (member));
            }
        }
        jassert (! chain.empty()); // the embedded fonts always load
        if (chain.empty())
            return juce::Font::getDefaultTypefaceForFont (juce::Font (family.name, 12.0f, juce::Font::plain));

        return new FallbackTypeface (family.name, styleNames[style], family.originalAscent / originalHeight,
                                     1.0f / originalHeight, std::move (chain));
    }

    FallbackTypeface::Member load (const FontFile& file)
    {
        if (const auto found = loaded.find (file.bytes); found != loaded.end())
            return found->second;

        FallbackTypeface::Member member;
        // JUCE's loader crashes on bytes that are not a font: only files whose tables read back go to it.
        if (auto info = FontFileInfo::read (file.bytes, *file.size))
        {
            member.info = std::make_shared<const FontFileInfo> (std::move (*info));
            member.face = juce::Typeface::createSystemTypefaceFor (file.bytes, *file.size);
        }
        loaded.emplace (file.bytes, member);
        return member;
    }

    std::mutex lock;
    std::array<juce::Typeface::Ptr, kFamilies * 4> typefaces;
    std::map<const unsigned char*, FallbackTypeface::Member> loaded;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

/** The framework's own default look; released, and unset as the default, when JUCE shuts down. */
class OwnLook final : private juce::DeletedAtShutdown
{
public:
    ~OwnLook() override
    {
        // The desktop was made before this look (see setDefaultLook), so it is still there.
        auto& desktop = juce::Desktop::getInstance();
        if (&desktop.getDefaultLookAndFeel() == &look)
            desktop.setDefaultLookAndFeel (nullptr);
        clearSingletonInstance();
    }

    LookAndFeel look;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (OwnLook)
};

JUCE_IMPLEMENT_SINGLETON (OwnLook)
} // namespace

juce::Typeface::Ptr typefaceFor (const juce::Font& font)
{
    const auto style = (font.isBold() ? 1 : 0) + (font.isItalic() ? 2 : 0);
    return registry().get (familyFor (font.getTypefaceName()), style);
}

bool isInstalled()
{
    return dynamic_cast<UsesEmbeddedFonts*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

void install()
{
    if (! isInstalled())
        setDefaultLook (nullptr);
}

void setDefaultLook (juce::LookAndFeel* look)
{
    jassert (look == nullptr || dynamic_cast<UsesEmbeddedFonts*> (look) != nullptr);
    // The desktop first: shutting down deletes in reverse order of making, so our look goes before it.
    juce::Desktop::getInstance();
    juce::LookAndFeel::setDefaultLookAndFeel (look != nullptr ? look : &OwnLook::getInstance()->look);
    // JUCE caches typefaces by name and glyphs by font; both came from the previous look.
    juce::Typeface::clearTypefaceCache();
}

} // namespace tolvane::fonts
