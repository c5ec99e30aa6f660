#include "plugins/pondrel/PluginEditor.h"

#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"
#include "framework/materials/Enclosure.h"
#include "pedal/face/FaceChrome.h"
#include "pedal/face/FaceRecipes.h"
#include "pedal/state/PedalParams.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pondrel
{
namespace
{
constexpr float kSliderTop = 332.0f;
constexpr int kMeterTop = 106;
/** The band display in face coordinates (pedal coordinates moved by (10, 60)), with room for the status line. */
const juce::Rectangle<int> kDisplayArea{46, 166, 289, 113};

juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

juce::Font plain(float height)
{
    return juce::Font(height, juce::Font::plain);
}

juce::Font bold(float height)
{
    return juce::Font(height, juce::Font::bold);
}

/** The display's x for a frequency: 40 Hz at 36, 16 kHz at 324. */
float xOf(double hz)
{
    return static_cast<float>(36.0 + 288.0 * std::log(hz / 40.0) / 5.991464547107982);
}

/** The height of a meter bar for a level in dB. */
float meterHeight(float db)
{
    return 94.0f * std::clamp((db + 54.0f) / 48.0f, 0.0f, 1.0f);
}

/** The display's y for a gain in dB. */
float yOfGain(double g)
{
    return g < -15.0 ? 212.0f : static_cast<float>(162.0 + 50.0 * std::min(g, 15.0) / -15.0);
}

juce::String readout(float v)
{
    if (std::abs(v) < 0.05f)
        return "0";
    return (v > 0.0f ? "+" : "") + juce::String(v, 1);
}

juce::String percent(float progress)
{
    return juce::String(static_cast<int>(std::nearbyint(static_cast<double>(progress) * 100.0)));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Texts

juce::String learnChipText(int stage, float progress, bool hasRef, bool matchedRecently)
{
    if (stage == 1 || stage == 2)
        return "GUITAR " + juce::String(stage) + "  " + percent(std::clamp(progress, 0.0f, 1.0f)) + "%";
    if (matchedRecently)
        return "MATCHED";
    return hasRef ? "LEARN GUITAR 2" : "LEARN GUITAR 1";
}

juce::String learnStatusText(int stage, float progress, int status, juce::int64 sinceMs)
{
    if (stage == 2)
        return "PLAY GUITAR 2  " + percent(progress) + "%";
    if (stage == 1)
        return "PLAY GUITAR 1, THE ONE TO SOUND LIKE  " + percent(progress) + "%";
    if (sinceMs <= 2999 && status == 1)
        return "GUITAR 1 LEARNED. SWITCH GUITARS, PRESS LEARN AGAIN";
    if (sinceMs <= 2999 && status == 2)
        return "GUITAR 2 MATCHED TO GUITAR 1. SLIDERS SET";
    return {};
}

// ---------------------------------------------------------------------------------------------------------------
// DbSlider

DbSlider::DbSlider() : juce::Slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox)
{
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setDoubleClickReturnValue(false, 0.0);
    setWantsKeyboardFocus(false);
}

DbSlider::~DbSlider()
{
    typedEditor.reset();
}

double DbSlider::parseTyped(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (!trimmed.containsAnyOf("0123456789"))
        return 0.0;
    const double v = trimmed.getDoubleValue();
    return std::isfinite(v) ? std::clamp(v, -12.0, 12.0) : 0.0;
}

double DbSlider::snapped(double value) noexcept
{
    return std::abs(value) < 0.3 ? 0.0 : value;
}

void DbSlider::mouseDrag(const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag(e);
    if (!isEnabled())
        return;
    const double v = getValue();
    if (snapped(v) != v)
        setValue(0.0, juce::sendNotificationSync);
}

void DbSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    openTypedEntry();
}

void DbSlider::openTypedEntry()
{
    typedEditor = std::make_unique<juce::TextEditor>("typed");
    auto& editor = *typedEditor;
    editor.setInputRestrictions(8, "0123456789.-+");
    editor.setJustification(juce::Justification::centred);
    editor.setFont(plain(11.0f));
    editor.setColour(juce::TextEditor::backgroundColourId, col::ink);
    editor.setColour(juce::TextEditor::textColourId, juce::Colours::white);
    editor.setColour(juce::TextEditor::outlineColourId, col::red);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, col::red);
    editor.setText(juce::String(getValue(), 1), false);
    editor.selectAll();
    editor.setBounds((getWidth() - 40) / 2, (getHeight() - 18) / 2, 40, 18);
    addAndMakeVisible(editor);
    juce::Component::SafePointer<DbSlider> self(this);
    editor.onReturnKey = [self]
    {
        if (self != nullptr)
            self->closeTypedEntry(true);
    };
    editor.onFocusLost = [self]
    {
        if (self != nullptr)
            self->closeTypedEntry(true);
    };
    editor.onEscapeKey = [self]
    {
        if (self != nullptr)
            self->closeTypedEntry(false);
    };
    if (editor.isShowing())
        editor.grabKeyboardFocus();
}

