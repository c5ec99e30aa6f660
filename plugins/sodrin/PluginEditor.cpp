#include "plugins/sodrin/PluginEditor.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "framework/platform/SafeFiles.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/face/FileChoice.h"

#include <algorithm>
#include <cmath>
#include <locale>

namespace sodrin_ui
{

namespace
{
constexpr float kTwoPi = juce::MathConstants<float>::twoPi;

/** A UTF-8 locale for the character classes of file names, whatever locale the program runs in. */
const std::locale& wideLocale()
{
    static const std::locale locale = []
    {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        {
            try
            {
                return std::locale(name);
            }
            catch (const std::exception&)
            {
            }
        }
        return std::locale::classic();
    }();
    return locale;
}

bool isWordCharacter(juce::juce_wchar c)
{
    if (c < 128)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return std::isalnum(static_cast<wchar_t>(c), wideLocale());
}

juce::String upperCase(const juce::String& text)
{
    juce::String out;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        out += juce::String::charToString(
            static_cast<juce::juce_wchar>(std::toupper(static_cast<wchar_t>(p.getAndAdvance()), wideLocale())));
    return out;
}

/** The colour with its alpha byte replaced. */
juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

juce::Font plainFont(float height)
{
    return juce::Font(height, juce::Font::plain);
}

struct KnobPlace
{
    const char* name;
    int left, top;      // the knob, face pixels
    float nameX, nameY; // its engraved name, pedal units
    float readX, readY; // its readout box, pedal units
};

constexpr std::array<KnobPlace, 8> kKnobPlaces{{
    {"DRIVE", 31, 399, 53, 414, 33, 417},
    {"LOW", 116, 399, 138, 414, 118, 417},
    {"MID", 200, 399, 222, 414, 202, 417},
    {"HIGH", 285, 399, 307, 414, 287, 417},
    {"WEIGHT", 31, 515, 53, 530, 33, 533},
    {"PRESENCE", 116, 515, 138, 530, 118, 533},
    {"DEPTH", 200, 515, 222, 530, 202, 533},
    {"MIX", 285, 515, 307, 530, 287, 533},
}};

constexpr int kKnobSize = 64;
constexpr int kSelectorLeft = 80, kSelectorWidth = 220, kSelectorHeight = 20;
constexpr std::array<int, 4> kSelectorTops{255, 291, 327, 363};
constexpr float kDimmed = 0.35f;
constexpr int kIrSegment = 3;
} // namespace

//==============================================================================
juce::StringArray splitWords(const juce::String& text)
{
    juce::StringArray words;
    juce::String word;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isWordCharacter(c))
            word += juce::String::charToString(c);
        else if (word.isNotEmpty())
        {
            words.add(word);
            word.clear();
        }
    }
    if (word.isNotEmpty())
        words.add(word);
    return words;
}

juce::String irShortLabel(const juce::File& file)
{
    const auto own = splitWords(file.getFileNameWithoutExtension());
    int n = own.size();
    int compared = 0;
    const auto path = file.getFullPathName();
    for (const auto& entry :
         juce::RangedDirectoryIterator(file.getParentDirectory(), false, "*.wav;*.aiff;*.aif", juce::File::findFiles))
    {
        if (compared >= 256 || n == 0)
            break;
        const auto sibling = entry.getFile();
        if (sibling.getFullPathName().equalsIgnoreCase(path))
            continue;
        ++compared;
        const auto other = splitWords(sibling.getFileNameWithoutExtension());
        const int limit = std::min(n, other.size());
        int shared = 0;
        while (shared < limit && own[shared].equalsIgnoreCase(other[shared]))
            ++shared;
        n = shared;
    }

    // The words every sibling shares with this file say nothing about it; its last word always stays.
    const int first = compared == 0 ? 0 : std::min(n, std::max(own.size() - 1, 0));
    juce::String joined;
    for (int i = first; i < own.size(); ++i)
        joined += own[i];
    const auto tag = upperCase(joined.substring(0, 4));
    return tag.isEmpty() ? juce::String("IR") : tag;
}

float gateNotchHalfWidth(int gate) noexcept
{
    return gate == 0 ? 0.0f : (gate == 1 ? 13.0f : 25.0f);
}

std::vector<juce::Point<float>> wavePoints(float drive, int gate, float phase)
{
    const float w = gateNotchHalfWidth(gate);
    const float d = 0.4f * drive + 0.5f;
    std::vector<juce::Point<float>> points;
    points.reserve(kWavePoints);
    for (int k = 0; k < kWavePoints; ++k)
    {
        const float t = static_cast<float>(k) / static_cast<float>(kWavePoints - 1);
        const float level = std::max(0.18f, 1.0f - t * d);
        float v = juce::jlimit(-level, level, std::sin(3.0f * kTwoPi * t + kTwoPi * phase));
        if (w > 0.0f && std::abs(184.0f * t - 92.0f - 31.28f) < w)
            v = 0.0f;
        points.push_back({88.0f + 184.0f * t, 150.0f - 23.0f * v});
    }
    return points;
}

