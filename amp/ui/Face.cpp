// The face's skeleton: its construction from the control table (each control made, wired, added and attached in
// the table's order), its layout from the same table, its mouse input (links, ripple, knob readouts) and its paint
// order. The parts it calls live in the files Face.h lists.
#include "amp/ui/Face.h"

#include "amp/processor/Latency.h"
#include "amp/ui/FacePixels.h"
#include "framework/materials/PresetBarLookAndFeel.h"
#include "framework/platform/ExternalOpen.h"
#include "framework/platform/SafeFiles.h"
#include "framework/platform/SafeXml.h"
#include "framework/platform/DoorPropertiesFile.h"

#include <algorithm>
#include <cmath>

#ifndef VANTREL_MAKER_SITE
#define VANTREL_MAKER_SITE "https://tolvane.example/"
#endif

namespace vantrel_ui
{

using face_pixels::even;
using face_pixels::physicalScale;

namespace
{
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
// Construction: the controls of the table, each made, wired and added in the table's order

Face::Face(vantrel::VantrelProcessor& p, Skin faceSkin)
    : juce::AudioProcessorEditor(p), processor(p), skin(std::move(faceSkin)), layoutNarrow(layouts::backline(false)),
      layoutWide(layouts::backline(true)), panelAccent(skin.brass ? brassAccent() : vantrel_ui::accent()),
      accent(vantrel_ui::accent()), gateChip(*p.parameterTree().getParameter(faceControl(ControlKind::gateChip).parameter)),
      libraryTray(p, panelAccent)
{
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

    if (skin.wood)
        woodImage = juce::ImageCache::getFromMemory(art::verawoodJpg, (int)art::verawoodJpgSize);

    // The preset bar takes the house look while its parts are not yet on the face (it copies the menu colours
    // of the look they have then); the preset menu's own colours go over those.
    presetMenuLook.indexText = tolvane::materials::houseIndexText(0, 100, 9000);
    tolvane::materials::attachPresetBar(presetMenuLook, {&presetBox, &prevPreset, &nextPreset, &presetsButton});
    presetMenuLook.setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff12100e));
    presetMenuLook.setColour(juce::PopupMenu::textColourId, col::bone);
    presetMenuLook.setColour(juce::PopupMenu::headerTextColourId, panelAccent.light);
    presetMenuLook.setColour(juce::PopupMenu::highlightedBackgroundColourId, panelAccent.mid.withAlpha((juce::uint8)0x73));
    presetMenuLook.setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::white);

    for (const auto& control : kFaceControls)
        if (hasControl(control))
            addControl(control);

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

bool Face::hasControl(const FaceControl& control) const
{
    if (control.parameter != nullptr && processor.parameterTree().getParameter(control.parameter) == nullptr)
        return false;
    switch (control.needs)
    {
    case ControlNeeds::always:
        return true;
    case ControlNeeds::secondRig:
        return skin.secondRig;
    case ControlNeeds::oneRig:
        return !skin.secondRig;
    case ControlNeeds::updates:
        return updateChip != nullptr;
    }
    return false;
}

juce::Component* Face::controlComponent(const FaceControl& control)
{
    const auto i = (size_t)std::max(control.index, 0);
    // clang-format off
    switch (control.kind)
    {
    case ControlKind::gateChip: return &gateChip;
    case ControlKind::libraryTray: return &libraryTray;
    case ControlKind::updateChip: return updateChip.get();
    case ControlKind::knob: return &knobs[i];
    case ControlKind::toneFader: return &toneFaders[i];
    case ControlKind::ampTile: return &ampTiles[i];
    case ControlKind::ampScreen: return ampScreen.get();
    case ControlKind::plate: return &plates[i];
    case ControlKind::secondFoot: return &secondFoot;
    case ControlKind::doorButton: return &doorButton;
    case ControlKind::secondMenu: return secondMenu.get();
    case ControlKind::bypassFoot: return &bypassFoot;
    case ControlKind::powerDot: return &powerDot;
    case ControlKind::presetBox: return &presetBox;
    case ControlKind::presetStep: return control.index < 0 ? &prevPreset : &nextPreset;
    case ControlKind::presetMenu: return &presetsButton;
    case ControlKind::presetsPill: return &presetsPill;
    case ControlKind::presetPanel: return &presetPanel;
    }
    // clang-format on
    return nullptr;
}

void Face::addControl(const FaceControl& control)
{
    auto* component = prepareControl(control);
    if (component == nullptr)
        return;
    if (control.shown)
        addAndMakeVisible(component);
    else
        addChildComponent(component);
    attachControl(control);
}