void DbSlider::closeTypedEntry(bool apply)
{
    if (typedEditor == nullptr)
        return;
    const auto text = typedEditor->getText();
    // The field goes after this call returns: its own callback is still running.
    juce::MessageManager::callAsync([editor = std::shared_ptr<juce::TextEditor>(typedEditor.release())] {});
    if (!apply)
        return;
    setValue(parseTyped(text), juce::sendNotificationSync);
    if (onTypedCommit)
        onTypedCommit();
}

// ---------------------------------------------------------------------------------------------------------------
// Looks

void LookAndFeel::drawLinearSlider(juce::Graphics& g,
                                   int x,
                                   int y,
                                   int width,
                                   int height,
                                   float sliderPos,
                                   float,
                                   float,
                                   juce::Slider::SliderStyle,
                                   juce::Slider&)
{
    // JUCE hands over the thumb's travel (the slider inset by the thumb radius at each end): the track, its
    // ticks and the printed scale beside the sliders all span exactly that travel, so +12 and -12 line up.
    const float cx = static_cast<float>(x) + static_cast<float>(width) * 0.5f;
    const float top = static_cast<float>(y);
    const float bottom = static_cast<float>(y + height);
    const float len = bottom - top;
    const float mid = (top + bottom) * 0.5f;
    const float half = mid - top;

    g.setColour(juce::Colour(0x33000000));
    g.fillRoundedRectangle(juce::Rectangle<float>(cx - 3.6f, top + 0.4f, 7.2f, std::max(len + 1.2f, 0.0f)), 3.0f);
    g.setColour(col::slot);
    g.fillRoundedRectangle(juce::Rectangle<float>(cx - 3.0f, top, 6.0f, len), 3.0f);
    g.setColour(juce::Colour(0x55ffffff));
    g.drawLine(cx - 1.5f, top + 3.0f, cx - 1.5f, bottom - 3.0f, 0.6f);

    g.setColour(col::ink);
    g.fillRect(juce::Rectangle<float>(cx - 9.0f, mid - 0.6f, 18.0f, 1.2f));
    g.setColour(col::faint);
    for (const float t : {mid + half, mid + half / 2.0f, mid - half / 2.0f, mid - half})
        g.fillRect(juce::Rectangle<float>(cx - 7.0f, t - 0.4f, 14.0f, 0.8f));

    const float tx = cx - 12.0f;
    const float ty = sliderPos - 6.5f;
    const juce::Rectangle<float> thumb(tx, ty, 24.0f, 13.0f);
    g.setColour(juce::Colour(0x55000000));
    g.fillRoundedRectangle(thumb.translated(0.0f, 1.5f), 3.0f);
    g.setGradientFill(juce::ColourGradient(col::red.brighter(0.25f), tx, ty, col::red.darker(0.35f), tx, ty + 13.0f,
                                           false));
    g.fillRoundedRectangle(thumb, 3.0f);
    g.setColour(juce::Colour(0x30000000));
    g.drawRoundedRectangle(thumb, 3.0f, 0.8f);
    g.setColour(juce::Colour(0xfffff4f0));
    g.fillRect(juce::Rectangle<float>(cx - 9.0f, sliderPos - 0.75f, 18.0f, 1.5f));
}

int LookAndFeel::getSliderThumbRadius(juce::Slider&)
{
    return static_cast<int>(kThumbRadius);
}

