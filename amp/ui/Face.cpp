#include "amp/ui/Face.h"

#include "amp/processor/Latency.h"
#include "framework/light/Light.h"
#include "framework/materials/PresetBarLookAndFeel.h"
#include "framework/platform/ExternalOpen.h"
#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeXml.h"
#include "framework/platform/DoorPropertiesFile.h"
#include "framework/sprites/Sprites.h"

#include <algorithm>
#include <cmath>

#ifndef VANTREL_MAKER_SITE
#define VANTREL_MAKER_SITE "https://tolvane.example/"
#endif

namespace vantrel_ui
{

namespace
{
using layouts::FaceLayout;

/** Nearest integer, halves to even (the layout's rounding). */
int even(float v)
{
    return (int)std::nearbyint(v);
}

/** Nearest integer, halves away from zero. */
int away(float v)
{
    return (int)std::round(v);
}

juce::Colour alpha(juce::Colour c, float a)
{
    const float clamped = std::clamp(a, 0.0f, 1.0f);
    return c.withAlpha((juce::uint8)even(255.0f * clamped));
}

float physicalScale(juce::Graphics& g)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return s > 0.0f && std::isfinite(s) ? s : 1.0f;
}

const juce::Colour kShadowInk{0xa6000000};

/** Where the face settings live. It is named here: JUCE's own choice on Linux would be a folder in the home
    folder itself. */
juce::File faceSettingsFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Tolvane")
        .getChildFile("Vantrel Face.settings");
}
} // namespace

//======================================================================================================================

std::unique_ptr<juce::PropertiesFile> openFaceSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantrel Face";
    options.filenameSuffix = "settings";
    options.folderName = "Tolvane";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    return std::make_unique<tolvane::DoorPropertiesFile>(faceSettingsFile(), options);
}

juce::String makerSite()
{
    return VANTREL_MAKER_SITE;
}

juce::String manualPage()
{
    auto site = makerSite();
    if (!site.endsWithChar('/'))
        site << "/";
    return site + "manuals/Vantrel_manual.html";
}

juce::String readoutFor(const vantrel::VantrelProcessor& processor, const vantrel::FaceState& state)
{
    if (!state.ampLoaded)
        return "NO CAPTURE";
    const auto inputs = processor.latencyInputs();
    // The processor's own rule, so the readout always equals what the host is told.
    const int total = vantrel::planLatency(inputs).reported;
    juce::String text;
    if (total == 0)
        text = "ZERO LATENCY";
    else
        text << total << (total == 1 ? " SAMPLE LATENCY" : " SAMPLES LATENCY");
    if (state.ampResampled && inputs.engaged && inputs.ampOn && processor.slotHasModel(vantrel::AmpA))
        text << "  .  RESAMPLED";
    return text;
}

void Face::PresetButton::enablementChanged()
{
    juce::TextButton::enablementChanged();
    repaint();
    pointable(*this, true);
}

juce::AudioProcessorEditor* VantrelWithFace::createEditor()
{
    return new Face(*this, {col::body1, col::body2, col::body3, skinCaption(), true, true, true});
}

//======================================================================================================================
// Construction

