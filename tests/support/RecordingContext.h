#pragma once

// A graphics context that draws nothing and writes down every drawing call with the fill, opacity, clip and
// transform in force, so tests can check what a drawing routine asked for. Clipping is tracked as the bounding
// box of the clip region, enough for the routines under test.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tolvane::test
{

struct DrawCall
{
    enum Kind
    {
        Glyph,
        Image,
        Path,
        Rectangle,
        Line,
        BeginLayer,
        EndLayer
    };

    Kind kind = Glyph;
    juce::FillType fill;
    float opacity = 1.0f;
    juce::AffineTransform transform;   // the call's own transform (glyph position, image placement)
    juce::Rectangle<float> bounds;     // what a path, rectangle or line covers, in user units
    juce::Rectangle<int> clip;         // the clip's bounding box in force
    int glyphNumber = 0;
    juce::Font font;
    juce::Image image;
    float layerOpacity = 1.0f;

    juce::Colour colour() const { return fill.colour; }
    float x() const { return transform.getTranslationX(); }
    float y() const { return transform.getTranslationY(); }
};

class RecordingContext final : public juce::LowLevelGraphicsContext
{
public:
    explicit RecordingContext (juce::Rectangle<int> area = { 0, 0, 4000, 4000 })
    {
        State first;
        first.clip = area;
        states.push_back (first);
    }

    std::vector<DrawCall> calls;

    std::vector<DrawCall> ofKind (DrawCall::Kind kind) const
    {
        std::vector<DrawCall> found;
        for (const auto& c : calls)
            if (c.kind == kind)
                found.push_back (c);
        return found;
    }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { state().transform = state().transform.translated (o); }
    void addTransform (const juce::AffineTransform& t) override { state().transform = t.followedBy (state().transform); }
    /** What the context reports as its physical pixel scale (a software renderer's transform scale). */
    float physicalScale = 1.0f;
    float getPhysicalPixelScaleFactor() override { return physicalScale; }

    bool clipToRectangle (const juce::Rectangle<int>& r) override { return reduce (r.toFloat()); }
    bool clipToRectangleList (const juce::RectangleList<int>& list) override { return reduce (list.getBounds().toFloat()); }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { reduce (p.getBoundsTransformed (t)); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override
    {
        reduce (i.getBounds().toFloat().transformedBy (t));
    }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return state().clip.intersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return states.back().clip; }
    bool isClipEmpty() const override { return states.back().clip.isEmpty(); }

    void saveState() override { states.push_back (states.back()); }
    void restoreState() override
    {
        if (states.size() > 1)
            states.pop_back();
    }
    void beginTransparencyLayer (float opacity) override
    {
        saveState();
        auto& c = record (DrawCall::BeginLayer);
        c.layerOpacity = opacity;
    }
    void endTransparencyLayer() override
    {
        record (DrawCall::EndLayer);
        restoreState();
    }

    void setFill (const juce::FillType& f) override { state().fill = f; }
    void setOpacity (float o) override { state().opacity = o; }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { state().quality = q; }

    void fillRect (const juce::Rectangle<int>& r, bool) override { record (DrawCall::Rectangle).bounds = r.toFloat(); }
    void fillRect (const juce::Rectangle<float>& r) override { record (DrawCall::Rectangle).bounds = r; }
    void fillRectList (const juce::RectangleList<float>& list) override { record (DrawCall::Rectangle).bounds = list.getBounds(); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        auto& c = record (DrawCall::Path);
        c.bounds = p.getBoundsTransformed (t);
        c.transform = t;
    }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override
    {
        auto& c = record (DrawCall::Image);
        c.image = i;
        c.transform = t;
    }
    void drawLine (const juce::Line<float>& l) override
    {
        record (DrawCall::Line).bounds = juce::Rectangle<float> (l.getStart(), l.getEnd());
    }
    void setFont (const juce::Font& f) override { state().font = f; }
    const juce::Font& getFont() override { return state().font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        auto& c = record (DrawCall::Glyph);
        c.glyphNumber = glyphNumber;
        c.transform = t;
    }

    juce::Graphics::ResamplingQuality quality() const { return states.back().quality; }
    float opacity() const { return states.back().opacity; }

private:
    struct State
    {
        juce::Rectangle<int> clip;
        juce::AffineTransform transform;
        juce::FillType fill;
        float opacity = 1.0f;
        juce::Font font;
        juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
    };
    std::vector<State> states;

    State& state() { return states.back(); }

    bool reduce (juce::Rectangle<float> userArea)
    {
        auto& s = state();
        s.clip = s.clip.getIntersection (userArea.transformedBy (s.transform).getSmallestIntegerContainer());
        return ! s.clip.isEmpty();
    }

    DrawCall& record (DrawCall::Kind kind)
    {
        const auto& s = state();
        DrawCall call;
        call.kind = kind;
        call.fill = s.fill;
        call.opacity = s.opacity;
        call.clip = s.clip;
        call.font = s.font;
        calls.push_back (call);
        return calls.back();
    }
};

/** The glyphs `draw` puts down on a recording, in order. */
template <typename Draw>
std::vector<DrawCall> glyphsDrawnBy (Draw&& draw)
{
    RecordingContext context;
    {
        juce::Graphics g (context);
        draw (g);
    }
    std::vector<DrawCall> glyphs;
    for (const auto& call : context.calls)
        if (call.kind == DrawCall::Glyph)
            glyphs.push_back (call);
    return glyphs;
}

} // namespace tolvane::test
