// The tuner sheet: its reading, the needle's spring, the tuning menu, the dial's drawing, and the focus hand-back
// after a pop-up menu.
#include "board/TunerSheet.h"
#include "board/TunerLook.h"
#include "framework/fonts/Fonts.h"
#include "framework/text/EnvironmentVariable.h"
#include "tuner/Needle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace board
{
namespace
{
using tuner_look::kBrass;
using tuner_look::kInk;
using tuner_look::mono;

/** Keeps the focus on one overlay for a short while after a menu; deletes itself when done. The window's own
    focus-in, which can arrive after the overlay already holds the focus, hands it back to whatever held it before
    the menu opened: the watch lasts its whole period and takes it back then. */
class FocusReturn final : private juce::Timer
{
public:
    static void start(juce::Component& overlay)
    {
        auto* pending = new FocusReturn(overlay);
        if (!pending->offer())
            delete pending;
        else
            pending->startTimer(kPeriodMs);
    }

private:
    static constexpr int kPeriodMs = 50;
    static constexpr int kTicks = 40;

    explicit FocusReturn(juce::Component& overlay) : target(&overlay) {}

    /** One look at the focus, taking it for the overlay when needed; false when there is nothing more to do. */
    bool offer()
    {
        if (target == nullptr || !target->isShowing() || ++ticks > kTicks)
            return false;
        const auto* peer = target->getPeer();
        const bool windowFocused = peer != nullptr && peer->isFocused();
        if (target->hasKeyboardFocus(true) && windowFocused)
        {
            held = true;
            return true;
        }
        // Once the overlay has held the focus, a window without it means the player went elsewhere: leave it.
        if (held && !windowFocused)
            return false;
        target->grabKeyboardFocus();
        return true;
    }

    void timerCallback() override
    {
        if (!offer())
        {
            stopTimer();
            delete this;
        }
    }

    juce::Component::SafePointer<juce::Component> target;
    int ticks = 0;
    bool held = false;
};

// The sheet's own colours; the ink and the brass are the ones the jack's badge shares.
constexpr juce::uint32 kBrassText = 0xffe8cf85;
constexpr juce::uint32 kLabel = 0xff6b5020;
constexpr juce::uint32 kNeedle = 0xffb8402b;
constexpr juce::uint32 kGreen = 0xff3f8a55;
constexpr juce::uint32 kGlow = 0xff58b56e;
constexpr juce::uint32 kMutedText = 0xfff0a58f;
constexpr juce::uint32 kMutedDot = 0xffd0533a;

/** `colour` with its alpha byte replaced by `alpha`. */
juce::Colour alpha(juce::uint32 colour, juce::uint8 alphaByte)
{
    return juce::Colour(colour).withAlpha(alphaByte);
}

constexpr double kGlowSeconds = 0.9;
constexpr double kLockGlow = 0.22;
constexpr double kFlashGlow = 0.25;
constexpr int kTimerMs = 16;
/** The notes of standard tuning, lowest string first: the spelling rule compares a row against them. */
constexpr std::array<int, 6> kStandard{40, 45, 50, 55, 59, 64};

double roundAway(double x)
{
    return std::round(x); // std::round rounds halves away from zero
}

juce::Point<float> towards(juce::Point<float> from, double degrees, float distance)
{
    const double a = juce::degreesToRadians(degrees);
    return {from.x + distance * static_cast<float>(std::sin(a)), from.y - distance * static_cast<float>(std::cos(a))};
}

void fillCircle(juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

} // namespace

TunerSheet::TunerSheet(BoardProcessor& boardProcessor) : processor(boardProcessor)
{
    reading.valid = false;
    reading.nearest = -1;
    reading.target = -1;
    const auto hz = tolvane::environmentVariable("QUORREL_BOARD_TUNER_HZ");
    testHz = parseTestHz(hz ? hz->c_str() : nullptr);
    setWantsKeyboardFocus(true);
}

TunerSheet::~TunerSheet()
{
    // A window closed while tuning would otherwise leave the board muted and analysing until the next sheet closes.
    if (isTimerRunning())
        processor.tunerActive.exchange(false);
    stopTimer();
    onClose = nullptr;
}

double TunerSheet::parseTestHz(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value) || value <= 0.0)
        return 0.0;
    return value;
}

double TunerSheet::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void TunerSheet::open()
{
    if (!processor.tunerActive.load())
        processor.tunerResetRequest.fetch_add(1);
    processor.tunerActive.store(true);
    lastLockCount = processor.tuner.snapshot().lockCount;
    needle = needleRate = 0.0;
    pitchPresent = lockShown = false;
    lastStep = now();
    setVisible(true);
    toFront(true);
    if (isShowing()) // a sheet on a window that is not on screen (a headless editor) takes no focus
        grabKeyboardFocus();
    startTimer(kTimerMs);
}