juce::String readoutText(float value)
{
    // The default rounding mode: to nearest, ties to even (12.5 reads "12", 37.5 reads "38").
    const double v = std::nearbyint(static_cast<double>(value) * 100.0);
    return std::isfinite(v) ? juce::String(static_cast<juce::int64>(v)) : juce::String("0");
}

//==============================================================================
tolvane::pedal::FacePolicy SodrinAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.liveArea = {93, 180, 194, 60}; // the animated wave
    return p;
}

tolvane::pedal::PedalBrand SodrinAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "SODRIN";
    b.accent = col::ember2;
    b.ink = col::bone;
    b.label = col::label;
    b.updatePalette = {col::ember2, col::ember1, col::emberMid};
    b.lamp = kPowerDot;
    return b;
}

SodrinAudioProcessorEditor::SodrinAudioProcessorEditor(sodrin::SodrinAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    using sodrin::Param;

    // Knobs turned from seven to five o'clock; the four choice rows.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i].style = kTypedEntry;
        knobAttachments[i] = bindKnob(knobs[i], sodrin::kKnobs[i]);
    }
    modeSelector.items = {"LITE", "HEAVY", "HEAVIER", "SOLO"};
    cabSelector.items = {"OFF", "TC", "4X12", "IR"};
    gateSelector.items = {"OFF", "SOFT", "TIGHT"};
    dblSelector.items = {"OFF", "TIGHT", "WIDE"};
    bindSelector(modeSelector, Param::mode);
    bindSelector(cabSelector, Param::cab);
    bindSelector(gateSelector, Param::gate);
    bindSelector(dblSelector, Param::dbl);
    // "IR" opens the chooser while no response is in use, or when "IR" is already picked (to choose another).
    cabSelector.interceptClick = [this](int index)
    {
        if (index != kIrSegment || (pedal.irLoaded.load() && cabSelector.selected != kIrSegment))
            return false;
        openIRChooser();
        return true;
    };

    doublerFoot.setClickingTogglesState(false);
    doublerFoot.onClick = [this]
    {
        setParameterIndex(Param::dblmode, (parameterIndex(Param::dblmode) + 1) % 3);
        repaint();
    };
    addAndMakeVisible(doublerFoot);

    // The impulse-response chooser: one at a time, replaced when opened again. Its answer reaches the face only
    // while the face exists.
    chooseIRFile = [this](std::function<void(const juce::File&)> answer)
    {
        tolvane::pedal::chooseOneFile(irChooser, "Load an impulse response (.wav / .aiff)", juce::File(),
                                      "*.wav;*.aiff;*.aif", std::move(answer));
    };
    reportIRProblem = [this](const juce::String& message)
    { tolvane::pedal::showNotice(*this, "Impulse response not loaded", message); };

    updateIRSegment();
    finishConstruction();
}

SodrinAudioProcessorEditor::~SodrinAudioProcessorEditor() = default;

bool SodrinAudioProcessorEditor::stereoOutput() const
{
    return processor.getTotalNumOutputChannels() >= 2;
}

//==============================================================================
// Layout and the tick

void SodrinAudioProcessorEditor::layoutControls()
{
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setBounds(kKnobPlaces[i].left, kKnobPlaces[i].top, kKnobSize, kKnobSize);
    const std::array<juce::Component*, 4> rows{&modeSelector, &cabSelector, &gateSelector, &dblSelector};
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds(kSelectorLeft, kSelectorTops[i], kSelectorWidth, kSelectorHeight);
    bypassFoot.setBounds(110, 637, 46, 46);
    doublerFoot.setBounds(224, 637, 46, 46);
}

std::vector<juce::Component*> SodrinAudioProcessorEditor::otherFeet()
{
    return {&doublerFoot};
}

void SodrinAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    if (!bypassed())
    {
        wavePhase += 0.018f;
        if (wavePhase >= 1.0f)
            wavePhase -= 1.0f;
    }

    followSelectors();

    const bool mono = !stereoOutput();
    dblSelector.setAlpha(mono ? kDimmed : 1.0f);
    const bool doublerOff = parameterIndex(sodrin::Param::dbl) == 0;
    doublerFoot.setAlpha(doublerOff || mono ? kDimmed : 1.0f);
    const juce::int64 dimmed = doublerFoot.getAlpha() < 0.99f ? 1 : 0;
    if (dimmed != lastDimmed)
    {
        // The cached drawing shows the foot's base at the foot's opacity.
        lastDimmed = dimmed;
        dropStaticCache();
        plan.whole = true;
    }
    if (mono != monoOutput)
        plan.whole = true;
    monoOutput = mono;

    if (pedal.currentIrPath() != lastIrName || pedal.irLoaded.load() != lastIrLoaded)
    {
        updateIRSegment();
        plan.whole = true;
    }
    tellRefusedResponse();
}

