// The face's start-up hooks: the environment's TOLVANE_VANTREL_* rows that load models, set parameters and knobs,
// drive the presets and the library tray and open menus at start, and the timer's hooks they arm. Never in the
// board edition. Message thread.
#include "amp/engine/knobs/Knobs.h"
#include "amp/ui/Face.h"
#include "framework/text/EnvironmentVariable.h"

#include <algorithm>
#include <optional>

namespace vantrel_ui
{

namespace
{
/** The environment variable's value, or nothing when it is not set (an empty value counts as set). */
std::optional<juce::String> environment(const char* name)
{
    if (const auto v = tolvane::environmentVariable(name))
        return juce::String::fromUTF8(v->c_str());
    return std::nullopt;
}

/** A decimal integer as the hooks read it: an optional sign and digits, after leading white space; anything
    else reads as nothing. */
std::optional<int> integerOf(const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return std::nullopt;
    const auto digits = t.startsWithChar('-') || t.startsWithChar('+') ? t.substring(1) : t;
    if (digits.isEmpty() || !digits.containsOnly("0123456789"))
        return std::nullopt;
    return t.getIntValue();
}

/** The parts of `text` between "|" characters, empty ones included ("a||b" has three). */
juce::StringArray splitKeepingEmpty(const juce::String& text)
{
    juce::StringArray parts;
    int start = 0;
    for (;;)
    {
        const int bar = text.indexOfChar(start, '|');
        if (bar < 0)
        {
            parts.add(text.substring(start));
            return parts;
        }
        parts.add(text.substring(start, bar));
        start = bar + 1;
    }
}

/** The decimal number at the start of `text` after white space ("52053, +, 52054" gives 52053); 0 for none. A
    number too long for 64 bits stops growing. */
std::int64_t leadingNumber(const juce::String& text)
{
    std::int64_t value = 0;
    for (auto c : text.trimStart())
    {
        if (c < '0' || c > '9' || value > (std::int64_t)100000000000000000LL)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

void Face::setFromHook(const char* id, float normalised)
{
    if (auto* p = parameter(id))
        p->setValueNotifyingHost(std::clamp(normalised, 0.0f, 1.0f));
}

bool Face::loadByName(vantrel::Slot slot, const juce::String& name)
{
    return processor.placeNamed(slot, name);
}

bool Face::loadFromPath(vantrel::Slot slot, const juce::String& text)
{
    // "~" is the home folder and a relative path starts at the working folder, as everywhere in the program.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(text);
    const auto name = file.getFileName();
    if (processor.modelLibrary().resolve(name.toStdString()).isNotEmpty())
        return processor.placeNamed(slot, name);
    return processor.placeFile(slot, file);
}

void Face::setKnobsFromText(int rig, const juce::String& text)
{
    const auto specs = processor.knobSpecs(rig);
    if (specs.empty())
        return;
    for (const auto& [key, number] : vantrel::parseKnobState(text.toStdString()))
    {
        // Keys stay exact where they are saved; a hook may spell them in any case and with spaces around.
        const auto wanted = vantrel::lowerTrim(key);
        for (int j = 0; j < (int)specs.size(); ++j)
            if (vantrel::lowerTrim(vantrel::knobKey(specs, j)) == wanted)
                processor.setKnob(rig, j, number);
    }
}

void Face::runPresetHooks()
{
    if (const auto v = environment("TOLVANE_VANTREL_PRESET_SAVE"); v.has_value() && v->isNotEmpty())
        for (const auto& name : splitKeepingEmpty(*v))
        {
            processor.keepPreviews();
            const auto stored = processor.userPresets().save(name, processor.sessionTree());
            if (stored.isNotEmpty())
            {
                processor.setCurrentPreset(stored);
            }
        }
    if (const auto v = environment("TOLVANE_VANTREL_PRESET"))
        processor.applyPreset(*v);
}

void Face::runTrayHooks()
{
    const auto which = environment("TOLVANE_VANTREL_TRAY");
    if (!which.has_value())
        return;
    const auto slot = *which == "cab"    ? vantrel::CabinetA
                      : *which == "ampb" ? vantrel::AmpB
                      : *which == "cabb" ? vantrel::CabinetB
                                         : vantrel::AmpA;
    libraryTray.open(slot);

    if (const auto v = environment("TOLVANE_VANTREL_TRAY_SEARCH"))
        libraryTray.setSearch(*v);
    if (const auto v = environment("TOLVANE_VANTREL_TRAY_CHIP"))
        libraryTray.setChip(*v);

    if (const auto view = environment("TOLVANE_VANTREL_T3K_VIEW"))
    {
        libraryTray.setSource(true);
        if (auto* panel = libraryTray.t3kPanel())
        {
            if (const auto v = environment("TOLVANE_VANTREL_T3K_CHIP"))
                panel->gearChip = v->toStdString();
            if (panel->gearChip == "adjustable")
            {
                panel->gearChip = "all";
                panel->adjustable = true;
            }
            if (environment("TOLVANE_VANTREL_T3K_ADJUSTABLE"))
                panel->adjustable = true;
            panel->addWhenLoaded = environment("TOLVANE_VANTREL_T3K_ADD").has_value();
            if (const auto v = environment("TOLVANE_VANTREL_T3K_PREVIEW"))
                panel->hookMode = *v == "keep" ? 2 : 1;

            if (*view == "splash")
                panel->show(T3KPanel::splash);
            else if (*view == "mine")
                panel->show(T3KPanel::mine);
            else if (*view == "browse")
                panel->show(T3KPanel::browse);
            else if (*view == "delete")
                panel->show(T3KPanel::deleteAccount);
            else if (view->startsWith("details:"))
                panel->openTone((int)leadingNumber(view->fromFirstOccurrenceOf(":", false, false)),
                                panel->ampMode && panel->adjustable ? T3KPanel::browse : T3KPanel::mine);

            if (const auto v = environment("TOLVANE_VANTREL_T3K_MODEL"))
                panel->selectedModelId = leadingNumber(*v);
            panel->list.updateContent();
            panel->repaint();
        }
    }

    if (const auto v = environment("TOLVANE_VANTREL_TRAY_OPEN_PACK"); v.has_value() && v->isNotEmpty())
        for (const auto& name : splitKeepingEmpty(*v))
            libraryTray.openPack(name);
    libraryTray.rebuild();

    if (environment("TOLVANE_VANTREL_TRAY_CLOSE"))
        libraryTray.close();
}

void Face::runStartup()
{
    if (hooksAllowed())
    {
        const auto plain = [this](const char* id, double value)
        {
            if (auto* p = parameter(id))
                setFromHook(id, p->convertTo0to1((float)value));
        };
        const std::pair<const char*, vantrel::Slot> paths[] = {{"TOLVANE_VANTREL_AMP", vantrel::AmpA},
                                                               {"TOLVANE_VANTREL_CAB", vantrel::CabinetA},
                                                               {"TOLVANE_VANTREL_AMP_B", vantrel::AmpB},
                                                               {"TOLVANE_VANTREL_CAB_B", vantrel::CabinetB}};
        for (const auto& [variable, slot] : paths)
            if (const auto v = environment(variable))
                loadFromPath(slot, *v);
        if (const auto v = environment("TOLVANE_VANTREL_SECOND"))
            plain("second", *v == "amps" ? 1.0 : 2.0);
        if (const auto v = environment("TOLVANE_VANTREL_SPLIT"))
            setFromHook("split", *v == "1" ? 1.0f : 0.0f);
        if (const auto v = environment("TOLVANE_VANTREL_HAND"))
            plain("hand", v->getDoubleValue());
        if (const auto v = environment("TOLVANE_VANTREL_PICKUP"))
            plain("pickup", v->getDoubleValue() / 100.0);
        if (const auto v = environment("TOLVANE_VANTREL_AUTO"))
            setFromHook("auto", (float)std::clamp(v->getDoubleValue() / 100.0, 0.0, 1.0));
        const std::pair<const char*, vantrel::Slot> names[] = {{"TOLVANE_VANTREL_AMP_NAME", vantrel::AmpA},
                                                               {"TOLVANE_VANTREL_CAB_NAME", vantrel::CabinetA},
                                                               {"TOLVANE_VANTREL_AMP_B_NAME", vantrel::AmpB},
                                                               {"TOLVANE_VANTREL_CAB_B_NAME", vantrel::CabinetB}};
        for (const auto& [variable, slot] : names)
            if (const auto v = environment(variable))
                loadByName(slot, *v);
        runPresetHooks();
        runTrayHooks();
        const std::pair<const char*, vantrel::Slot> lasts[] = {{"TOLVANE_VANTREL_AMP_LAST", vantrel::AmpA},
                                                               {"TOLVANE_VANTREL_AMP_B_LAST", vantrel::AmpB}};
        for (const auto& [variable, slot] : lasts)
            if (const auto v = environment(variable))
                processor.placeFile(slot, juce::File::getCurrentWorkingDirectory().getChildFile(*v));
        if (const auto v = environment("TOLVANE_VANTREL_KNOBS"))
            setKnobsFromText(0, *v);
        if (const auto v = environment("TOLVANE_VANTREL_KNOBS_B"))
            setKnobsFromText(1, *v);
    }

    refresh();

    if (hooksAllowed())
        if (const auto v = environment("TOLVANE_VANTREL_AMPSCREEN"))
            openAmpScreen(*v == "second" ? 1 : 0);
    if (hooksAllowed() && skin.secondRig && environment("TOLVANE_VANTREL_MENU"))
        openSecondMenu();

    if (auto settings = openFaceSettings())
        rippleStill = settings->getBoolValue("rippleStill", false);
    if (hooksAllowed())
    {
        if (const auto v = environment("TOLVANE_VANTREL_RIPPLE_STILL"))
            rippleStill = *v == "1";

        if (const auto v = environment("TOLVANE_VANTREL_SWITCHES"))
        {
            timerHooks.switches = true;
            for (const auto& token : juce::StringArray::fromTokens(*v, ",", ""))
            {
                if (token.isEmpty())
                    continue;
                const int eq = token.indexOfChar('=');
                const auto id = (eq < 0 ? token : token.substring(0, eq)).trim();
                const auto number = eq < 0 ? std::optional<int>() : integerOf(token.substring(eq + 1));
                timerHooks.switchValues.emplace_back(id, number.has_value() && *number != 0 ? 1.0f : 0.0f);
            }
        }
        if (const auto v = environment("TOLVANE_VANTREL_PRESET_MENU"))
            timerHooks.presetMenu = true;
        if (const auto v = environment("TOLVANE_VANTREL_PRESET_PANEL"))
        {
            timerHooks.presetPanel = true;
            timerHooks.presetPanelKind = *v == "rename"   ? PresetPanel::Kind::rename
                                         : *v == "delete" ? PresetPanel::Kind::remove
                                                          : PresetPanel::Kind::save;
        }
        if (const auto v = environment("TOLVANE_VANTREL_CABOFF_AT"))
            if (const auto at = integerOf(*v))
            {
                timerHooks.cabOff = true;
                timerHooks.cabOffAt = *at;
            }
    }
}

} // namespace vantrel_ui