Face::Face(vantrel::VantrelProcessor& p, Skin faceSkin)
    : juce::AudioProcessorEditor(p), processor(p), skin(std::move(faceSkin)), layoutNarrow(layouts::backline(false)),
      layoutWide(layouts::backline(true)), panelAccent(skin.brass ? brassAccent() : vantrel_ui::accent()),
      accent(vantrel_ui::accent()), gateChip(*p.parameterTree().getParameter("gate")), libraryTray(p, panelAccent)
{
    powerDot.setClickingTogglesState(true);
    pointable(powerDot, true);
    if (!boardEdition())
    {
        updates = std::make_unique<tolvane::TolvaneUpdates>("vantrel", kVersion);
        updateChip = std::make_unique<tolvane::UpdateChip>(
            tolvane::UpdateChip::Palette{panelAccent.mid, panelAccent.light, panelAccent.dark});
    }
    presetMenuLook.indexInk = panelAccent.light.interpolatedWith(juce::Colours::white, 0.5f);
    presetMenuLook.menuInk = panelAccent.light;

    plates[vantrel::CabinetA].isCabinet = true;
    plates[vantrel::CabinetB].isCabinet = true;

    if (skin.secondRig)
        knobIds = {{"input", "spread", "output"}};
    if (skin.wood)
        woodImage = juce::ImageCache::getFromMemory(art::verawoodJpg, (int)art::verawoodJpgSize);

    addAndMakeVisible(gateChip);
    addChildComponent(libraryTray);
    libraryTray.setYouLabel(skin.secondRig);
    libraryTray.setOnChange([this] { refresh(); });
    libraryTray.setOnClose([this] { repaint(); });

    if (updateChip != nullptr)
    {
        addChildComponent(*updateChip);
        juce::Component::SafePointer<Face> self(this);
        updates->startAsync(
            [self](tolvane::UpdateInfo info)
            {
                if (self != nullptr)
                    self->onUpdateInfo(info);
            });
    }

    for (int i = 0; i < 3; ++i)
    {
        auto& knob = knobs[(size_t)i];
        knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        knob.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        knob.setLookAndFeel(&knobLook);
        knob.setName(juce::String("knob:") + knobIds[(size_t)i]);
        knob.onValueChange = [this] { repaint(); };
        knob.onDoubleClick = [this, i] { typeIntoKnob(i); };
        if (skin.secondRig && i == 1)
            knob.getProperties().set(bk::KnobLook::kHands, true);
        addAndMakeVisible(knob);
        knobAttachments[(size_t)i] =
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.parameterTree(), knobIds[(size_t)i], knob);
    }

    for (int i = 0; i < 6; ++i)
    {
        auto& fader = toneFaders[(size_t)i];
        if (processor.parameterTree().getParameter(kToneIds[i]) == nullptr || (i >= 3 && !skin.secondRig))
            continue;
        fader.setName(juce::String("tone:") + kToneIds[i]);
        fader.onDoubleClick = [this, i](bk::ToneFader&) { typeIntoFader(i); };
        addAndMakeVisible(fader);
        toneAttachments[(size_t)i] =
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.parameterTree(), kToneIds[i], fader);
    }

    ampTiles[0].setName("ampcontrols:you");
    ampTiles[0].onClick = [this] { openAmpScreen(0); };
    addChildComponent(ampTiles[0]);
    if (skin.secondRig)
    {
        ampTiles[1].setName("ampcontrols:second");
        ampTiles[1].onClick = [this] { openAmpScreen(1); };
        addChildComponent(ampTiles[1]);
    }

    ampScreen = std::make_unique<AmpScreen>(processor, panelAccent);
    ampScreen->onClose = [this]
    {
        closeTypeIn(true);
        repaint();
    };
    ampScreen->onTypeIn = [this](bk::ToneFader& fader, std::function<double(const juce::String&, bool&)> parse)
    { typeIntoFader(fader, std::move(parse)); };
    addChildComponent(*ampScreen);

    bypassFoot.painter = [this](juce::Graphics& g, bool down) { paintFoot(g, bypassFoot, down); };
    secondFoot.painter = [this](juce::Graphics& g, bool down) { paintFoot(g, secondFoot, down); };

    static constexpr const char* switches[4] = {"ampon", "cabon", "amponb", "cabonb"};
    for (int s = 0; s < 4; ++s)
    {
        auto& plate = plates[(size_t)s];
        const auto slot = vantrel::Slot(s);
        plate.onClick = [this, slot] { openTray(slot); };
        plate.onClear = [this, slot]
        {
            processor.clearSlot(slot);
            refresh();
        };
        plate.onSwitch = [this, s]
        {
            flipSwitch(switches[s]);
            refresh();
        };
        plate.onStep = [this, slot](int direction) { stepSlot(slot, direction); };
    }
    addAndMakeVisible(plates[vantrel::AmpA]);
    addAndMakeVisible(plates[vantrel::CabinetA]);
    if (skin.secondRig)
    {
        addAndMakeVisible(plates[vantrel::AmpB]);
        addAndMakeVisible(plates[vantrel::CabinetB]);
        secondFoot.round = skin.brass;
        secondFoot.setClickingTogglesState(false);
        secondFoot.setName("foot:second");
        secondFoot.onClick = [this]
        {
            cycleSecond();
            refresh(); // the mode's name under the foot is part of the static layer
        };
        addAndMakeVisible(secondFoot);
        doorButton.setName("door:second");
        doorButton.onClick = [this] { openSecondMenu(); };
        addAndMakeVisible(doorButton);

        secondMenu = std::make_unique<SecondMenu>(processor, knobLook, panelAccent);
        secondMenu->splitChip.plainPill = boardEdition();
        secondMenu->onClose = [this]
        {
            closeTypeIn(true);
            if (secondMenu != nullptr)
                secondMenu->setVisible(false);
            repaint();
        };
        secondMenu->onTypeIn = [this](juce::Slider& slider, juce::Rectangle<float> area, const juce::String& text,
                                      std::function<double(const juce::String&, bool&)> parse)
        {
            juce::Component::SafePointer<SecondMenu> menu(secondMenu.get());
            openTypeIn(slider, area, text, std::move(parse),
                       [menu]
                       {
                           if (menu != nullptr)
                               menu->repaint();
                       });
        };
        addChildComponent(*secondMenu);
    }

    bypassFoot.round = skin.brass;
    bypassFoot.setClickingTogglesState(true);
    bypassFoot.setName("foot:engaged");
    // The veil and the lamp follow "engaged"; the attachment sets it, the face shows it.
    bypassFoot.onClick = [this] { repaint(); };
    addAndMakeVisible(bypassFoot);
    footAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(processor.parameterTree(), "engaged",
                                                                                           bypassFoot);

    powerDot.accent = accent;
    powerDot.setName("power");
    powerDot.onClick = [this] { repaint(); };
    addAndMakeVisible(powerDot);
    powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(processor.parameterTree(), "engaged",
                                                                                            powerDot);

    presetBox.setName("preset:box");
    presetBox.setTextWhenNothingSelected("- Manual -");
    prevPreset.setName("preset:prev");
    nextPreset.setName("preset:next");
    presetsButton.setName("preset:menu");
    presetMenuLook.indexText = tolvane::materials::houseIndexText(0, 100, 9000);
    tolvane::materials::attachPresetBar(presetMenuLook, {&presetBox, &prevPreset, &nextPreset, &presetsButton});
    // The preset menu's own colours, set after the bar took over the old look's.
    presetMenuLook.setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff12100e));
    presetMenuLook.setColour(juce::PopupMenu::textColourId, col::bone);
    presetMenuLook.setColour(juce::PopupMenu::headerTextColourId, panelAccent.light);
    presetMenuLook.setColour(juce::PopupMenu::highlightedBackgroundColourId, panelAccent.mid.withAlpha((juce::uint8)0x73));
    presetMenuLook.setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    for (auto* c : std::initializer_list<juce::Component*>{&presetBox, &prevPreset, &nextPreset, &presetsButton})
    {
        pointable(*c, true);
        addAndMakeVisible(c);
    }
    prevPreset.setLookAndFeel(&chevronLook);
    nextPreset.setLookAndFeel(&chevronLook);
    presetsPill.setName("preset:menu");
    addAndMakeVisible(presetsPill);
    presetsButton.setName("preset:menu-house");
    presetBox.onPopup = [this] { showPresetMenu(); };
    presetsButton.onClick = [this] { showPresetMenu(); };
    presetsPill.onClick = [this] { showPresetMenu(); };
    prevPreset.onClick = [this] { stepPreset(-1); };
    nextPreset.onClick = [this] { stepPreset(+1); };
    presetPanel.setName("preset:panel");
    presetPanel.onCommit = [this](PresetPanel::Kind kind, juce::String name, juce::String typed)
    { commitPreset(kind, name, typed); };
    presetPanel.onClose = [this] { repaint(); };
    addChildComponent(presetPanel);

    runStartup();

    if (hooksAllowed())
        snapshotRequest = tolvane::snapshot::fromEnvironment("vantrel");

    startTimer(33);

    if (boardEdition())
        setSize(1280, 760);
    else
    {
        setResizable(true, true);
        setResizeLimits(768, 456, 1600, 950);
        if (auto* constrainer = getConstrainer())
            constrainer->setFixedAspectRatio(1280.0 / 760.0);
        setSize(1088, 646);
    }
}

