#pragma once

// A typeface made of a chain of embedded fonts: each character comes from the first font whose character
// map has it, so a glyph the main font lacks (a triangle, a star) is drawn from the next one instead of as
// the main font's empty box. Each member's outlines are scaled so that an em of every member is the same
// fraction of the font height, the one the faces were designed with. A character no member has comes from a
// font of the system that has it (fontconfig), added to the chain when first needed, before a box is drawn.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tolvane::fonts
{

/** What the fallback chain needs to know of a TrueType font file: the characters its character map gives a
    glyph, and its height (hhea ascender - descender, which is what JUCE normalises outlines by) per em. */
class FontFileInfo
{
public:
    /** Reads the file's tables; nothing when the bytes are not a TrueType/OpenType font with a Unicode
        character map (such bytes must never reach JUCE's FreeType loader). */
    static std::optional<FontFileInfo> read (const void* bytes, std::size_t size);

    bool contains (juce::juce_wchar character) const;
    float heightPerEm() const { return heightPerEmRatio; }

private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges; // inclusive, sorted, merged
    float heightPerEmRatio = 1.0f;
};

/** The chain typeface. Glyph numbers carry the member's index above bit 21 (a member's own glyph numbers are
    its characters). */
class FallbackTypeface final : public juce::Typeface
{
public:
    struct Member
    {
        juce::Typeface::Ptr face;
        std::shared_ptr<const FontFileInfo> info;
        float scale = 1.0f; // outline scale into this typeface's height units
    };

    /** `ascent` is the ascent as a fraction of the font height; `emPerHeight` how much of an em one unit of
        font height is (for point sizes). */
    FallbackTypeface (const juce::String& name, const juce::String& style, float ascent, float emPerHeight,
                      std::vector<Member> members);

    /** The index of the member that draws the character: the first that has it, else a font of the system that
        has it (added as a member after the embedded ones), else the first member (its missing-glyph box). */
    int memberFor (juce::juce_wchar character) const;
    const Member& member (int index) const;
    int numMembers() const { return (int) members.size() + systemCount.load (std::memory_order_acquire); }

    /** How many members are the embedded fonts the chain was made with. */
    int numEmbeddedMembers() const { return (int) members.size(); }

    float getAscent() const override { return ascent; }
    float getDescent() const override { return 1.0f - ascent; }
    float getHeightToPointsFactor() const override { return emPerHeight; }
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;

private:
    static constexpr int kMemberShift = 21; // above every Unicode code point

    int systemMemberFor (juce::juce_wchar character) const;

    std::vector<Member> members;
    float ascent, emPerHeight;
    bool bold;

    // System fonts joined on demand: published by the count, never moved or removed once there.
    static constexpr int kMaxSystemMembers = 32;
    mutable std::mutex systemLock;
    mutable std::array<Member, kMaxSystemMembers> systemMembers;
    mutable std::atomic<int> systemCount { 0 };
    mutable std::map<juce::juce_wchar, int> systemAnswers; // character -> member index (0: nobody has it)
};

} // namespace tolvane::fonts
