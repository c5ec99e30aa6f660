#pragma once

// The fonts every program draws with, embedded in the program so that text looks the same on every machine:
//
//   asked for                                        drawn with
//   "Georgia" (and the default serif)                Gelasio, Georgia's metric twin
//   "Helvetica", "Arial", the default sans-serif     Liberation Sans
//   and any name not listed here
//   "Courier New", the default monospaced            Liberation Mono
//
// each falling back to DejaVu Sans, character by character, for glyphs the font lacks. Heights keep the
// meaning they had with the original fonts: text set at a height is as wide as the layouts were designed for.
//
// JUCE asks only the application's default look for typefaces, so the default look must be one of ours:
// every program calls install() once at start (or the face's constructor does), and code that replaces the
// default look uses a WithEmbeddedFonts look and setDefaultLook.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::fonts
{

/** The typeface our fonts give for a font's name and style (bold, italic or both; other style names fall to
    the nearest of the four). The same name and style always give the same typeface object. Any thread. */
juce::Typeface::Ptr typefaceFor (const juce::Font& font);

/** Marks a look whose typefaces come from typefaceFor. */
class UsesEmbeddedFonts
{
public:
    virtual ~UsesEmbeddedFonts() = default;
};

/** A look-and-feel mix-in drawing every font with the embedded fonts. */
template <typename Base>
class WithEmbeddedFonts : public Base, public UsesEmbeddedFonts
{
public:
    using Base::Base;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override { return typefaceFor (font); }
};

/** JUCE's standard look with the embedded fonts. */
using LookAndFeel = WithEmbeddedFonts<juce::LookAndFeel_V4>;

/** Makes sure the application's default look draws with the embedded fonts: unless it already does, installs
    the framework's own fonts look as the default. Safe to call any number of times. Message thread. */
void install();

/** Makes `look` the application's default look (it must use the embedded fonts), or, given nullptr, the
    framework's own fonts look; then drops JUCE's cached typefaces and glyphs, which were made by the previous
    look. Message thread. */
void setDefaultLook (juce::LookAndFeel* look);

/** True when JUCE's current default look draws with the embedded fonts. */
bool isInstalled();

/** The faces' serif ("Georgia", drawn with its metric twin) at `height`, with JUCE's style flags (plain,
    bold, italic or both). */
inline juce::Font serif (float height, int styleFlags = juce::Font::plain)
{
    return juce::Font ("Georgia", height, styleFlags);
}

} // namespace tolvane::fonts