void TunerSheet::close()
{
    stopTimer();
    processor.tunerActive.exchange(false);
    setVisible(false);
    if (onClose)
        onClose();
}

const tolvane::tuner::GuitarTuning& TunerSheet::selectedRow() const
{
    const int index = std::clamp(processor.tunerTuning(), 0, 2);
    const int row = tolvane::tuner::findTuning(tolvane::tuner::kQuorrelTuningIds[static_cast<std::size_t>(index)]);
    return tolvane::tuner::kTunings[static_cast<std::size_t>(std::max(row, 0))];
}

juce::String TunerSheet::noteName(int note, const tolvane::tuner::GuitarTuning& row)
{
    bool useFlats = row.count == 6;
    bool below = false;
    for (int i = 0; useFlats && i < 6; ++i)
    {
        const int n = row.notes[static_cast<std::size_t>(i)];
        useFlats = n <= kStandard[static_cast<std::size_t>(i)];
        below = below || n < kStandard[static_cast<std::size_t>(i)];
    }
    const auto& table = useFlats && below ? flats : names;
    return juce::String::fromUTF8(table[static_cast<std::size_t>(((note % 12) + 12) % 12)]);
}

juce::String TunerSheet::chipText() const
{
    return juce::String::fromUTF8(selectedRow().name).toUpperCase() + juce::String::fromUTF8("  \xe2\x96\xbe");
}

juce::String TunerSheet::menuText(const tolvane::tuner::GuitarTuning& row)
{
    juce::StringArray notes;
    for (int i = 0; i < row.count; ++i)
        notes.add(noteName(row.notes[static_cast<std::size_t>(i)], row));
    return juce::String::fromUTF8(row.name) + juce::String::fromUTF8("  \xc2\xb7  ") + notes.joinIntoString(" ");
}

juce::String TunerSheet::noteText() const
{
    if (reading.valid && reading.target >= 0)
        return noteName(reading.target, selectedRow());
    return juce::String::fromUTF8("\xe2\x80\x93");
}

double TunerSheet::glowStrength(double time) const
{
    const bool locked = reading.valid && lockShown;
    const double since = time - flashStart;
    return (locked ? kLockGlow : 0.0) + (since < kGlowSeconds ? kFlashGlow * (1.0 - since / kGlowSeconds) : 0.0);
}

juce::Colour TunerSheet::needleColour() const
{
    if (reading.valid && lockShown)
        return juce::Colour(kGreen);
    return reading.valid ? juce::Colour(kNeedle) : alpha(kInk, 0x4c);
}

double TunerSheet::needleDegrees() const
{
    return std::clamp(needle, -50.0, 50.0) * 1.8;
}

TunerSheet::Geometry TunerSheet::geometry() const
{
    Geometry k;
    const auto W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    k.D = std::min(W / 2.0f, 0.62f * H);
    k.u = k.D / 520.0f;
    k.s = H / 800.0f;
    k.centre = {W / 2.0f, H / 2.0f};
    k.corner = k.centre - juce::Point<float>(k.D / 2.0f, k.D / 2.0f);
    k.pivot = k.corner + juce::Point<float>(260.0f * k.u, 290.0f * k.u);
    k.closeButton = {W - 148.0f * k.s, 22.0f * k.s, 112.0f * k.s, 36.0f * k.s};
    k.chip = {(W - 190.0f * k.s) / 2.0f, H - 56.0f * k.s, 190.0f * k.s, 32.0f * k.s};
    return k;
}

void TunerSheet::readEngine()
{
    reading = processor.tuner.snapshot();
    if (testHz <= 0.0)
        return;

    const auto& row = selectedRow();
    const double f = 69.0 + 12.0 * std::log2(testHz / 440.0);
    int best = 0;
    for (int i = 1; i < row.count; ++i)
        if (std::abs(row.notes[static_cast<std::size_t>(i)] - f) <
            std::abs(row.notes[static_cast<std::size_t>(best)] - f))
            best = i;
    const int target = row.notes[static_cast<std::size_t>(best)];
    reading.valid = true;
    reading.hz = static_cast<float>(testHz);
    reading.nearest = static_cast<std::int32_t>(roundAway(f));
    reading.centsNearest = static_cast<float>((f - roundAway(f)) * 100.0);
    reading.target = target;
    reading.string = row.count - best;
    reading.centsTarget = static_cast<float>((f - target) * 100.0);
    reading.locked = std::abs(reading.centsTarget) <= 1.0f;
    reading.lockCount = 0;
}