// ---------------------------------------------------------------------------------------------------------------
// The face

tolvane::pedal::FacePolicy PondrelAudioProcessorEditor::policy()
{
    tolvane::pedal::FacePolicy p;
    p.width = TOLVANE_FACE_WIDTH;
    p.height = TOLVANE_FACE_HEIGHT;
    p.barArea = tolvane::pedal::FaceChrome::kPresetPlate;
    return p;
}

tolvane::pedal::PedalBrand PondrelAudioProcessorEditor::brand()
{
    tolvane::pedal::PedalBrand b;
    b.lettering = "PONDREL";
    b.accent = col::red;
    b.ink = col::ink;
    b.label = col::ink;
    b.updatePalette = {col::red, col::redDeep, col::ink};
    b.lamp = tolvane::widgets::PowerDotStyle::grey(
        {{0.0f, tolvane::materials::brighten(col::red, 0.3f)}, {1.0f, col::redDeep}}, alpha(col::red, 0x59));
    b.letteringSpacing = 7.0f;
    b.veil = alpha(juce::Colours::black, 0x2e); // a light pedal needs only a thin shade
    return b;
}

PondrelAudioProcessorEditor::PondrelAudioProcessorEditor(PondrelAudioProcessor& processor)
    : PedalFace(processor, policy(), brand()), pedal(processor)
{
    for (std::size_t i = 0; i < sliders.size(); ++i)
    {
        DbSlider& s = sliders[i];
        s.setLookAndFeel(&look);
        addAndMakeVisible(s);
        const juce::String id =
            i < kBandIDs.size() ? tolvane::pedal::text(kBandIDs[i]) : tolvane::pedal::text(kLevelID);
        sliderAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, id, s);
        s.onDragStart = [this]
        {
            bar.markManual();
            repaint();
        };
        s.onTypedCommit = [this]
        {
            bar.markManual();
            repaint();
        };
        s.onValueChange = [this] { repaint(); };
    }

    matchChip.setButtonText("MATCH");
    matchChip.setClickingTogglesState(true);
    addAndMakeVisible(matchChip);
    matchAttachment = bindButton(Param::match, matchChip);

    abChip =
        tolvane::widgets::SegChip::addTo(*this, tree, tolvane::pedal::idText(Param::ab), {"CHANNEL A", "CHANNEL B"},
                                         {tolvane::materials::lightCoatChips(col::ink, col::red)});

    addAndMakeVisible(learnChip);
    learnChip.style.palette = tolvane::materials::lightCoatChips(col::ink, col::red);
    learnChip.style.accent = col::red;
    learnChip.onClick = [this] { learnClicked(); };
    learnChip.onLongPress = [this] { learnLongPress(); };
    learnChip.onContextMenu = [this] { showLearnMenu(); };

    bypassFoot.reservePopupClick = true;
    bypassFoot.onContextMenu = [this] { showMidiMenu(0, bypassFoot); };
    abFoot.reservePopupClick = true;
    abFoot.onContextMenu = [this] { showMidiMenu(1, abFoot); };
    abFoot.isOn = [this] { return paramValue(Param::ab) > 0.5f; };
    abFoot.setOn = [this](bool on)
    {
        setSwitchParameter(Param::ab, on);
        repaint();
    };
    addAndMakeVisible(abFoot);

    // Presets go into the active slot through the processor, which also names the slot.
    bar.setApplyFactory([this](int row) { pedal.setCurrentProgram(row); });
    bar.setManualForwardPosition(-1); // ">" from "- Manual -" starts at "Flat"
    // A user preset is written into the parameters (and so into the active slot) and names that slot.
    bar.setApplyUser(
        [this, write = tolvane::pedal::parameterCallbacks(tree, presets.config(), pedal.programTable()).applyUser](
            const tolvane::pedal::UserPreset& preset)
        {
            write(preset);
            pedal.pair.names[static_cast<std::size_t>(pedal.activeSlot())] = preset.name;
        });
    // The box names what the active slot holds: its name and its sound must both agree; a saved preset names
    // the slot it was saved from.
    bar.setMatcher([this] { return presetIdFor(pedal.slotName(pedal.activeSlot()), pedal.currentCurve(), presets.presets()); });
    bar.setAfterSave([this](const juce::String& name)
                     { pedal.pair.names[static_cast<std::size_t>(pedal.activeSlot())] = name; });
    bar.extras = [this]
    {
        const int active = pedal.activeSlot();
        return std::vector<tolvane::pedal::PresetMenuExtra>{
            {active == 0 ? "Copy A to B" : "Copy B to A",
             [self = juce::Component::SafePointer<PondrelAudioProcessorEditor>(this), active]
             {
                 if (self != nullptr)
                     self->pedal.copySlot(active, active == 0 ? 1 : 0);
             },
             false, true}};
    };

    // The bar sits on black above a light pedal: its texts are light, not the pedal's ink.
    presetBox.setColour(juce::ComboBox::textColourId, col::body1);
    for (auto* b : {&prevButton, &nextButton})
        b->setColour(juce::TextButton::textColourOffId, col::body2);
    presetBarLook.palette = tolvane::pedal::derivePresetBarPalette(presetBox, prevButton, col::red);

    refreshLearnChip();
    finishConstruction();
}