Face::~Face()
{
    stopTimer();
    // A menu this face opened is shown inside it and goes with it (its answer, 0, finds no face); menus of other
    // faces stay open.
    for (auto* child : getChildren())
        if (child->isCurrentlyModal(false))
        {
            child->setVisible(false);
            child->setLookAndFeel(nullptr); // the preset look is this face's and goes with it
            child->exitModalState(0);
        }
    // An open type-in box goes without committing: its focus loss must not write into a slider that is going.
    if (typeIn != nullptr)
    {
        typeIn->onReturnKey = nullptr;
        typeIn->onEscapeKey = nullptr;
        typeIn->onFocusLost = nullptr;
        typeInDone = nullptr;
        typeInParse = nullptr;
        typeInTarget = nullptr;
        removeChildComponent(typeIn.get());
        typeIn.reset();
    }
    if (secondMenu != nullptr)
    {
        removeChildComponent(secondMenu.get());
        secondMenu.reset();
    }
    // The looks are members that go before the components using them. Menus this face opened are shown over it
    // and go with it; other faces' menus (Quorrel holds two faces of one amp) stay open.
    for (auto& knob : knobs)
        knob.setLookAndFeel(nullptr);
    for (auto* c : std::initializer_list<juce::Component*>{&presetBox, &prevPreset, &nextPreset, &presetsButton})
        c->setLookAndFeel(nullptr);
}

bool Face::boardEdition() const
{
    return processor.programEdition() == vantrel::VantrelProcessor::Edition::board;
}

juce::RangedAudioParameter* Face::parameter(const char* id) const
{
    return processor.parameterTree().getParameter(id);
}

float Face::value(const char* id) const
{
    if (auto* raw = processor.parameterTree().getRawParameterValue(id))
        return raw->load();
    return 0.0f;
}

int Face::secondMode() const
{
    return (int)std::nearbyint(value("second"));
}

void Face::onUpdateInfo(const tolvane::UpdateInfo& info)
{
    if (updateChip == nullptr)
        return;
    updateChip->setInfo(info, [](const juce::String& version) { tolvane::TolvaneUpdates::writeSnooze("vantrel", version); });
}

void Face::openTray(vantrel::Slot slot)
{
    libraryTray.open(slot);
    repaint();
}

void Face::flipSwitch(const char* id)
{
    if (auto* p = parameter(id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->getValue() > 0.5f ? 0.0f : 1.0f);
        p->endChangeGesture();
    }
}

juce::String Face::doorText() const
{
    const bool wide = layout().wide;
    const juce::String arrow = juce::String::fromUTF8("\xe2\x80\xba");
    if (!processor.isMonoOutput() && parameter("second") != nullptr && secondMode() > 1)
    {
        const auto trimmed = [](float v)
        { return juce::String(v, 1).trimCharactersAtEnd("0").trimCharactersAtEnd("."); };
        const auto delay = trimmed(value("time"));
        if (!wide)
            return delay + " MS " + arrow;
        const float feel = value("feel");
        const auto feelText = feel < 0.05f ? juce::String("LOCKED") : trimmed(feel) + " MS FEEL";
        return delay + juce::String::fromUTF8(" MS BEHIND \xc2\xb7 ") + feelText + "  " + arrow;
    }
    return wide ? "THE RIG  " + arrow : "RIG " + arrow;
}

//======================================================================================================================
// Geometry and input

void Face::placeFoot(FootSwitch& foot, juce::Point<float> centre)
{
    const auto& L = layout();
    const float d = L.footDiameter;
    foot.hitRadius = d / 2.0f;
    const float k = d * 168.0f / 132.0f;
    const auto o = L.bodyOrigin;
    foot.setTransform(juce::AffineTransform::scale(scale).translated(offset));
    foot.setBounds(even(centre.x + o.x - k / 2.0f), even(centre.y + o.y - k / 2.0f), even(k), even(k));
}