void SodrinAudioProcessorEditor::tellRefusedResponse()
{
    // A stored response that cannot be read (a restored state, a start) plays the built-in cabinet; the player
    // hears of it once, from a tick, when the face is on screen. A file that is simply gone stays quiet.
    if (lastIrLoaded || lastIrName.isEmpty() || lastIrName == toldIrRefusal || pedal.irProblem.isEmpty())
        return;
    toldIrRefusal = lastIrName;
    const juce::File file = juce::File::isAbsolutePath(lastIrName) ? juce::File(lastIrName) : juce::File();
    const auto name = file != juce::File() ? file.getFileName() : lastIrName;
    if (reportIRProblem != nullptr)
        reportIRProblem(name + " could not be read as an impulse response, so IR plays the built-in 4X12 cabinet: " +
                        pedal.irProblem);
}

//==============================================================================
// The doubler-mode row

bool SodrinAudioProcessorEditor::inDoublerRow(juce::Point<float> p) noexcept
{
    return p.x > 215.0f && p.x < 269.0f && p.y > 616.0f && p.y < 638.0f;
}

int SodrinAudioProcessorEditor::doublerModeAt(float x) noexcept
{
    const float c = x - 10.0f;
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(c - (224.0f + 13.0f * static_cast<float>(i))) <
            std::abs(c - (224.0f + 13.0f * static_cast<float>(best))))
            best = i;
    return best;
}

void SodrinAudioProcessorEditor::mouseMove(const juce::MouseEvent& e)
{
    setMouseCursor(inDoublerRow(e.position) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void SodrinAudioProcessorEditor::mouseDown(const juce::MouseEvent& e)
{
    if (!inDoublerRow(e.position))
        return;
    setParameterIndex(sodrin::Param::dblmode, doublerModeAt(e.position.x));
    repaint();
}

//==============================================================================
// The cabinet's impulse response

void SodrinAudioProcessorEditor::updateIRSegment()
{
    lastIrName = pedal.currentIrPath();
    lastIrLoaded = pedal.irLoaded.load();
    const juce::File file =
        lastIrName.isNotEmpty() && juce::File::isAbsolutePath(lastIrName) ? juce::File(lastIrName) : juce::File();
    const auto tag = lastIrLoaded && file != juce::File() ? irShortLabel(file) : juce::String("IR");

    if (cabSelector.items.size() > kIrSegment)
    {
        if (cabSelector.items[kIrSegment] != tag)
        {
            cabSelector.items.set(kIrSegment, tag);
            cabSelector.repaint();
        }
    }
    else
        cabSelector.items.add(tag);

    juce::String tip;
    if (lastIrName.isNotEmpty())
    {
        const auto name = file != juce::File() ? file.getFileName() : lastIrName;
        if (lastIrLoaded)
            tip = name;
        else if (pedal.irProblem.isNotEmpty())
            tip = name + " (cannot be read): " + pedal.irProblem;
        else
            tip = name + " (file not found)";
    }
    while (cabSelector.tips.size() <= kIrSegment)
        cabSelector.tips.add({});
    cabSelector.tips.set(kIrSegment, tip);
}

void SodrinAudioProcessorEditor::openIRChooser()
{
    if (chooseIRFile == nullptr)
        return;
    chooseIRFile(tolvane::pedal::whileFaceExists(*this, &SodrinAudioProcessorEditor::irChosen));
}

void SodrinAudioProcessorEditor::irChosen(const juce::File& file)
{
    // Cancelled, or nothing that could be a file.
    if (file.getFullPathName().isEmpty() || !file.exists() || file.isDirectory())
        return;

    const auto reason = tolvane::isRegularFile(file.getFullPathName().toStdString())
                            ? pedal.tryLoadIR(file)
                            : juce::String("That is not a regular file.");
    if (reason.isNotEmpty())
    {
        // The processor changed nothing: the previous response, path and cabinet stay.
        if (reportIRProblem != nullptr)
            reportIRProblem(file.getFileName() + " could not be read as an impulse response: " + reason);
        return;
    }

    if (parameterIndex(sodrin::Param::cab) != kIrSegment)
    {
        setParameterIndex(sodrin::Param::cab, kIrSegment);
        bar.markManual();
        repaint();
    }
    const auto index = std::min(kIrSegment, std::max(cabSelector.items.size() - 1, 0));
    if (cabSelector.selected != index)
    {
        cabSelector.selected = index;
        cabSelector.repaint();
    }
    updateIRSegment();
    repaint();
}

//==============================================================================
// Drawing

tolvane::materials::Face SodrinAudioProcessorEditor::enclosure() const
{
    return makeFace(tolvane::pedal::FaceRecipes::darkBody(col::body1, col::body2, col::body3));
}

tolvane::materials::Face SodrinAudioProcessorEditor::makeFace(const juce::ColourGradient& body) const
{
    tolvane::materials::Face face;
    face.bounds = {0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kBodyHeight};
    face.radius = 26.0f;
    face.body = body;
    face.scaleInk = col::ember2;
    face.gloss = face.paintBody = face.screws = face.grain = face.vignette = face.bevel = true;
    for (const auto& k : knobs)
        face.knobs.push_back(knobWell(k));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, doublerFoot);
    return face;
}

void SodrinAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;

    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    // The rule under the title, fading out to both sides.
    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::ember2, 94.0f);

    drawSpaced(g, "DYNAMIC DISTORTION", plainFont(8.5f), col::emberMid, 180.0f, 92.0f, 1.9f);

    for (const auto& k : kKnobPlaces)
        drawSpaced(g, k.name, plainFont(9.0f), col::label, k.nameX, k.nameY, 1.6f);
    drawSpaced(g, "MODE", plainFont(8.0f), col::label, 180.0f, 191.0f, 1.6f);
    drawSpaced(g, "CAB", plainFont(8.0f), col::label, 180.0f, 227.0f, 1.6f);
    drawSpaced(g, "GATE", plainFont(8.0f), col::label, 180.0f, 263.0f, 1.6f);
    drawSpaced(g, "BYPASS", plainFont(9.0f), col::emberMid, 123.0f, 642.0f, 2.0f);

    paintMakerMark(g, col::label);
}

void SodrinAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;

    const float drive = paramValue(sodrin::Param::drive);
    const int gate = parameterIndex(sodrin::Param::gate);
    const float w = gateNotchHalfWidth(gate);

    g.setColour(juce::Colour(0x1effffff));
    g.drawLine(86.0f, 150.0f, 274.0f, 150.0f, 0.8f);

    juce::Path wave;
    const auto points = wavePoints(drive, gate, wavePhase);
    wave.startNewSubPath(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        wave.lineTo(points[i]);
    juce::ColourGradient ink(alpha(col::bone, 0xe6), 88.0f, 150.0f, alpha(col::ember2, 0xf2), 272.0f, 150.0f, false);
    ink.addColour(0.5, alpha(col::ember1, 0xb2));
    g.setGradientFill(ink);
    g.strokePath(wave, juce::PathStrokeType(2.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (w > 0.0f)
    {
        g.setColour(alpha(col::ember2, 0x47));
        for (const float x : {211.28f - w, 211.28f + w})
            g.drawLine(x, 123.0f, x, 177.0f, 1.0f);
    }

    g.setFont(plainFont(9.0f));
    g.setColour(col::emberMid);
    for (size_t i = 0; i < knobs.size(); ++i)
        g.drawText(readoutText(paramValue(sodrin::kKnobs[i])),
                   juce::Rectangle<float>(kKnobPlaces[i].readX, kKnobPlaces[i].readY, 40.0f, 11.0f),
                   juce::Justification::centred, true);

    const bool off = bypassed();
    const bool stereo = stereoOutput();
    const bool doubler = stereo && parameterIndex(sodrin::Param::dbl) != 0;
    const int m = juce::jlimit(0, 2, parameterIndex(sodrin::Param::dblmode));

    const auto doubleInk =
        stereo ? col::label
               : alpha(col::label, std::min(255, static_cast<int>(std::lround(col::label.getAlpha() * kDimmed))));
    drawSpaced(g, "DOUBLE", plainFont(8.0f), doubleInk, 180.0f, 299.0f, 1.6f);

    tolvane::pedal::FaceChrome::FootLamp::draw(g, {123.0f, 564.0f}, !off, col::ledwhite);

    const float f = doubler ? 1.0f : kDimmed;
    const int lampAlpha = static_cast<int>(std::lround(255.0f * f));
    for (int i = 0; i < 3; ++i)
    {
        const float x = 221.0f + 13.0f * static_cast<float>(i);
        if (doubler && m == i)
        {
            g.setColour(alpha(col::ember2, 0x80));
            g.fillEllipse(x - 2.0f, 559.0f, 10.0f, 10.0f);
            g.setColour(alpha(col::ember2, lampAlpha));
        }
        else
            g.setColour(alpha(juce::Colour(m == i ? 0xff5a4038 : 0xff2c2622), lampAlpha));
        g.fillEllipse(x, 561.0f, 6.0f, 6.0f);
    }
    drawSpaced(g, kDblModeNames[static_cast<size_t>(m)], plainFont(9.0f), doubler ? col::emberMid : col::faint, 237.0f,
               642.0f, 1.4f);
}

} // namespace sodrin_ui