void TunerSheet::stepNeedle()
{
    using namespace tolvane::tuner::needle;
    const double time = now();
    const double dt = time - lastStep;
    if (!(dt > 0.0))
        return;
    lastStep = time;
    const double h0 = dt > kLongestStep ? kNominalTick : dt;

    if (reading.valid)
    {
        if (!pitchPresent)
            pitchSince = time;
        pitchPresent = true;
        if (reading.locked)
        {
            lockShown = true;
            if (time - pitchSince < kSettleSeconds)
                return;
            spring(needle, needleRate, 0.0, kOmegaLocked, kDampingLocked, h0);
            return;
        }
    }
    else
    {
        pitchPresent = false;
    }
    lockShown = false;
    if (!reading.valid)
    {
        needleRate *= kRateDecay;
        return;
    }
    if (time - pitchSince < kSettleSeconds)
        return;
    const double cents = std::isfinite(reading.centsTarget) ? std::clamp<double>(reading.centsTarget, -50.0, 50.0) : 0.0;
    spring(needle, needleRate, cents, kOmegaFree, kDampingFree, h0);
}

void TunerSheet::timerCallback()
{
    readEngine();
    stepNeedle();
    if (reading.lockCount != lastLockCount)
    {
        lastLockCount = reading.lockCount;
        flashStart = now();
    }
    repaint();
}

void TunerSheet::mouseUp(const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown())
        return;
    const auto k = geometry();
    const auto p = event.position;
    if (k.closeButton.contains(p))
        close();
    else if (k.chip.contains(p))
        showTuningMenu();
    else if (p.getDistanceFrom(k.centre) <= k.D / 2.0f + 17.0f * k.u)
        return;
    else
        close();
}

bool TunerSheet::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() &&
        !mods.isAltDown() && !mods.isCommandDown())
    {
        close();
        return true;
    }
    return false;
}

void TunerSheet::showTuningMenu()
{
    juce::PopupMenu menu;
    const int chosen = processor.tunerTuning();
    for (int i = 0; i < static_cast<int>(tolvane::tuner::kQuorrelTuningIds.size()); ++i)
    {
        const int row = tolvane::tuner::findTuning(tolvane::tuner::kQuorrelTuningIds[static_cast<std::size_t>(i)]);
        if (row < 0)
            continue;
        menu.addItem(i + 1, menuText(tolvane::tuner::kTunings[static_cast<std::size_t>(row)]), true, i == chosen);
    }
    const auto chip = geometry().chip;
    const juce::Rectangle<int> area(juce::roundToInt(chip.getX()), juce::roundToInt(chip.getY()),
                                    juce::roundToInt(chip.getWidth()), juce::roundToInt(chip.getHeight()));
    juce::Component::SafePointer<TunerSheet> weak(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(
                           localAreaToGlobal(area)),
                       [weak](int result) { tuningChosen(result, weak); });
}

void takeFocusAfterMenu(juce::Component& overlay)
{
    FocusReturn::start(overlay);
}

void TunerSheet::tuningChosen(int result, juce::Component::SafePointer<TunerSheet> sheet)
{
    if (sheet == nullptr)
        return;
    // Chosen or dismissed, the menu took the focus: Escape must close the sheet again.
    takeFocusAfterMenu(*sheet);
    if (result <= 0)
        return;
    sheet->processor.setTunerTuning(result - 1);
    sheet->repaint();
}