void Face::resized()
{
    paintCache = {};
    const auto fitted = layouts::fit((float)getWidth(), (float)getHeight());
    wideLayout = fitted.wide;
    scale = fitted.scale;
    offset = fitted.offset;
    const auto& L = layout();
    const auto transform = juce::AffineTransform::scale(scale).translated(offset);
    const auto atBody = [&](juce::Component& c, juce::Rectangle<float> r)
    {
        c.setTransform(transform);
        c.setBounds(layouts::bodyBounds(L, r));
    };
    const auto atCanvas = [&](juce::Component& c, juce::Rectangle<float> r)
    {
        c.setTransform(transform);
        c.setBounds(layouts::canvasBounds(r));
    };

    for (int s = 0; s < 4; ++s)
        plates[(size_t)s].geometry = vantrel::isAmpSlot(vantrel::Slot(s)) ? L.ampPlateGeometry : L.cabPlateGeometry;
    atBody(plates[vantrel::AmpA], L.ampPlateA);
    atBody(plates[vantrel::CabinetA], L.cabPlateA);
    atBody(gateChip, L.gateChip);
    for (int i = 0; i < 3; ++i)
        atBody(knobs[(size_t)i], L.knobs[(size_t)i]);
    for (int i = 0; i < 6; ++i)
    {
        toneFaders[(size_t)i].geometry = L.faderGeometry;
        toneFaders[(size_t)i].repaint();
        atBody(toneFaders[(size_t)i], L.toneFaders[(size_t)i]);
    }
    placeFoot(bypassFoot, L.bypassFoot);
    if (skin.secondRig)
    {
        atBody(plates[vantrel::AmpB], L.ampPlateB);
        atBody(plates[vantrel::CabinetB], L.cabPlateB);
        placeFoot(secondFoot, L.secondFoot);
        atBody(doorButton, L.doorButton);
        const auto door = doorText();
        if (door != doorButton.label)
        {
            doorButton.label = door;
            doorButton.repaint();
        }
    }
    if (skin.secondRig && secondMenu != nullptr)
    {
        secondMenu->setOrigin(L.spotsOrigin);
        secondMenu->setTransform(transform);
        secondMenu->setBounds(0, 0, even(L.canvasSize.x), even(L.canvasSize.y));
        secondMenu->resized();
        secondMenu->repaint();
    }
    if (ampScreen != nullptr)
    {
        ampScreen->setTransform(transform);
        ampScreen->setBounds(0, 0, even(L.canvasSize.x), even(L.canvasSize.y));
        if (ampScreen->isVisible())
            openAmpScreen(ampScreen->row);
    }
    for (int i = 0; i < 2; ++i)
    {
        auto& tile = ampTiles[(size_t)i];
        tile.compact = !L.wide;
        atBody(tile, L.ampControlsTiles[(size_t)i]);
        tile.target = tile.getBounds();
        tile.fit();
    }
    powerDot.setVisible(false);

    atCanvas(prevPreset, L.prevPreset);
    atCanvas(presetBox, L.presetBox);
    atCanvas(nextPreset, L.nextPreset);
    presetsButton.setVisible(false);
    const bool pill = L.presetsPill.getWidth() > 0 && L.presetsPill.getHeight() > 0;
    presetsPill.setVisible(pill);
    if (pill)
        atCanvas(presetsPill, L.presetsPill);
    presetMenuLook.barArea = L.presetMenuAnchor;
    atCanvas(presetPanel, L.presetPanel);
    atCanvas(libraryTray, L.trayArea);

    if (updateChip != nullptr)
    {
        const auto a = L.updateChipAnchor;
        updateChip->setTransform({});
        updateChip->setBounds(even((a.x - 150.0f) * scale + offset.x), even((a.y - 11.0f) * scale + offset.y),
                              even(150.0f * scale), even(22.0f * scale));
    }
}

juce::Rectangle<float> Face::enclosureArea() const
{
    const auto& L = layout();
    return region({0.0f, 0.0f, L.bodySize.x, L.bodySize.y});
}

juce::Rectangle<float> Face::region(juce::Rectangle<float> r) const
{
    const auto o = layout().bodyOrigin;
    return {(r.getX() + o.x) * scale + offset.x, (r.getY() + o.y) * scale + offset.y, r.getWidth() * scale,
            r.getHeight() * scale};
}

juce::Rectangle<float> Face::rippleBox() const
{
    const auto& L = layout();
    const float m = L.motifScale;
    return region({L.motifCentre.x - 92.0f * m, L.motifCentre.y - 28.0f * m, 184.0f * m, 56.0f * m});
}

namespace
{
bool inside(juce::Rectangle<float> r, juce::Point<float> p)
{
    return r.getWidth() > 0 && r.getHeight() > 0 && p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() &&
           p.y < r.getBottom();
}
} // namespace

