#include "plugins/plenwick/PluginEditor.h"

#include "dsp/Engine.h"
#include "dsp/OnePole.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/face/FileChoice.h"
#include "pedal/processor/UserAudioFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace plenwick_ui
{
namespace
{
constexpr double kTwoPi = 6.283185307;
/** The largest user file read for a roar sample. */
constexpr std::size_t kRoarFileCap = std::size_t{64} << 20;
constexpr double kMaxRate = 768000.0;
/** Where each meter lamp starts to light. */
constexpr std::array<float, 8> kLampStarts{0.06f, 0.17f, 0.28f, 0.39f, 0.50f, 0.61f, 0.72f, 0.83f};

const juce::Rectangle<int> kLampsArea{58, 189, 267, 63};
const juce::Rectangle<int> kStatusArea{68, 266, 244, 16};
const juce::Rectangle<int> kRecordArea{124, 319, 152, 127};
const juce::Rectangle<int> kPowerLampArea = tolvane::pedal::FaceChrome::kFootLampArea820;

juce::Font sans(float height, int style = juce::Font::plain)
{
    return juce::Font(height, style);
}

juce::Colour alpha(juce::Colour c, float a)
{
    return c.withAlpha(a);
}

/** The first six seconds of `reader`'s `frames` frames of `channels` channels, mixed to mono; a rate of 0 or
    less plays at 48 kHz. */
RoarFile mixFirstSixSeconds(juce::AudioFormatReader& reader, int channelCount, std::uint64_t frames, double rate)
{
    RoarFile out;
    out.rate = tolvane::dsp::usableRate(rate);
    const int channels = std::max(1, channelCount);
    const auto length = static_cast<int>(std::min<std::uint64_t>(frames, static_cast<std::uint64_t>(6.0 * out.rate)));

    // Read in short stretches so that only the mono mix is ever held whole, whatever the channel count.
    constexpr int kChunk = 4096;
    juce::AudioBuffer<float> chunk(channels, kChunk);
    out.samples.assign(static_cast<size_t>(length), 0.0f);
    const float share = 1.0f / static_cast<float>(channels);
    for (int start = 0; start < length; start += kChunk)
    {
        const int n = std::min(kChunk, length - start);
        chunk.clear();
        reader.read(chunk.getArrayOfWritePointers(), channels, start, n);
        for (int c = 0; c < channels; ++c)
        {
            const float* src = chunk.getReadPointer(c);
            for (int i = 0; i < n; ++i)
                out.samples[static_cast<size_t>(start + i)] += src[i];
        }
        if (channels > 1)
            for (int i = 0; i < n; ++i)
                out.samples[static_cast<size_t>(start + i)] *= share;
    }
    return out;
}

/** The embedded example, our own recording: JUCE's basic formats read it from memory. */
RoarFile decodeExample(const void* data, std::size_t size)
{
    RoarFile out;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
        // The reader owns the stream once it opens; a refusing format deletes it.
        reader.reset(formats.getKnownFormat(i)->createReaderFor(new juce::MemoryInputStream(data, size, false), true));
    if (reader == nullptr || reader->lengthInSamples < 9 || !std::isfinite(reader->sampleRate) ||
        reader->sampleRate > kMaxRate)
    {
        out.problem = "It could not be read.";
        return out;
    }
    return mixFirstSixSeconds(*reader, static_cast<int>(reader->numChannels),
                              static_cast<std::uint64_t>(reader->lengthInSamples), reader->sampleRate);
}

/** A player's file, through the shell's checked reader. */
RoarFile decodeRoar(const juce::File& file)
{
    // Any rate up to the highest; a file stating none plays at 48 kHz.
    const auto opened = tolvane::pedal::openUserAudioFile(file, {0.0, kMaxRate});
    if (opened.reader == nullptr)
    {
        RoarFile out;
        out.problem = opened.problem;
        return out;
    }
    if (opened.header.frames < 9)
    {
        RoarFile out;
        out.problem = "It holds fewer than 9 samples.";
        return out;
    }
    return mixFirstSixSeconds(*opened.reader, opened.header.channels, opened.header.frames, opened.header.sampleRate);
}

} // namespace

RoarFile readRoarFile(const juce::File& file)
{
    RoarFile out;
    const auto path = file.getFullPathName().toStdString();
    struct stat status
    {
    };
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
    {
        out.problem = "It could not be found.";
        return out;
    }
    if (!S_ISREG(status.st_mode))
    {
        out.problem = "It is not a regular file.";
        return out;
    }
    if (static_cast<std::uint64_t>(status.st_size) > kRoarFileCap)
    {
        out.problem = "It is larger than 64 MB.";
        return out;
    }
    return decodeRoar(file);
}

std::pair<juce::Colour, juce::Colour> recordColours(float f)
{
    const juce::Colour black{0xff17150f}, gold{0xffb8862a}, platinum{0xffa9b3c2};
    const juce::Colour blackHi{0xff433c30}, goldHi{0xfffff0bc}, platinumHi{0xfff6f9ff};
    if (f < 0.25f)
        return {black.interpolatedWith(gold, 4.0f * f), blackHi.interpolatedWith(goldHi, 4.0f * f)};
    if (f < 0.5f)
        return {gold.interpolatedWith(platinum, 4.0f * (f - 0.25f)),
                goldHi.interpolatedWith(platinumHi, 4.0f * (f - 0.25f))};
    return {platinum, platinumHi};
}

juce::String awardName(float f)
{
    if (f >= 1.0f)
        return "DOUBLE PLATINUM";
    if (f >= 0.5f)
        return "PLATINUM";
    if (f >= 0.25f)
        return "GOLD";
    return "UNRELEASED";
}

juce::String heckleText(float value)
{
    if (value <= 0.004f)
        return "MERCIFUL";
    if (value >= 0.996f)
        return "TOUGH ROOM";
    return juce::String(juce::roundToInt(100.0f * value));
}

juce::String loadCaption(const juce::String& name)
{
    return name.isEmpty() ? juce::String("LOAD") : name.substring(0, 10).toUpperCase();
}

juce::String PlenwickAudioProcessorEditor::statusText(int index)
{
    switch (index)
    {
    case 0:
        return "they are booing";
    case 1:
        return "the crowd is ON ITS FEET";
    case 2:
        return "polite enthusiasm";
    case 3:
        return "the encore continues without you";
    default:
        return {};
    }
}

//==============================================================================
tolvane::pedal::FacePolicy PlenwickAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.enclosure = {10.0f, 60.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight};
    p.bar = tolvane::pedal::BarGeometry::h820;
    p.enclosureShadow = false;
    // The presets live apart from the program's name.
    p.presetFields = [](tolvane::pedal::PresetStoreConfig& config)
    {
        config.folder = "ThePlenwick";
        config.rootTag = "ThePlenwickUserPresets";
    };
    return p;
}