juce::Component* Face::prepareControl(const FaceControl& control)
{
    switch (control.kind)
    {
    case ControlKind::knob:
        prepareKnob(control);
        break;
    case ControlKind::toneFader:
    {
        const int i = control.index;
        toneFaders[(size_t)i].label = control.label;
        toneFaders[(size_t)i].onDoubleClick = [this, i](bk::ToneFader&) { typeIntoFader(i); };
        break;
    }
    case ControlKind::ampTile:
    {
        const int i = control.index;
        ampTiles[(size_t)i].onClick = [this, i] { openAmpScreen(i); };
        break;
    }
    case ControlKind::ampScreen:
        makeAmpScreen();
        break;
    case ControlKind::plate:
        preparePlate(control);
        break;
    case ControlKind::secondFoot:
        secondFoot.painter = [this](juce::Graphics& g, bool down) { paintFoot(g, secondFoot, down); };
        secondFoot.round = skin.brass;
        secondFoot.setClickingTogglesState(false);
        secondFoot.onClick = [this]
        {
            cycleSecond();
            refresh(); // the mode's name under the foot is part of the static layer
        };
        break;
    case ControlKind::doorButton:
        doorButton.onClick = [this] { openSecondMenu(); };
        break;
    case ControlKind::secondMenu:
        makeSecondMenu();
        break;
    case ControlKind::bypassFoot:
        bypassFoot.painter = [this](juce::Graphics& g, bool down) { paintFoot(g, bypassFoot, down); };
        bypassFoot.round = skin.brass;
        bypassFoot.setClickingTogglesState(true);
        // The veil and the lamp follow "engaged"; the attachment sets it, the face shows it.
        bypassFoot.onClick = [this] { repaint(); };
        break;
    case ControlKind::powerDot:
        powerDot.accent = accent;
        powerDot.onClick = [this] { repaint(); };
        break;
    case ControlKind::presetBox:
        presetBox.setTextWhenNothingSelected(control.label);
        presetBox.onPopup = [this] { showPresetMenu(); };
        break;
    case ControlKind::presetStep:
    {
        auto& step = control.index < 0 ? prevPreset : nextPreset;
        step.setLookAndFeel(&chevronLook);
        step.onClick = [this, direction = control.index] { stepPreset(direction); };
        break;
    }
    case ControlKind::presetMenu:
        presetsButton.onClick = [this] { showPresetMenu(); };
        break;
    case ControlKind::presetsPill:
        presetsPill.onClick = [this] { showPresetMenu(); };
        break;
    case ControlKind::presetPanel:
        presetPanel.onCommit = [this](PresetPanel::Kind kind, juce::String name, juce::String typed)
        { commitPreset(kind, name, typed); };
        presetPanel.onClose = [this] { repaint(); };
        break;
    case ControlKind::libraryTray:
        libraryTray.setYouLabel(skin.secondRig);
        libraryTray.setOnChange([this] { refresh(); });
        libraryTray.setOnClose([this] { repaint(); });
        break;
    case ControlKind::gateChip:
    case ControlKind::updateChip:
        break;
    }

    auto* component = controlComponent(control);
    if (component != nullptr && control.name != nullptr)
        component->setName(control.name);
    // The preset bar's parts keep the pointing hand even while disabled.
    if (control.kind == ControlKind::presetBox || control.kind == ControlKind::presetStep ||
        control.kind == ControlKind::presetMenu)
        pointable(*component, true);
    return component;
}

void Face::prepareKnob(const FaceControl& control)
{
    const int i = control.index;
    auto& knob = knobs[(size_t)i];
    knobIds[(size_t)i] = control.parameter;
    knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    knob.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    knob.setLookAndFeel(&knobLook);
    knob.onValueChange = [this] { repaint(); };
    knob.onDoubleClick = [this, i] { typeIntoKnob(i); };
    // The spread knob draws the two players' hands.
    if (skin.secondRig && i == 1)
        knob.getProperties().set(bk::KnobLook::kHands, true);
}

void Face::preparePlate(const FaceControl& control)
{
    auto& plate = plates[(size_t)control.index];
    const auto slot = vantrel::Slot(control.index);
    const char* switchId = control.parameter;
    plate.onClick = [this, slot] { openTray(slot); };
    plate.onClear = [this, slot]
    {
        processor.clearSlot(slot);
        refresh();
    };
    plate.onSwitch = [this, switchId]
    {
        flipSwitch(switchId);
        refresh();
    };
    plate.onStep = [this, slot](int direction) { stepSlot(slot, direction); };
}