void Face::mouseMove(const juce::MouseEvent& e)
{
    const auto& L = layout();
    const auto p = e.position;
    bool hand = inside(rippleBox(), p);
    if (!boardEdition())
        hand = hand || inside(region(L.moreLink), p) || inside(region(L.manualLink), p);
    setMouseCursor(hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void Face::mouseDown(const juce::MouseEvent& e)
{
    const auto& L = layout();
    const auto p = e.position;
    if (!boardEdition())
    {
        if (inside(region(L.moreLink), p))
        {
            tolvane::openExternal(makerSite());
            return;
        }
        if (inside(region(L.manualLink), p))
        {
            tolvane::openExternal(manualPage());
            return;
        }
    }
    if (inside(rippleBox(), p))
    {
        rippleStill = !rippleStill;
        if (rippleStill)
        {
            for (auto& ring : rings)
                ring.age = 2.0f;
            echoCountdown = -1;
        }
        // A settings file that is no longer XML is kept aside (by the settings file) rather than silently replaced.
        if (auto settings = openFaceSettings())
        {
            settings->setValue("rippleStill", rippleStill);
            settings->saveIfNeeded();
        }
        // Freezing ends every ring at once: the whole area the rings reach is repainted, not only the click box.
        repaint(rippleRepaintArea());
    }
}

void Face::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto& L = layout();
    for (int i = 0; i < 3; ++i)
    {
        auto& knob = knobs[(size_t)i];
        if (!knob.isVisible() || !knob.isEnabled())
            continue;
        const auto r = L.knobs[(size_t)i];
        const float top = r.getBottom() + (L.wide ? 39.5f : 33.0f) - L.knobValueSize - 3.0f;
        const auto box = region({r.getX() + r.getWidth() / 2.0f - 46.0f, top, 92.0f, L.knobValueSize + 8.0f});
        if (inside(box, e.position))
        {
            if (knob.onDoubleClick)
                knob.onDoubleClick();
            return;
        }
    }
}

//======================================================================================================================
// Painting

void Face::paint(juce::Graphics& g)
{
    const auto& L = layout();
    const float ps = physicalScale(g);
    const int width = std::max(1, even((float)getWidth() * ps)), height = std::max(1, even((float)getHeight() * ps));
    if (!paintCache.isValid() || std::abs(paintCacheScale - ps) > 0.001f || paintCache.getWidth() != width)
    {
        paintCache = juce::Image(juce::Image::ARGB, width, height, true);
        paintCacheScale = ps;
        juce::Graphics cg(paintCache);
        cg.addTransform(juce::AffineTransform::scale(ps));
        cg.setColour(juce::Colour(0xff070607));
        cg.fillRect(getLocalBounds().toFloat());
        cg.addTransform(juce::AffineTransform::scale(scale).translated(offset));
        cg.setColour(juce::Colours::black);
        cg.fillRect(0.0f, 0.0f, L.canvasSize.x, L.canvasSize.y);
        {
            const juce::Graphics::ScopedSaveState saved(cg);
            cg.addTransform(juce::AffineTransform::translation(L.bodyOrigin));
            paintPedal(cg, true);
        }
        const auto well = L.presetWell;
        const float h = well.getHeight(), r = h / 2.0f;
        cg.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff070707), well.getY(), juce::Colour(0xff141312),
                                                          well.getBottom()));
        cg.fillRoundedRectangle(well, r);
        cg.setGradientFill(juce::ColourGradient::vertical(juce::Colours::black.withAlpha((juce::uint8)0xcc), well.getY(),
                                                          juce::Colours::transparentBlack, well.getY() + 8.0f));
        const auto inner = juce::Rectangle<float>(well.getX() + 1.0f, well.getY() + 1.0f, std::max(well.getWidth() - 2.0f, 0.0f),
                                                  std::max(h - 2.0f, 0.0f));
        cg.fillRoundedRectangle(inner, r);
        cg.setColour(juce::Colours::black);
        cg.drawRoundedRectangle(well, r, 1.0f);
        cg.setColour(juce::Colours::white.withAlpha((juce::uint8)0x14));
        cg.drawLine(well.getX() + r, well.getBottom() + 0.5f, well.getRight() - r, well.getBottom() + 0.5f, 1.0f);
    }

    {
        const juce::Graphics::ScopedSaveState saved(g);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImageTransformed(paintCache, juce::AffineTransform::scale(1.0f / ps));
    }
    g.addTransform(juce::AffineTransform::scale(scale).translated(offset));
    const juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::translation(L.bodyOrigin));
    paintPedal(g, false);
}

void Face::paintPedal(juce::Graphics& g, bool staticLayer)
{
    paintBacklinePedal(g, staticLayer);
}

void Face::paintWood(juce::Graphics& g, float pixelScale)
{
    const auto& L = layout();
    const float w = L.bodySize.x, h = L.bodySize.y;
    if (!woodCache.image.isValid() || woodCache.wide != L.wide || std::abs(woodCache.pixelScale - pixelScale) > 0.001f ||
        woodCache.bodySize != L.bodySize)
    {
        ++woodRescales;
        woodCache.wide = L.wide;
        woodCache.pixelScale = pixelScale;
        woodCache.bodySize = L.bodySize;
        woodCache.image = juce::Image(juce::Image::RGB, std::max(1, even(w * pixelScale)), std::max(1, even(h * pixelScale)),
                                      false);
        juce::Graphics wg(woodCache.image);
        wg.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        wg.addTransform(juce::AffineTransform::scale(pixelScale));
        const float pw = (float)woodImage.getWidth(), ph = (float)woodImage.getHeight();
        juce::AffineTransform t;
        if (L.rotateWood)
        {
            // A quarter turn: the picture's top edge along the body's left edge, its left end at the bottom.
            const float s = std::max(w / ph, h / pw);
            t = juce::AffineTransform(0.0f, s, (w - ph * s) / 2.0f, -s, 0.0f, h / 2.0f + pw * s / 2.0f);
        }
        else
        {
            const float s = std::max(w / pw, h / ph);
            t = juce::AffineTransform::scale(s).translated((w - pw * s) / 2.0f, (h - ph * s) / 2.0f);
        }
        wg.drawImageTransformed(woodImage, t);
    }
    const juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::scale(1.0f / pixelScale));
    g.drawImageAt(woodCache.image, 0, 0);
}