tolvane::pedal::PedalBrand PlenwickAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "THE PLENWICK";
    b.accent = col::lite2;
    b.ink = col::bone;
    b.label = juce::Colour(0xffe8dfc8);
    b.updatePalette = {col::lite2, col::lite1, col::label};
    b.letteringHeight = 25.0f;
    b.letteringSpacing = 0.9f;
    b.letteringBaseline = 62.0f;
    b.versionBaseline = 73.0f;
    b.veil = juce::Colour(0x59201802);
    return b;
}

PlenwickAudioProcessorEditor::PlenwickAudioProcessorEditor(plenwick::PlenwickAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    // The lamp over the foot switch is drawn with the face; the shell's lamp button stays hidden.
    powerDot.setVisible(false);

    faceLook.setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff1a1508));
    faceLook.setColour(juce::PopupMenu::textColourId, juce::Colour(0xffe8dfc8));
    faceLook.setColour(juce::PopupMenu::highlightedBackgroundColourId, col::lite3);
    faceLook.setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xfffff3d6));
    setLookAndFeel(&faceLook);

    // The preset bar in the face's dark gold.
    presetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff1a1508));
    presetBox.setColour(juce::ComboBox::textColourId, juce::Colour(0xffe8dfc8));
    presetBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff3b3318));
    for (auto* b : {&prevButton, &nextButton})
    {
        b->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1a1508));
        b->setColour(juce::TextButton::textColourOffId, juce::Colour(0xffe8dfc8));
    }
    presetBarLook.palette = tolvane::pedal::derivePresetBarPalette(presetBox, prevButton, col::lite2);
    // The older pedals' bar, without headings; steps count from a selected factory preset, any parameter change
    // looks for the preset again, and a save over a name in use replaces it at once.
    auto rules = tolvane::pedal::olderPedalsBar(bar.policy());
    rules.headings = false;
    rules.steps = tolvane::pedal::PresetBarPolicy::Steps::factoryFromSelection;
    rules.rematchOnChange = true;
    rules.saveReplaces = true;
    bar.setPolicy(rules);
    // A factory pick goes through the processor, so its current program follows.
    bar.setApplyFactory([this](int row) { pedal.setCurrentProgram(row); });

    const tolvane::widgets::TypedEntryStyle entry{tolvane::widgets::TypedEntryStyle::Units::raw2dp, 52, col::lite1,
                                                  juce::Colour(0xff14100a), std::nullopt};
    const auto all = knobs();
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        all[i]->style = entry;
        knobAttachments[i] = bindKnob(*all[i], plenwick::kKnobs[i], {true, true});
    }

    loadButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    loadButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    loadButton.setColour(juce::TextButton::textColourOffId, col::goldMid);
    loadButton.setColour(juce::TextButton::textColourOnId, col::goldMid);
    loadButton.setColour(juce::ComboBox::outlineColourId, col::faint.withAlpha(static_cast<juce::uint8>(0x8c)));
    loadButton.getProperties().set("tolvane:clickable", true);
    loadButton.onClick = [this] { showSampleMenu(); };
    addAndMakeVisible(loadButton);
    refreshLoadBtn();
    loadChipLook.isLit = [this] { return pedal.hasRoarSample(); };
    loadButton.setLookAndFeel(&loadChipLook);

    // One chooser at a time, replaced when opened again; its answer reaches the face only while it exists.
    chooseRoarFile = [this](std::function<void(const juce::File&)> answer)
    {
        tolvane::pedal::chooseOneFile(roarChooser, "A sample to feed the loop (the first six seconds are kept)",
                                      juce::File::getSpecialLocation(juce::File::userMusicDirectory),
                                      "*.wav;*.aiff;*.aif;*.flac;*.mp3;*.ogg", std::move(answer));
    };
    reportRoarProblem = [this](const juce::String& message)
    { tolvane::pedal::showNotice(*this, "Sample not loaded", message); };

    finishConstruction();
}