PondrelAudioProcessorEditor::~PondrelAudioProcessorEditor()
{
    for (auto& s : sliders)
        s.setLookAndFeel(nullptr);
}

void PondrelAudioProcessorEditor::copyActiveSlot()
{
    const int active = pedal.activeSlot();
    pedal.copySlot(active, active == 0 ? 1 : 0);
}

int presetIdFor(const juce::String& slotName, const Curve& current, const std::vector<tolvane::pedal::UserPreset>& users)
{
    using Bar = tolvane::pedal::PresetBar;
    const auto near = [](double a, double b) { return std::fabs(a - b) <= 0.049; };
    const auto sameShape = [&](const auto& bandAt, double level)
    {
        for (std::size_t b = 0; b < kBands; ++b)
            if (!near(bandAt(b), current.bands[b]))
                return false;
        return near(level, current.level);
    };
    if (current.match)
        for (std::size_t row = 0; row < kFactoryPresets.rows.size(); ++row)
        {
            const Curve factory = factoryCurve(static_cast<int>(row));
            if (slotName == tolvane::pedal::text(kFactoryPresets.rows[row].name) &&
                sameShape([&](std::size_t b) { return factory.bands[b]; }, factory.level))
                return static_cast<int>(row) + 1;
        }
    for (std::size_t i = 0; i < users.size(); ++i)
    {
        const auto& v = users[i].values;
        if (users[i].name != slotName || v.size() < kBands + 2)
            continue;
        if (sameShape([&](std::size_t b) { return v[b]; }, v[kBands]) && (v[kBands + 1] > 0.5) == current.match)
            return Bar::userIdFor(Bar::kUserBase, static_cast<int>(i));
    }
    return Bar::kManualId;
}

// ---------------------------------------------------------------------------------------------------------------
// Learning and MIDI menus

void PondrelAudioProcessorEditor::learnClicked()
{
    if (pedal.learnStage.load() != 0)
        pedal.cancelCapture();
    else
        pedal.startCapture(pedal.hasRef.load() ? 2 : 1);
    refreshLearnChip();
    repaint();
}

void PondrelAudioProcessorEditor::learnLongPress()
{
    pedal.forgetReference();
    pedal.startCapture(1);
    refreshLearnChip();
    repaint();
}

juce::PopupMenu PondrelAudioProcessorEditor::learnMenu() const
{
    const int stage = pedal.learnStage.load();
    juce::PopupMenu menu;
    menu.addItem(1, "Capture a new reference guitar", stage == 0);
    menu.addItem(2, "Forget the reference", stage == 0 && pedal.hasRef.load());
    menu.addItem(3, "Cancel this capture", stage != 0);
    return menu;
}

void PondrelAudioProcessorEditor::learnMenuChosen(int result, int stageWhenOpened)
{
    if (result == 1 && stageWhenOpened == 0)
        pedal.startCapture(1);
    else if (result == 2 && stageWhenOpened == 0)
        pedal.forgetReference();
    else if (result == 3)
        pedal.cancelCapture();
    refreshLearnChip();
    repaint();
}