void TunerSheet::paint(juce::Graphics& g)
{
    const auto k = geometry();
    const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
    const float u = k.u, s = k.s, D = k.D;
    const auto C = k.centre, TL = k.corner, P = k.pivot;
    const auto ink = juce::Colour(kInk);

    // Backdrop.
    const float reach = 0.62f * std::max(W, H);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xb814100c), C, juce::Colour(0xe60a0806),
                                           C.translated(reach, 0.0f), true));
    g.fillAll();

    // Lock glow.
    const double glow = glowStrength(now());
    if (glow > 0.0)
    {
        const auto a = static_cast<juce::uint8>(glow >= 1.0 ? 255 : juce::roundToInt(255.0 * glow));
        juce::ColourGradient gradient(alpha(kGlow, a), C, alpha(kGlow, 0), C.translated(0.95f * D, 0.0f), true);
        gradient.addColour(6.0 / 19.0, alpha(kGlow, a));
        g.setGradientFill(gradient);
        g.fillAll();
    }

    // Dial: shadow, brass rim, ink ring, paper.
    juce::Path outer;
    outer.addEllipse(TL.x - 17.0f * u, TL.y - 17.0f * u, D + 34.0f * u, D + 34.0f * u);
    juce::DropShadow(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0xb2)), juce::roundToInt(35.0f * u),
                     {0, juce::roundToInt(40.0f * u)})
        .drawForPath(g, outer);
    g.setColour(kBrass);
    g.fillPath(outer);
    g.setColour(ink);
    g.fillEllipse(TL.x - 14.0f * u, TL.y - 14.0f * u, D + 28.0f * u, D + 28.0f * u);
    {
        const juce::Point<float> paperCentre(C.x, TL.y + 0.42f * D);
        juce::ColourGradient paper(juce::Colour(0xfff3e8cc), paperCentre, juce::Colour(0xffc9ad72),
                                   paperCentre.translated(398.0f * u, 0.0f), true);
        paper.addColour(0.6, juce::Colour(0xffe6d3a6));
        g.setGradientFill(paper);
        g.fillEllipse(TL.x, TL.y, D, D);
    }

    // Scale and ticks.
    juce::Path arc;
    arc.addCentredArc(P.x, P.y, 190.0f * u, 190.0f * u, 0.0f, -juce::MathConstants<float>::halfPi,
                      juce::MathConstants<float>::halfPi, true);
    g.setColour(alpha(kInk, 0x40));
    g.strokePath(arc, juce::PathStrokeType(2.0f * u, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    const auto tick = [&](double degrees, float from, float thickness, juce::Colour colour)
    {
        juce::Path line;
        line.startNewSubPath(towards(P, degrees, from * u));
        line.lineTo(towards(P, degrees, 190.0f * u));
        g.setColour(colour);
        g.strokePath(line,
                     juce::PathStrokeType(thickness * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    for (double degrees : {-60.0, -30.0, 30.0, 60.0})
        tick(degrees, 176.0f, 2.0f, ink);
    tick(0.0, 168.0f, 4.0f, juce::Colour(kGreen));

    // Flat and sharp signs.
    g.setColour(juce::Colour(kLabel));
    g.setFont(mono(16.0f * u, 0.0f));
    g.drawText(juce::String::fromUTF8("\xe2\x99\xad"), juce::Rectangle<float>(P.x - 186.0f * u, P.y + 12.0f * u, 30.0f * u, 24.0f * u),
               juce::Justification::centred, false);
    g.drawText(juce::String::fromUTF8("\xe2\x99\xaf"), juce::Rectangle<float>(P.x + 154.0f * u, P.y + 12.0f * u, 30.0f * u, 24.0f * u),
               juce::Justification::centred, false);

    // Needle and hub.
    const bool locked = reading.valid && lockShown;
    juce::Path needlePath;
    needlePath.startNewSubPath(P);
    needlePath.lineTo(towards(P, needleDegrees(), 196.0f * u));
    g.setColour(needleColour());
    g.strokePath(needlePath, juce::PathStrokeType((locked ? 3.6f : 3.0f) * u, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    g.setColour(ink);
    fillCircle(g, P, 16.0f * u);
    g.setColour(kBrass);
    fillCircle(g, P, 7.0f * u);

    // Note name and reference.
    g.setColour(reading.valid ? ink : alpha(kInk, 0x59));
    g.setFont(tolvane::fonts::serif(128.0f * u));
    g.drawText(noteText(), juce::Rectangle<float>(TL.x, TL.y + 302.0f * u, D, 160.0f * u),
               juce::Justification::centred, false);
    g.setColour(juce::Colour(kLabel));
    g.setFont(mono(13.0f * u, 3.9f * u));
    g.drawText("A 440", juce::Rectangle<float>(TL.x, TL.y + 462.0f * u, D, 20.0f * u), juce::Justification::centred,
               false);

    // Muted notice.
    g.setColour(alpha(kMutedDot, 0x73));
    g.fillEllipse(32.0f * s, 32.0f * s, 16.0f * s, 16.0f * s);
    g.setColour(juce::Colour(kMutedDot));
    g.fillEllipse(36.0f * s, 36.0f * s, 8.0f * s, 8.0f * s);
    g.setColour(juce::Colour(kMutedText));
    g.setFont(mono(12.0f * s, 2.4f * s));
    g.drawText("OUTPUT MUTED", juce::Rectangle<float>(52.0f * s, 30.0f * s, 260.0f * s, 20.0f * s),
               juce::Justification::centredLeft, true);

    // Close button.
    g.setColour(alpha(kBrassText, 0x80));
    g.drawRoundedRectangle(k.closeButton, 18.0f * s, 1.0f);
    g.setColour(juce::Colour(kBrassText));
    g.drawText(juce::String::fromUTF8("CLOSE \xc3\x97"), k.closeButton, juce::Justification::centred, true);

    // Tuning chip.
    g.setColour(juce::Colour(0xf015110d));
    g.fillRoundedRectangle(k.chip, 16.0f * s);
    g.setColour(alpha(kBrassText, 0x59));
    g.drawRoundedRectangle(k.chip, 16.0f * s, 1.0f);
    g.setColour(juce::Colour(kBrassText));
    g.setFont(mono(11.0f * s, 2.2f * s));
    g.drawText(chipText(), k.chip, juce::Justification::centred, true);
}

} // namespace board