PlenwickAudioProcessorEditor::~PlenwickAudioProcessorEditor()
{
    loadButton.setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

std::array<tolvane::widgets::TypeableSlider*, 4> PlenwickAudioProcessorEditor::knobs()
{
    return {&adulationKnob, &heckleKnob, &encoreKnob, &feedbackKnob};
}

std::array<const tolvane::widgets::TypeableSlider*, 4> PlenwickAudioProcessorEditor::knobs() const
{
    return {&adulationKnob, &heckleKnob, &encoreKnob, &feedbackKnob};
}

void PlenwickAudioProcessorEditor::layoutControls()
{
    adulationKnob.setBounds(48, 475, 64, 64);
    heckleKnob.setBounds(158, 475, 64, 64);
    encoreKnob.setBounds(268, 475, 64, 64);
    feedbackKnob.setBounds(158, 576, 64, 64);
    loadButton.setBounds(246, 598, 72, 20);
    bypassFoot.setBounds(167, 700, 46, 46);
}

//==============================================================================
// The user sample

void PlenwickAudioProcessorEditor::refreshLoadBtn()
{
    const auto caption = loadCaption(pedal.roarName());
    if (loadButton.getButtonText() != caption)
        loadButton.setButtonText(caption);
}

void PlenwickAudioProcessorEditor::showSampleMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, "Load a sample...");
    menu.addItem(2, "Use the example (rain)");
    menu.addSeparator();
    menu.addItem(3, "Clear", pedal.hasRoarSample());
    menu.setLookAndFeel(&faceLook);
    juce::Component::SafePointer<PlenwickAudioProcessorEditor> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&loadButton),
                       [self](int id)
                       {
                           if (self != nullptr)
                               self->sampleMenuChosen(id);
                       });
}