void PondrelAudioProcessorEditor::showLearnMenu()
{
    const int stage = pedal.learnStage.load();
    juce::Component::SafePointer<PondrelAudioProcessorEditor> self(this);
    learnMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&learnChip).withParentComponent(this),
                              [self, stage](int result)
                              {
                                  if (self != nullptr && result != 0)
                                      self->learnMenuChosen(result, stage);
                              });
}

juce::PopupMenu PondrelAudioProcessorEditor::midiMenu(int index) const
{
    const bool learning = pedal.switches.learnTarget.load() == index + 1;
    const auto description = pedal.mapDescription(index);
    juce::PopupMenu menu;
    menu.addItem(1, learning ? "Cancel learning" : "Learn MIDI (then press the footboard switch)");
    menu.addItem(2, description.isNotEmpty() ? "Clear MIDI (" + description + ")" : juce::String("Clear MIDI"),
                 description.isNotEmpty());
    return menu;
}

void PondrelAudioProcessorEditor::midiMenuChosen(int index, int result, bool learningWhenOpened)
{
    if (result == 1)
        pedal.armMidiLearn(index, learningWhenOpened);
    else if (result == 2)
        pedal.clearMidiMap(index);
    repaint();
}

void PondrelAudioProcessorEditor::showMidiMenu(int index, juce::Component& target)
{
    const bool learning = pedal.switches.learnTarget.load() == index + 1;
    juce::Component::SafePointer<PondrelAudioProcessorEditor> self(this);
    midiMenu(index).showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target).withParentComponent(this),
                                  [self, index, learning](int result)
                                  {
                                      if (self != nullptr && result != 0)
                                          self->midiMenuChosen(index, result, learning);
                                  });
}

void PondrelAudioProcessorEditor::refreshLearnChip()
{
    const int stage = pedal.learnStage.load();
    const bool matched =
        pedal.learnStatus.load() == 2 && juce::Time::currentTimeMillis() - pedal.learnStatusTime.load() <= 2999;
    const float progress = pedal.readings().captureProgress.load();
    learnChip.setText(learnChipText(stage, progress, pedal.hasRef.load(), matched));
    learnChip.setLit(pedal.hasRef.load() || matched);
    learnChip.setProgress(stage != 0 ? progress : -1.0f);
}

// ---------------------------------------------------------------------------------------------------------------
// Layout and the tick

void PondrelAudioProcessorEditor::layoutControls()
{
    for (std::size_t i = 0; i < sliders.size(); ++i)
        sliders[i].setBounds(58 + 36 * static_cast<int>(i), static_cast<int>(kSliderTop), 28, 214);
    if (abChip != nullptr)
        abChip->setBounds(36, 304, 140, 20);
    matchChip.setBounds(184, 304, 60, 20);
    learnChip.setBounds(252, 304, 92, 20);
    bypassFoot.setBounds(110, 637, 46, 46);
    abFoot.setBounds(224, 637, 46, 46);
}