void Face::makeAmpScreen()
{
    ampScreen = std::make_unique<AmpScreen>(processor, panelAccent);
    ampScreen->onClose = [this]
    {
        closeTypeIn(true);
        repaint();
    };
    ampScreen->onTypeIn = [this](bk::ToneFader& fader, std::function<double(const juce::String&, bool&)> parse)
    { typeIntoFader(fader, std::move(parse)); };
}

void Face::makeSecondMenu()
{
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
}

void Face::attachControl(const FaceControl& control)
{
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    const auto i = (size_t)std::max(control.index, 0);
    switch (control.kind)
    {
    case ControlKind::knob:
        knobAttachments[i] = std::make_unique<SliderAttachment>(processor.parameterTree(), control.parameter, knobs[i]);
        break;
    case ControlKind::toneFader:
        toneAttachments[i] = std::make_unique<SliderAttachment>(processor.parameterTree(), control.parameter, toneFaders[i]);
        break;
    case ControlKind::bypassFoot:
        footAttachment = std::make_unique<ButtonAttachment>(processor.parameterTree(), control.parameter, bypassFoot);
        break;
    case ControlKind::powerDot:
        powerAttachment = std::make_unique<ButtonAttachment>(processor.parameterTree(), control.parameter, powerDot);
        break;
    case ControlKind::updateChip:
    {
        juce::Component::SafePointer<Face> self(this);
        updates->startAsync(
            [self](tolvane::UpdateInfo info)
            {
                if (self != nullptr)
                    self->onUpdateInfo(info);
            });
        break;
    }
    default:
        break;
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

//======================================================================================================================
// Layout and input

void Face::resized()
{
    paintCache = {};
    const auto fitted = layouts::fit((float)getWidth(), (float)getHeight());
    wideLayout = fitted.wide;
    scale = fitted.scale;
    offset = fitted.offset;
    const auto& L = layout();
    const auto transform = juce::AffineTransform::scale(scale).translated(offset);

    for (int s = 0; s < 4; ++s)
        plates[(size_t)s].geometry = vantrel::isAmpSlot(vantrel::Slot(s)) ? L.ampPlateGeometry : L.cabPlateGeometry;
    for (auto& fader : toneFaders)
    {
        fader.geometry = L.faderGeometry;
        fader.repaint();
    }
    for (auto& tile : ampTiles)
        tile.compact = !L.wide;

    for (const auto& control : kFaceControls)
        if (hasControl(control))
            placeControl(control, transform);

    // What the table's places leave to the face: the door's label, the canvas-wide panels, the tiles' fit, the
    // hidden and the optional controls, and the update chip in window pixels.
    if (skin.secondRig)
    {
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
    for (auto& tile : ampTiles)
    {
        tile.target = tile.getBounds();
        tile.fit();
    }
    powerDot.setVisible(false);

    presetsButton.setVisible(false);
    const bool pill = L.presetsPill.getWidth() > 0 && L.presetsPill.getHeight() > 0;
    presetsPill.setVisible(pill);
    if (pill)
    {
        presetsPill.setTransform(transform);
        presetsPill.setBounds(layouts::canvasBounds(L.presetsPill));
    }
    presetMenuLook.barArea = L.presetMenuAnchor;

    if (updateChip != nullptr)
    {
        const auto a = L.updateChipAnchor;
        updateChip->setTransform({});
        updateChip->setBounds(even((a.x - 150.0f) * scale + offset.x), even((a.y - 11.0f) * scale + offset.y),
                              even(150.0f * scale), even(22.0f * scale));
    }
}

void Face::placeControl(const FaceControl& control, const juce::AffineTransform& transform)
{
    auto* component = controlComponent(control);
    if (component == nullptr)
        return;
    const auto& L = layout();
    switch (control.place.how)
    {
    case Placement::body:
        component->setTransform(transform);
        component->setBounds(layouts::bodyBounds(L, control.place.area(L)));
        break;
    case Placement::canvas:
        component->setTransform(transform);
        component->setBounds(layouts::canvasBounds(control.place.area(L)));
        break;
    case Placement::foot:
        placeFoot(control.kind == ControlKind::bypassFoot ? bypassFoot : secondFoot, control.place.centre(L));
        break;
    case Placement::own:
        break;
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
// Paint order: the static layer (the body and the preset well) kept as a picture, then the body's moving layer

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

} // namespace vantrel_ui