void PlenwickAudioProcessorEditor::sampleMenuChosen(int id)
{
    switch (id)
    {
    case 1:
        openRoarChooser();
        return;
    case 2:
        useExample();
        break;
    case 3:
        pedal.clearRoarSample();
        break;
    default:
        return;
    }
    refreshLoadBtn();
    repaint();
}

void PlenwickAudioProcessorEditor::useExample()
{
    int size = 0;
    const char* data = plenwick::BinaryData::getNamedResource("example_ogg", size);
    if (data == nullptr || size < 1)
        return;
    const auto decoded = decodeExample(data, static_cast<std::size_t>(size));
    if (decoded.problem.isNotEmpty())
        return;
    pedal.adoptRoarBuffer(decoded.samples.data(), static_cast<int>(decoded.samples.size()), decoded.rate,
                          "the example (rain)");
}

void PlenwickAudioProcessorEditor::openRoarChooser()
{
    if (chooseRoarFile == nullptr)
        return;
    chooseRoarFile(tolvane::pedal::whileFaceExists(*this, &PlenwickAudioProcessorEditor::roarChosen));
}

void PlenwickAudioProcessorEditor::roarChosen(const juce::File& file)
{
    // Cancelled, or nothing there: nothing to say.
    if (file.getFullPathName().isEmpty() || !file.exists())
        return;
    const auto decoded = readRoarFile(file);
    if (decoded.problem.isNotEmpty())
    {
        if (reportRoarProblem != nullptr)
            reportRoarProblem(file.getFileName() + " could not be used as a sample: " + decoded.problem);
        return;
    }
    pedal.adoptRoarBuffer(decoded.samples.data(), static_cast<int>(decoded.samples.size()), decoded.rate,
                          file.getFileNameWithoutExtension());
    refreshLoadBtn();
    repaint();
}

//==============================================================================
// The tick

float PlenwickAudioProcessorEditor::lampDrive() const
{
    if (lampTestTicks > 0)
        return 1.0f;
    return bypassed() ? 0.0f : crowdMeter;
}

int PlenwickAudioProcessorEditor::currentStatus() const
{
    if (bypassed())
        return -1;
    if (booMeter > 0.15f)
        return 0;
    if (crowdMeter > 0.75f)
        return 1;
    if (crowdMeter > 0.3f)
        return 2;
    const float encore = pedal.readings().encoreEnergy.load(std::memory_order_relaxed);
    if (std::min(4.0f * std::sqrt(std::max(encore, 0.0f)), 1.0f) > 0.1f)
        return 3;
    return -1;
}

void PlenwickAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    const auto& crowd = pedal.readings();
    tolvane::dsp::glide(crowdMeter, std::min(crowd.crowdLevel.load(std::memory_order_relaxed) * 1.6f, 1.0f), 0.15f);
    tolvane::dsp::glide(booMeter, std::min(crowd.booLevel.load(std::memory_order_relaxed) * 3.0f, 1.0f), 0.2f);
    refreshLoadBtn();

    const float fame = crowd.fame.load(std::memory_order_relaxed);
    const bool on = !bypassed();
    const float target = on && (crowdMeter > 0.02f || fame > 0.004f) ? 1.0f : 0.0f;
    tolvane::dsp::followEnvelope(spin, target, 0.055f, 0.018f);
    spinPhase += static_cast<double>(spin) * 0.1164;
    if (spinPhase > kTwoPi)
        spinPhase -= kTwoPi;

    if (on && !lastOn)
        lampTestTicks = 12;
    lastOn = on;
    if (lampTestTicks > 0)
        --lampTestTicks;

    bool knobMoved = false;
    const auto all = knobs();
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        const double v = all[i]->getValue();
        if (v != lastKnobValues[i])
        {
            lastKnobValues[i] = v;
            knobMoved = true;
        }
    }

    bool lampsMoved = false;
    const float drive = lampDrive();
    for (std::size_t k = 0; k < meterSegments.size(); ++k)
    {
        float v = std::clamp((drive - kLampStarts[k]) * 4.0f, 0.0f, 1.0f);
        if (booMeter > 0.05f)
            v *= std::max(1.0f - booMeter, 0.15f);
        if (v != meterSegments[k])
        {
            meterSegments[k] = v;
            lampsMoved = true;
        }
    }

    const int previousStatus = statusIndex;
    const float previousFame = lastFame;
    const int previousLamp = lastLampAlpha;
    statusIndex = currentStatus();
    lastFame = fame;
    const float a = crowdMeter * 0.45f + 0.35f;
    lastLampAlpha = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : juce::roundToInt(a * 255.0f));

    if (knobMoved)
    {
        plan.whole = true;
        return;
    }
    if (lampsMoved)
        plan.areas.push_back(kLampsArea);
    if (statusIndex != previousStatus)
        plan.areas.push_back(kStatusArea);
    if (!(fame == previousFame && spin <= 0.0008f))
        plan.areas.push_back(kRecordArea);
    if (on && lastLampAlpha != previousLamp)
        plan.areas.push_back(kPowerLampArea);
}

//==============================================================================
// Drawing

tolvane::materials::Face PlenwickAudioProcessorEditor::makeFace(const juce::ColourGradient& body) const
{
    tolvane::materials::Face face;
    face.bounds = {0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight};
    face.radius = 26.0f;
    face.body = body;
    face.scaleInk = col::label;
    for (const auto* knob : knobs())
        face.knobs.push_back(knobWell(*knob));
    tolvane::materials::addFoot(face, *this, bypassFoot);
    // The face paints its own enclosure; the chrome adds screws, grain and the vignette.
    face.gloss = true;
    face.paintBody = false;
    face.screws = face.grain = face.vignette = face.bevel = true;
    return face;
}

tolvane::materials::Face PlenwickAudioProcessorEditor::enclosure() const
{
    return makeFace({});
}

void PlenwickAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    juce::Path shape;
    shape.addRoundedRectangle(0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight, 26.0f);
    juce::ColourGradient body(col::body1, 0.0f, 0.0f, col::body3, tolvane::materials::kBodyWidth,
                              tolvane::materials::kBodyHeight, false);
    body.addColour(0.55, col::body2);
    g.setGradientFill(body);
    g.fillPath(shape);
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(shape);
        juce::ColourGradient sheen(juce::Colours::white.withAlpha(0.0f), 0.0f, 0.0f,
                                   juce::Colours::white.withAlpha(0.0f), tolvane::materials::kBodyWidth,
                                   tolvane::materials::kTallBodyHeight, false);
        sheen.addColour(0.32, juce::Colour(0x33fff7dd));
        sheen.addColour(0.40, juce::Colour(0x0dffffff));
        g.setGradientFill(sheen);
        g.fillRect(0.0f, 0.0f, tolvane::materials::kBodyWidth, tolvane::materials::kTallBodyHeight);
        g.setColour(juce::Colour(0x08000000));
        for (int x = -750; x <= 357; x += 3)
            g.drawLine(static_cast<float>(x), 750.0f, static_cast<float>(x + 750), 0.0f, 1.0f);
    }
    tolvane::materials::drawPedalChrome(g, makeFace(body), g.getInternalContext().getPhysicalPixelScaleFactor());

    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::lite3, 106.0f);

    drawSpaced(g, "YOU GOT THIS", sans(8.5f), col::goldMid, 180.0f, 92.0f, 1.8f);
    drawSpaced(g, "ADULATION", sans(9.0f), col::label, 70.0f, 490.0f, 1.6f);
    drawSpaced(g, "HECKLE", sans(9.0f), col::label, 180.0f, 490.0f, 1.6f);
    drawSpaced(g, "ENCORE", sans(9.0f), col::label, 290.0f, 490.0f, 1.6f);
    drawSpaced(g, "FEEDBACK", sans(9.0f), col::label, 180.0f, 591.0f, 1.6f);
    drawSpaced(g, "BYPASS", sans(9.0f), col::goldMid, 180.0f, 702.0f, 2.0f);

    tolvane::light::drawHouseMark(g, {138.0f, 716.0f, 15.0f, 15.0f});
    drawSpaced(g, "TOLVANE", tolvane::fonts::serif(10.0f), col::label, 189.0f, 728.0f, 3.2f);
}

void PlenwickAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    const bool on = !bypassed();
    const float B = booMeter;
    const float G = lampDrive();

    // The lamp rail and its struts.
    g.setColour(juce::Colour(0xff4a3c18));
    g.drawLine(52.0f, 128.0f, 308.0f, 128.0f, 3.0f);
    g.drawLine(60.0f, 128.0f, 78.0f, 112.0f, 2.0f);
    g.drawLine(300.0f, 128.0f, 282.0f, 112.0f, 2.0f);

    for (int i = 0; i < 8; ++i)
    {
        const float x = 66.0f + 33.0f * static_cast<float>(i);
        float v = std::clamp((G - kLampStarts[static_cast<size_t>(i)]) * 4.0f, 0.0f, 1.0f);
        if (B > 0.05f)
            v *= std::max(1.0f - B, 0.15f);
        g.setColour(juce::Colour(0xff2c2410));
        g.fillRoundedRectangle(x - 8.0f, 129.0f, 16.0f, 14.0f, 3.0f);
        if (v > 0.02f)
        {
            juce::Path beam;
            beam.addTriangle(x, 138.0f, x - 16.0f, 190.0f, x + 16.0f, 190.0f);
            g.setColour(alpha(col::lite1, 0.1f * v));
            g.fillPath(beam);
        }
        g.setColour(juce::Colour(0xff1a1508).interpolatedWith(col::lite1, v));
        g.fillEllipse(x - 5.5f, 131.5f, 11.0f, 11.0f);
    }

    drawRecord(g, 180.0f, 315.0f);

    if (on)
    {
        const auto text = statusText(currentStatus());
        if (text.isNotEmpty())
        {
            g.setFont(sans(8.0f, juce::Font::italic));
            g.setColour(col::faint);
            g.drawText(text, juce::Rectangle<float>(60.0f, 208.0f, 240.0f, 12.0f), juce::Justification::centred, true);
        }
    }

    // Readouts under the knobs.
    g.setFont(sans(9.0f));
    g.setColour(col::goldMid);
    const auto readout = [&](const tolvane::widgets::TypeableSlider& knob, juce::Rectangle<float> box, bool heckle)
    {
        const auto v = static_cast<float>(knob.getValue());
        g.drawText(heckle ? heckleText(v) : juce::String(juce::roundToInt(100.0f * v)), box,
                   juce::Justification::centred, true);
    };
    readout(adulationKnob, {30.0f, 493.0f, 80.0f, 11.0f}, false);
    readout(heckleKnob, {140.0f, 493.0f, 80.0f, 11.0f}, true);
    readout(encoreKnob, {250.0f, 493.0f, 80.0f, 11.0f}, false);
    readout(feedbackKnob, {140.0f, 594.0f, 80.0f, 11.0f}, false);

    // The power lamp over the foot switch.
    tolvane::pedal::FaceChrome::paintFootLamp(g, juce::Colour(0xff6e5a26), col::ledwhite,
                                              on ? std::optional<float>(0.45f * crowdMeter + 0.35f) : std::nullopt);
}