void PondrelAudioProcessorEditor::tickDuties(tolvane::pedal::RepaintPlan& plan)
{
    learnChip.tick(learnChip.clock());
    refreshLearnChip();

    const int stage = pedal.learnStage.load();
    const int status = pedal.learnStatus.load();
    const int version = pedal.switches.version.load();
    const int slot = pedal.activeSlot();
    const int progressStep = static_cast<int>(pedal.readings().captureProgress.load() * 40.0f);
    const bool statusShown = juce::Time::currentTimeMillis() - pedal.learnStatusTime.load() <= 2999 && status != 0;
    const bool hasRef = pedal.hasRef.load();
    // The bands, the level and the match switch in tenths of a dB, however they were set (the host, a
    // state, a MIDI switch): the box names the slot again whenever one of them moves.
    std::array<long, kBands + 2> curve{};
    for (std::size_t i = 0; i < sliders.size(); ++i)
    {
        const juce::String id =
            i < kBandIDs.size() ? tolvane::pedal::text(kBandIDs[i]) : tolvane::pedal::text(kLevelID);
        const auto* value = tree.getRawParameterValue(id);
        curve[i] = value != nullptr ? std::lround((20.0f + value->load()) * 10.0f) : 0;
    }
    curve[static_cast<std::size_t>(kBands) + 1] = paramValue(Param::match) > 0.5f ? 1 : 0;
    if (stage != lastStage || status != lastStatus || version != lastVersion || slot != lastSlot ||
        statusShown != lastStatusShown || hasRef != lastHasRef || (stage != 0 && progressStep != lastProgressStep) ||
        curve != lastCurve)
        plan.whole = true;
    lastCurve = curve;
    if (plan.whole)
    {
        // The box follows the active slot, and the A/B row keeps its own two labels.
        bar.selectMatching();
        const std::vector<juce::String> channels{"CHANNEL A", "CHANNEL B"};
        if (abChip != nullptr && abChip->labels() != channels)
            abChip->setLabels(channels);
    }
    lastStage = stage;
    lastStatus = status;
    lastVersion = version;
    lastSlot = slot;
    lastProgressStep = progressStep;
    lastStatusShown = statusShown;
    lastHasRef = hasRef;

    // Only the meters moved: the display alone; in silence, nothing.
    bool moved = false;
    for (std::size_t i = 0; i < 7; ++i)
    {
        const float in = pedal.readings().inputLevels[i].load(std::memory_order_relaxed);
        const float out = pedal.readings().outputLevels[i].load(std::memory_order_relaxed);
        moved = moved || in != lastLevels[i] || out != lastLevels[7 + i];
        lastLevels[i] = in;
        lastLevels[7 + i] = out;
    }
    if (moved && !plan.whole)
        plan.areas.push_back(kDisplayArea);
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing

tolvane::materials::Face PondrelAudioProcessorEditor::enclosure() const
{
    tolvane::materials::Face face; // the whole body, every finish on
    face.body = tolvane::pedal::FaceRecipes::darkBody(col::body1, col::body2, col::body3);
    face.scaleInk = col::red;
    tolvane::materials::addFoot(face, *this, bypassFoot);
    tolvane::materials::addFoot(face, *this, abFoot);
    return face;
}

void PondrelAudioProcessorEditor::paintStatic(juce::Graphics& g)
{
    using tolvane::light::drawSpaced;
    tolvane::materials::drawPedalChrome(g, enclosure(), g.getInternalContext().getPhysicalPixelScaleFactor());

    tolvane::pedal::FaceRecipes::paintTitleRule(g, col::red, 90.0f);

    drawSpaced(g, "GRAPHIC EQ", plain(8.5f), col::inkSoft, 180.0f, 92.0f, 1.9f);
    drawSpaced(g, "A / B", plain(8.0f), col::ink, 96.0f, 240.0f, 1.6f);
    drawSpaced(g, "LEVEL MATCH", plain(8.0f), col::ink, 204.0f, 240.0f, 0.6f);
    drawSpaced(g, "GUITAR MATCH", plain(8.0f), col::ink, 288.0f, 240.0f, 1.6f);

    g.setColour(alpha(col::faint, 0x99));
    g.fillRect(juce::Rectangle<float>(46.0f, 378.6f, 284.0f, 0.8f));
    g.setFont(plain(7.0f));
    g.setColour(col::inkSoft);
    g.drawText("+12", juce::Rectangle<float>(18.0f, 274.0f, 24.0f, 10.0f), juce::Justification::centredRight, false);
    g.drawText("0", juce::Rectangle<float>(18.0f, 374.0f, 24.0f, 10.0f), juce::Justification::centredRight, false);
    g.drawText("-12", juce::Rectangle<float>(18.0f, 474.0f, 24.0f, 10.0f), juce::Justification::centredRight, false);

    static constexpr std::array<const char*, 8> kNames{"100", "200", "400", "800", "1.6K", "3.2K", "6.4K", "LEVEL"};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        drawSpaced(g, kNames[i], plain(8.0f), col::ink, 62.0f + 36.0f * static_cast<float>(i), 501.0f, 1.2f);
    drawSpaced(g, "BYPASS", plain(9.0f), col::ink, 123.0f, 642.0f, 2.0f);
    drawSpaced(g, "A / B", plain(9.0f), col::ink, 237.0f, 642.0f, 2.0f);

    const auto mark = tolvane::fonts::serif(10.0f);
    const float top = 662.0f - 0.69f * mark.getHeight() - 3.0f - 17.0f;
    tolvane::light::drawHouseMark(g, {171.5f, top, 17.0f, 17.0f});
    drawSpaced(g, "TOLVANE", mark, col::ink, 180.0f, 662.0f, 3.2f);
}

void PondrelAudioProcessorEditor::paintLive(juce::Graphics& g)
{
    paintDisplay(g);

    g.setFont(plain(9.0f));
    g.setColour(col::inkSoft);
    for (std::size_t i = 0; i < sliders.size(); ++i)
        g.drawText(readout(static_cast<float>(sliders[i].getValue())),
                   juce::Rectangle<float>(44.0f + 36.0f * static_cast<float>(i), 505.0f, 36.0f, 11.0f),
                   juce::Justification::centred, false);

    g.setFont(plain(7.0f));
    const int target = pedal.switches.learnTarget.load();
    for (int index = 0; index < 2; ++index)
    {
        const juce::Rectangle<float> box(index == 0 ? 83.0f : 197.0f, 543.0f, 80.0f, 10.0f);
        if (target == index + 1)
        {
            g.setColour(col::red);
            g.drawText("LEARNING...", box, juce::Justification::centred, false);
            continue;
        }
        const auto description = pedal.mapDescription(index);
        if (description.isNotEmpty())
        {
            g.setColour(col::inkSoft);
            g.drawText("MIDI " + description, box, juce::Justification::centred, false);
        }
    }

    tolvane::pedal::FaceChrome::FootLamp::drawRimmed(g, {123.0f, 564.0f}, !(paramValue(Param::bypass) > 0.5f),
                                                     col::ledOn, col::ledOff);
    tolvane::pedal::FaceChrome::FootLamp::drawRimmed(g, {237.0f, 564.0f}, paramValue(Param::ab) > 0.5f, col::ledOn,
                                                     col::ledOff);
}

void PondrelAudioProcessorEditor::paintDisplay(juce::Graphics& g)
{
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    if (designRate != pedal.engineRate())
    {
        designRate = pedal.engineRate();
        design.prepare(designRate);
    }

    const juce::Rectangle<float> window(36.0f, static_cast<float>(kMeterTop), 288.0f, 112.0f);
    g.setColour(juce::Colour(0xfffdfdfb));
    g.fillRoundedRectangle(window, 4.0f);

    std::array<float, kBands> centres{};
    for (std::size_t i = 0; i < centres.size(); ++i)
        centres[i] = xOf(kCentres[i]);

    // Meters: the input in grey left of the centre, the output in red right of it.
    for (std::size_t i = 0; i < centres.size(); ++i)
        for (int side = 0; side < 2; ++side)
        {
            const auto& levels = side == 0 ? pedal.readings().inputLevels : pedal.readings().outputLevels;
            const float h = meterHeight(levels[i].load(std::memory_order_relaxed));
            if (h < 1.0f)
                continue;
            g.setColour(side == 0 ? alpha(col::ghost, 0x99) : alpha(col::red, 0x9e));
            const float left = side == 0 ? centres[i] - 7.0f : centres[i] + 1.0f;
            for (float y = 206.0f; y > 206.0f - h; y -= 4.0f)
                g.fillRect(juce::Rectangle<float>(left, y - 3.0f, 6.0f, 3.0f));
        }

    // Where the learned guitar's balance would put each band at the present loudness.
    if (pedal.hasRef.load())
    {
        float sum = 0.0f;
        bool audible = false;
        for (const auto& level : pedal.readings().inputLevels)
        {
            sum += level.load(std::memory_order_relaxed);
            audible = audible || level.load(std::memory_order_relaxed) > -65.5f;
        }
        if (audible)
        {
            const float mean = sum / 7.0f;
            g.setColour(alpha(col::ink, 0xcc));
            for (std::size_t i = 0; i < centres.size(); ++i)
            {
                const float f = (pedal.ref[i].load() + mean + 54.0f) / 48.0f;
                const float y = f > 1.0f ? 111.2f : (f < 0.0f ? 205.2f : 206.0f - 94.0f * f - 0.8f);
                g.fillRect(juce::Rectangle<float>(centres[i] - 9.0f, y, 8.0f, 1.6f));
            }
        }
    }

    const auto status =
        learnStatusText(pedal.learnStage.load(), pedal.readings().captureProgress.load(), pedal.learnStatus.load(),
                        juce::Time::currentTimeMillis() - pedal.learnStatusTime.load());
    if (status.isNotEmpty())
    {
        g.setColour(col::red);
        g.setFont(bold(7.0f));
        g.drawText(status, juce::Rectangle<float>(56.0f, 109.0f, 215.0f, 10.0f), juce::Justification::centredLeft,
                   true);
    }

    g.setColour(alpha(col::faint, 0x73));
    for (const float y : {202.0f, 182.0f, 142.0f, 122.0f})
        g.fillRect(juce::Rectangle<float>(37.0f, y, 286.0f, 1.0f));
    for (const float x : {80.0f, 113.0f, 147.0f, 180.0f, 213.0f, 247.0f, 280.0f})
        g.fillRect(juce::Rectangle<float>(x, 107.0f, 1.0f, 110.0f));
    g.setColour(alpha(col::ink, 0x8c));
    g.fillRect(juce::Rectangle<float>(37.0f, 162.0f, 286.0f, 1.0f));

    g.setFont(plain(6.5f));
    g.setColour(col::faint);
    for (const auto& [text, hz] : {std::pair{"100", 100.0}, std::pair{"1K", 1000.0}, std::pair{"10K", 10000.0}})
        g.drawText(text, juce::Rectangle<float>(xOf(hz) - 12.0f, 209.0f, 24.0f, 8.0f), juce::Justification::centred,
                   false);
    // The +-12 dB labels sit on their grid lines: the window shows through behind each, so no line crosses it.
    for (const auto& [text, top] : {std::pair{"+12", 118.0f}, std::pair{"-12", 198.0f}})
    {
        const juce::Rectangle<float> box(38.0f, top, 16.0f, 8.0f);
        g.setColour(juce::Colour(0xfffdfdfb));
        const float textWidth = std::min(box.getWidth(), g.getCurrentFont().getStringWidthFloat(text));
        g.fillRect(juce::Rectangle<float>(37.0f, top, textWidth + 3.0f, 8.0f)); // from the lines' start
        g.setColour(col::faint);
        g.drawText(text, box, juce::Justification::centredLeft, false);
    }

    // The response the engine realises for the active slot, level and level match included.
    const int s = pedal.activeSlot();
    const Curve curve = pedal.pair.slots[static_cast<std::size_t>(s)].load();
    std::array<double, kBands> gains{};
    design.solve(curve.bands.data(), gains.data());
    const double md = curve.match ? design.matchDb(gains.data()) : 0.0;
    std::array<Biquad, kBands> bank{};
    for (int k = 0; k < kBands; ++k)
        bank[static_cast<std::size_t>(k)] = bandCoeffs(k, gains[static_cast<std::size_t>(k)], design.fs);
    juce::Path response;
    for (int i = 0; i <= 96; ++i)
    {
        const double f = 40.0 * std::pow(400.0, i / 96.0);
        double total = curve.level + md;
        for (const Biquad& b : bank)
            total += responseDb(b, kTwoPi * f / design.fs);
        const juce::Point<float> p(xOf(f), yOfGain(total));
        if (i == 0)
            response.startNewSubPath(p);
        else
            response.lineTo(p);
    }
    g.setColour(col::ink);
    g.strokePath(response, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont(bold(8.0f));
    g.drawText(s > 0 ? "B" : "A", juce::Rectangle<float>(308.0f, 109.0f, 12.0f, 10.0f),
               juce::Justification::centredRight, false);
    if (curve.match)
    {
        g.setFont(plain(6.5f));
        g.setColour(col::inkSoft);
        g.drawText("MATCH " + juce::String(md, 1) + " dB", juce::Rectangle<float>(244.0f, 120.0f, 76.0f, 8.0f),
                   juce::Justification::centredRight, false);
    }

    g.setColour(alpha(col::ink, 0x99));
    g.drawRoundedRectangle(window, 4.0f, 0.9f);
}

} // namespace pondrel