void Face::paintBacklinePedal(juce::Graphics& g, bool staticLayer)
{
    const auto& L = layout();
    const float w = L.bodySize.x, h = L.bodySize.y, r = L.bodyCorner;
    using tolvane::light::drawSpaced;

    if (!staticLayer)
    {
        const bool engaged = value("engaged") > 0.5f;
        drawMotif(g);

        // Player dots.
        const bool mono = processor.isMonoOutput();
        const int second = secondMode();
        const float spread = (!mono && second >= 2 && value("split") > 0.5f) ? 1.0f : std::clamp(value("spread"), 0.0f, 1.0f);
        const auto c = L.fieldCentre;
        const float k = L.fieldScale;
        const auto dot = [&](float x, juce::Colour inner, juce::Colour outer, const char* label, juce::Colour labelInk)
        {
            juce::ColourGradient gradient(inner, x, c.y, outer.withAlpha(0.0f), x + 16.0f * k, c.y, true);
            gradient.addColour(0.45, outer);
            g.setGradientFill(gradient);
            g.fillEllipse(x - 16.0f * k, c.y - 16.0f * k, 32.0f * k, 32.0f * k);
            drawSpaced(g, label, bk::sans(std::max(k, 0.8f) * 9.0f, true), labelInk, x, L.playerLabelBaseline, 2.0f * k);
        };
        if (skin.secondRig && !mono && second >= 1)
        {
            const float d = spread * (L.spreadReach - 2.0f);
            dot(c.x - d, juce::Colour(0xfffff4cf), juce::Colour(0xffffc35a), "YOU", juce::Colour(0xffe8d3a0));
            dot(c.x + d, juce::Colour(0xffe8fff4), juce::Colour(0xff7fe0b8), "2ND", juce::Colour(0xffa9e6cc));
        }
        else
            dot(c.x, juce::Colour(0xfffff4cf), juce::Colour(0xffffc35a), "YOU", juce::Colour(0xffe8d3a0));

        // Knob readouts.
        const float a = L.wide ? 17.5f : 14.0f, b = L.wide ? 22.0f : 19.0f;
        for (int i = 0; i < 3; ++i)
        {
            const auto& knob = knobs[(size_t)i];
            const auto kr = L.knobs[(size_t)i];
            g.setColour(knob.isEnabled() ? bk::ink::value : col::faint.withAlpha((juce::uint8)0xb2));
            g.setFont(bk::sans(L.knobValueSize, false));
            g.drawText(knobValueText(i),
                       juce::Rectangle<float>(kr.getCentreX() - 46.0f, kr.getBottom() + a + b - L.knobValueSize - 3.0f, 92.0f,
                                              L.knobValueSize + 8.0f),
                       juce::Justification::centred, false);
        }

        bk::drawLamp(g, L.bypassLamp, engaged);
        if (skin.secondRig)
            bk::drawLamp(g, L.secondLamp, !mono && second >= 1);

        const auto readout = readoutFor(processor, state);
        const auto font = bk::sans(L.readoutSize, true);
        const auto ink = state.ampLoaded ? accent.light.withAlpha((juce::uint8)0xcc) : col::faint;
        if (L.readoutLeftAligned)
            drawSpaced(g, readout, font, ink, L.readoutAnchor.x + bk::spacedWidth(readout, font, 1.5f) / 2.0f,
                       L.readoutAnchor.y, 1.5f);
        else
            drawSpaced(g, readout, font, ink, L.readoutAnchor.x, L.readoutAnchor.y, 1.7f);

        if (!engaged)
        {
            g.setColour(juce::Colour(0x73100c0a));
            g.fillRoundedRectangle(0.0f, 0.0f, w, h, r);
        }
        return;
    }

    const auto shadowed = [&](const juce::String& text, const juce::Font& font, juce::Colour ink, float cx, float baseline,
                              float tracking)
    {
        if (skin.wood)
            drawSpaced(g, text, font, kShadowInk, cx, baseline + 1.6f, tracking);
        drawSpaced(g, text, font, ink, cx, baseline, tracking);
    };

    // 1-3: body, wood or gradient, shade.
    {
        const juce::Graphics::ScopedSaveState saved(g);
        juce::Path body;
        body.addRoundedRectangle(0.0f, 0.0f, w, h, r);
        g.reduceClipRegion(body);
        g.setOpacity(1.0f);
        if (skin.wood && woodImage.isValid())
            paintWood(g, physicalScale(g));
        else
        {
            juce::ColourGradient gradient(skin.body1, 0.0f, 0.0f, skin.body3, w, h, false);
            gradient.addColour(0.55, skin.body2);
            g.setGradientFill(gradient);
            g.fillRect(0.0f, 0.0f, w, h);
        }
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::black.withAlpha((juce::uint8)0x2e), 0.0f,
                                                         juce::Colours::black.withAlpha((juce::uint8)0x6b), h));
        g.fillRect(0.0f, 0.0f, w, h);
    }

    // 4: edges.
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x99));
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f), r, 1.0f);
    g.setColour(juce::Colour(0x73d4b268));
    g.drawRoundedRectangle(7.5f, 7.5f, std::max(w - 15.0f, 0.0f), std::max(h - 15.0f, 0.0f), r - 7.0f, 1.0f);

    // 5: screws, device-pixel aligned.
    {
        const float ps = physicalScale(g);
        const int n = std::max(1, even(28.125f * ps));
        const auto& screw = tolvane::sprites::scaled(tolvane::sprites::Screw, n);
        for (const auto& c : L.screws)
        {
            const juce::Graphics::ScopedSaveState saved(g);
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.setOpacity(1.0f);
            const float x = (float)away(c.x * ps - (float)n / 2.0f) / ps, y = (float)away(c.y * ps - (float)n / 2.0f) / ps;
            g.drawImageTransformed(screw, juce::AffineTransform::scale(1.0f / ps).translated(x, y));
        }
    }

    // 6-8: title, subtitle, version.
    const auto titleFont = bk::serif(L.titleSize, false);
    const float titleWidth = bk::spacedWidth("VANTREL", titleFont, L.titleTracking);
    const float titleCentre = L.titleX + (L.titleLeftAligned ? titleWidth / 2.0f : 0.0f);
    drawSpaced(g, "VANTREL", titleFont, kShadowInk, titleCentre, L.titleBaseline + 2.0f, L.titleTracking);
    drawSpaced(g, "VANTREL", titleFont, bk::ink::title, titleCentre, L.titleBaseline, L.titleTracking);
    const auto subFont = bk::sans(L.subtitleSize, true);
    const float subCentre = L.titleX + (L.titleLeftAligned ? bk::spacedWidth("AMP & CAB", subFont, L.subtitleTracking) / 2.0f : 0.0f);
    drawSpaced(g, "AMP & CAB", subFont, bk::ink::teal, subCentre, L.subtitleBaseline, L.subtitleTracking);
    const char* version = boardEdition() ? kBoardVersion : kVersion;
    if (L.titleLeftAligned)
    {
        const float v = bk::spacedWidth(juce::String("v") + version, bk::sans(8.0f, false), 1.2f);
        tolvane::drawFaceVersion(g, version, col::bone, L.titleX + titleWidth - v / 2.0f, L.subtitleBaseline);
    }
    else
        tolvane::drawFaceVersion(g, version, col::bone, L.versionX, L.versionBaseline);

    // 9: stages.
    for (int i = 0; i < std::min<int>(L.stageCount, 2); ++i)
        bk::drawStage(g, L.stages[(size_t)i], L.wide ? 22.0f : 16.0f);
    if (L.extraStage.getWidth() > 0 && L.extraStage.getHeight() > 0)
        bk::drawStage(g, L.extraStage, 16.0f);

    // 10-11: captions.
    const auto captionFont = bk::sans(L.captionSize, true);
    const auto captionAt = [&](const juce::String& text, float left, float baseline)
    {
        drawSpaced(g, text, captionFont, bk::ink::caption, left + bk::spacedWidth(text, captionFont, L.captionTracking) / 2.0f,
                   baseline, L.captionTracking);
    };
    captionAt("YOU", L.youCaption.x, L.youCaption.y);
    if (skin.secondRig)
    {
        if (L.secondCaptionTwoLines)
        {
            captionAt("SECOND", L.secondCaption.x, L.secondCaption.y);
            captionAt("GUITARIST", L.secondCaption.x, L.secondCaption.y + L.captionSize + 2.0f);
        }
        else
            captionAt("SECOND GUITARIST", L.secondCaption.x, L.secondCaption.y);
    }

    // 12: the stereo field.
    {
        const auto c = L.fieldCentre;
        const float k = L.fieldScale;
        g.setColour(juce::Colour(0x40d4b268));
        const float dashes[] = {2.0f * k, 4.0f * k};
        g.drawDashedLine(juce::Line<float>(c.x - 112.0f * k, c.y, c.x + 112.0f * k, c.y), dashes, 2, 1.0f);
        const struct
        {
            juce::uint8 alpha;
            float rx, ry;
        } ellipses[] = {{0x2e, 112, 40}, {0x47, 84, 30}, {0x6b, 56, 20}, {0x99, 28, 10}};
        for (const auto& e : ellipses)
        {
            g.setColour(bk::ink::teal.withAlpha(e.alpha));
            g.drawEllipse(c.x - e.rx * k, c.y - e.ry * k, 2.0f * e.rx * k, 2.0f * e.ry * k, 1.0f);
        }
    }

    // 13: knob labels (named after the knobs' parameters, so a face without the second rig reads MIX).
    for (int i = 0; i < 3; ++i)
    {
        const auto kr = L.knobs[(size_t)i];
        shadowed(juce::String(knobIds[(size_t)i]).toUpperCase(), bk::sans(L.knobLabelSize, true), bk::ink::label,
                 kr.getCentreX(), kr.getBottom() + (L.wide ? 17.5f : 14.0f), L.knobLabelTracking);
    }

    // 14: foot labels.
    const auto footFont = bk::sans(L.footLabelSize, true);
    shadowed("BYPASS", footFont, bk::ink::label, L.bypassFoot.x, L.bypassLabelBaseline, L.footLabelTracking);
    if (skin.secondRig)
    {
        static const char* const modes[3] = {"ONE AMP", "TWO AMPS", "TWO PLAYERS"};
        const bool mono = processor.isMonoOutput();
        const int mode = mono ? 0 : std::clamp(secondMode(), 0, 2);
        shadowed(modes[mode], footFont, mono ? col::faint.withAlpha((juce::uint8)0x99) : bk::ink::label, L.secondFoot.x,
                 L.secondLabelBaseline, L.footLabelTracking);
    }

    // 15: GATE.
    shadowed("GATE", bk::sans(L.gateLabelSize, true), bk::ink::label, L.gateLabel.x, L.gateLabel.y, L.gateLabelTracking);

    // 16: the maker's lettering and mark.
    {
        const auto makerFont = bk::serif(L.makerSize, false);
        const auto m = L.makerAnchor;
        if (skin.wood)
            drawSpaced(g, "TOLVANE", makerFont, juce::Colour(0x99060c07), m.x + 0.8f, m.y + 0.9f, L.makerTracking);
        const float side = L.houseMarkSize;
        tolvane::light::drawHouseMark(
            g, {m.x - side / 2.0f, m.y - 0.69f * makerFont.getHeight() - 3.0f - side, side, side});
        drawSpaced(g, "TOLVANE", makerFont, bk::ink::title, m.x, m.y, L.makerTracking);
    }

    // 17: the skin's caption.
    if (skin.caption.isNotEmpty())
        drawSpaced(g, skin.caption, bk::sans(L.wide ? 9.0f : 7.5f, true), col::label.withAlpha((juce::uint8)0x99),
                   L.skinTextAnchor.x, L.skinTextAnchor.y, 2.4f);

    // 18: the links (not in the board).
    const auto more = L.moreLink, manual = L.manualLink;
    if (!boardEdition() && !more.isEmpty() && !manual.isEmpty())
    {
        const auto font = bk::sans(9.0f, true);
        const auto ink = col::label.withAlpha((juce::uint8)0xbf);
        const float right = more.getRight();
        const float moreWidth = bk::spacedWidth("MORE PEDALS", font, 1.8f);
        shadowed("MORE PEDALS", font, ink, right - moreWidth / 2.0f, L.linkRuleY - 6.0f, 1.8f);
        g.setColour(juce::Colour(0x99d4b268));
        g.fillRect(right - moreWidth, L.linkRuleY - 0.5f, moreWidth, 1.0f);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, "MORE PEDALS MANUAL", 0.0f, 0.0f);
        const float top = glyphs.getBoundingBox(0, -1, false).getY();
        const float manualWidth = bk::spacedWidth("MANUAL", font, 1.8f);
        shadowed("MANUAL", font, ink, right - manualWidth / 2.0f, L.linkRuleY + 3.0f - top - 1.0f, 1.8f);
    }
}