void PlenwickAudioProcessorEditor::drawRecord(juce::Graphics& g, float cx, float cy) const
{
    const float f = pedal.readings().fame.load(std::memory_order_relaxed);
    const auto theta = static_cast<float>(spinPhase);
    const auto [c1, c2] = recordColours(f);

    const auto one = [&](float dx, float dy, float rotation, float a)
    {
        const float x = cx + dx, y = cy + dy;
        const auto circle = [x, y](float r) { return juce::Rectangle<float>(x - r, y - r, 2.0f * r, 2.0f * r); };
        g.setColour(juce::Colour(0xff100d08).withAlpha(0.55f * a));
        g.fillEllipse(x - 47.5f, y - 46.5f, 95.0f, 95.0f);

        // The disc keeps c1's own alpha, so the record sliding out behind is solid vinyl; only its shadow, sheen,
        // grooves and label fade in with it.
        juce::ColourGradient disc(c1.brighter(0.42f), x - 20.7f, y - 25.3f, c1.darker(0.45f), x + 34.5f, y + 39.1f,
                                  false);
        disc.addColour(0.5, c1);
        g.setGradientFill(disc);
        g.fillEllipse(circle(46.0f));

        juce::Path sheen;
        sheen.addCentredArc(x, y, 30.36f, 30.36f, 0.0f, rotation - 0.36f, rotation + 0.36f, true);
        sheen.addCentredArc(x, y, 30.36f, 30.36f, 0.0f, rotation + juce::MathConstants<float>::pi - 0.36f,
                            rotation + juce::MathConstants<float>::pi + 0.36f, true);
        g.setColour(c2.withAlpha(0.5f * a));
        g.strokePath(sheen, juce::PathStrokeType(9.66f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.setColour(c2.withAlpha(0.75f * a));
        g.strokePath(sheen, juce::PathStrokeType(3.45f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        for (int i = 0; i <= 8; ++i)
        {
            const float r = (0.42f + 0.062f * static_cast<float>(i)) * 46.0f;
            g.setColour(juce::Colours::white.withAlpha(0.1f * a));
            g.drawEllipse(circle(r).translated(0.0f, 0.8f), 0.8f);
            g.setColour(juce::Colours::black.withAlpha(0.3f * a));
            g.drawEllipse(circle(r), 0.8f);
        }
        g.setColour(juce::Colours::black.withAlpha(0.16f * a));
        g.drawEllipse(circle(45.31f), 1.2f);

        g.setColour(col::body3.withAlpha(a));
        g.fillEllipse(circle(15.64f));
        g.setColour(col::lite3.withAlpha(0.8f * a));
        g.drawEllipse(circle(15.64f), 1.0f);

        g.setColour(c2.withAlpha(0.85f * a));
        const float mx = x + 18.17f * std::cos(rotation), my = y + 18.17f * std::sin(rotation);
        g.fillEllipse(mx - 1.7f, my - 1.7f, 3.4f, 3.4f);
        g.setColour(juce::Colour(0xff241c0c).withAlpha(a));
        g.fillEllipse(circle(2.6f));
    };

    const float d = std::clamp((f - 0.6f) / 0.4f, 0.0f, 1.0f);
    if (d > 0.002f)
        one(36.0f * d, -7.0f * d, theta + 0.9f, d);
    one(0.0f, 0.0f, theta, 1.0f);

    tolvane::light::drawSpaced(g, awardName(f), sans(8.0f), col::faint, cx, cy + 46.0f + 15.0f, 1.6f);
}

} // namespace plenwick_ui