void Face::drawMotif(juce::Graphics& g)
{
    const auto& L = layout();
    const auto c = L.motifCentre;
    const float f = L.motifScale;
    const float m = std::clamp(value("mix"), 0.0f, 1.0f);
    const float size = 0.86f + 0.14f * (1.0f - m);
    const juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::scale(f, f, c.x, c.y));
    drawRipple(g, c, state.ampLoaded, value("engaged") > 0.5f, size);
}

void Face::drawRipple(juce::Graphics& g, juce::Point<float> c, bool hasAmp, bool engaged, float size)
{
    const auto ink = panelAccent.light;
    if (hasAmp && engaged)
        for (const auto& ring : rings)
        {
            const float a = ring.age, s = ring.strength;
            if (a >= 1.0f)
                continue;
            const float e = 1.0f - a, grow = 1.0f - e * e * e;
            const float R = (150.0f * grow + 14.0f) * size, V = (30.0f * grow + 5.0f) * size;
            const float o = 1.15f * s * e * e, lw = 5.2f * a + 0.4f;
            const auto ellipse = [&](float rx, float ry, float y, float thickness, juce::Colour colour)
            {
                g.setColour(colour);
                g.drawEllipse(c.x - rx, y - ry, 2.0f * rx, 2.0f * ry, thickness);
            };
            if (skin.wood)
                ellipse(R, V, c.y + 0.8f, 3.2f, alpha(juce::Colour(0xff000c06), std::min(0.45f * o, 0.5f)));
            if (R - lw > 1.0f && V - 0.22f * lw > 0.5f)
                ellipse(R - lw, V - 0.22f * lw, c.y, 1.2f, alpha(ink, std::min(0.28f * o, 0.9f)));
            if (R > 1.0f && V > 0.5f)
                ellipse(R, V, c.y, 1.2f, alpha(ink, std::min(0.55f * o, 0.9f)));
            if (R + lw > 1.0f && V + 0.22f * lw > 0.5f)
                ellipse(R + lw, V + 0.22f * lw, c.y, 1.2f, alpha(ink, std::min(0.28f * o, 0.9f)));
        }
    if (!hasAmp)
        return;
    float hit = 0.0f;
    for (const auto& ring : rings)
        if (ring.age < 0.25f)
            hit = std::max(hit, (1.0f - 4.0f * ring.age) * ring.strength);
    juce::Colour dotColour;
    if (skin.brass)
    {
        if (hit > 0.02f)
        {
            g.setGradientFill(juce::ColourGradient(alpha(brass::amber1, 0.8f * hit), c.x, c.y, juce::Colour(0x00ff9d2e),
                                                   c.x + 9.0f, c.y, true));
            g.fillEllipse(c.x - 9.0f, c.y - 9.0f, 18.0f, 18.0f);
        }
        dotColour = alpha(brass::amber2.interpolatedWith(brass::amber1, hit), 0.35f * hit + 0.65f);
    }
    else
        dotColour = alpha(ink, 0.45f * hit + 0.45f);
    const float radius = 1.6f * hit + 2.0f;
    g.setColour(dotColour);
    g.fillEllipse(c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
}

juce::String Face::knobValueText(int slot) const
{
    if (slot < 0 || slot > 2)
        return {};
    const juce::String id = knobIds[(size_t)slot];
    const double v = knobs[(size_t)slot].getValue();
    if (id == "input" || id == "output")
    {
        double x = std::round((24.0 * v - 12.0) * 10.0) / 10.0;
        if (std::abs(x) < 0.05)
            x = 0.0;
        return (x > 0.05 ? "+" : "") + juce::String(x, 1) + " dB";
    }
    if (id == "spread")
    {
        if (!processor.isMonoOutput() && secondMode() > 1 && value("split") > 0.5f)
            return "SPLIT";
        if (v < 0.005)
            return "CENTRE";
        return juce::String((int)std::nearbyint(100.0 * v)) + "% WIDE";
    }
    return juce::String((int)std::nearbyint(100.0 * v));
}

void Face::paintFoot(juce::Graphics& g, const FootSwitch& foot, bool down) const
{
    const auto c = juce::Point<float>((float)foot.getWidth() / 2.0f, (float)foot.getHeight() / 2.0f);
    const float D = layout().footDiameter;
    const float s = physicalScale(g);
    const float d = down ? 0.985f * D : D;
    const int p = std::max(1, away(d * 168.0f / 132.0f * s));
    const auto& sprite = tolvane::sprites::scaled(tolvane::sprites::Which(2), p);
    {
        const juce::Graphics::ScopedSaveState saved(g);
        g.addTransform(juce::AffineTransform::scale(1.0f / s));
        g.drawImageAt(sprite, away(c.x * s - 0.5f * (float)p), away(c.y * s - 0.49107143f * (float)p));
    }
    if (down)
    {
        g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x1f));
        const float r = 0.33f * D;
        g.fillEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    }
}

} // namespace vantrel_ui
