// The TONE3000 panel: its layout at the edges, its views driven by a real session (the offline fixture, or a
// signed-out one whose browser is a recording launcher), its links, its lettering helpers and snapshots.
#include "amp/tone3000/panel/T3KLettering.h"
#include "amp/tone3000/panel/T3KPanel.h"
#include "amp/tone3000/t3k/TokenStore.h"
#include "framework/fonts/Fonts.h"
#include "framework/platform/ExternalOpen.h"
#include "tests/amp/tone3000/panel/PanelTestSupport.h"
#include "tests/amp/ui/TrayFixtures.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/FreshHome.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <set>

// Every test of this suite (the whole binary) signs in and out under a home of its own.
TOLVANE_FRESH_HOME_FOR_EVERY_TEST();

namespace
{
using namespace vantrel;
using namespace vantrel::test;
using vantrel::t3k::Session;
using vantrel_ui::T3KLettering;
using vantrel_ui::T3KPanel;

constexpr float kScale = 2.0f;

/** Records what the panel hands to the desktop, starting nothing (or failing, when told to). */
struct RecordingLauncher
{
    RecordingLauncher()
    {
        previous = tolvane::setExternalLauncher(
            [this](const juce::StringArray& argv)
            {
                opened.push_back(argv);
                return succeed;
            });
    }
    ~RecordingLauncher() { tolvane::setExternalLauncher(previous); }

    /** The addresses opened, in order (the last argument of each launch). */
    std::vector<juce::String> addresses() const
    {
        std::vector<juce::String> out;
        for (const auto& argv : opened)
            out.push_back(argv[argv.size() - 1]);
        return out;
    }

    std::vector<juce::StringArray> opened;
    bool succeed = true;
    tolvane::ExternalLauncher previous;
};

using vantrel::t3k::test::settle;

class PanelTest : public TrayTest
{
protected:
    std::unique_ptr<T3KPanel> panel;
    std::optional<tolvane::test::ScopedEnvironment> fixtureVariable;

    void SetUp() override { vantrel::t3k::test::forgetSignIn(); }

    void TearDown() override
    {
        panel.reset();
        TrayTest::TearDown();
        settle(5);
    }

    /** Sessions from here on answer from the committed offline fixture (signed in as "fixture_player"). */
    void useFixture()
    {
        fixtureVariable.emplace(Session::kFixtureVariable, (tolvane::test::fixturesDir() / "t3k").string());
    }

    T3KPanel& makePanel(int width, int height, bool amp = true)
    {
        panel.reset();
        panel = std::make_unique<T3KPanel>(*processor, vantrel_ui::brassAccent());
        panel->ampMode = amp;
        panel->setBounds(0, 0, width, height);
        settle();
        return *panel;
    }

    /** The names of the visible hit buttons, in order. */
    std::vector<juce::String> hitNames() const
    {
        std::vector<juce::String> out;
        for (const auto& hit : panel->hitAreas.hits)
            if (hit->isVisible())
                out.push_back(hit->getButtonText());
        return out;
    }

    vantrel_ui::HitAreas::Hit* hit(const juce::String& name) const
    {
        for (const auto& h : panel->hitAreas.hits)
            if (h->isVisible() && h->getButtonText() == name)
                return h.get();
        return nullptr;
    }

    void click(juce::Button& button)
    {
        button.triggerClick();
        settle();
    }

    void mouseUpAt(juce::Point<float> at) { panel->mouseUp(tolvane::test::mouseAt(*panel, at, {})); }

    static ::t3k::ui::Tone fixtureTone(int id)
    {
        const auto file = juce::File(juce::String((tolvane::test::fixturesDir() / "t3k").string()) + "/tone_" +
                                     juce::String(id) + ".json");
        return ::t3k::ui::Tone::parse(juce::JSON::parse(file.loadFileAsString()));
    }

    static std::vector<::t3k::ui::Model> someModels(int n)
    {
        std::vector<::t3k::ui::Model> out;
        for (int i = 0; i < n; ++i)
        {
            ::t3k::ui::Model m;
            m.id = 900 + i;
            m.name = "Capture " + juce::String(i + 1);
            out.push_back(m);
        }
        return out;
    }

    void snapshot(const juce::String& name)
    {
        panel->resized();
        // Pictures asked for by the first painting arrive before the one written down.
        {
            juce::Image scratch(juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
            juce::Graphics g(scratch);
            panel->paintEntireComponent(g, true);
        }
        settle(300);
        juce::Image image(juce::Image::ARGB, (int)(panel->getWidth() * kScale), (int)(panel->getHeight() * kScale),
                          true);
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colour(0xff0b0e0c)); // the tray's body
            g.addTransform(juce::AffineTransform::scale(kScale));
            panel->paintEntireComponent(g, true);
        }
        const auto file = juce::File(tolvane::test::outputFolder("amp").string()).getChildFile(name);
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Layout

TEST_F(PanelTest, SplashLogoAtTheNarrowAndWideWidths)
{
    struct Case
    {
        int width;
        juce::Rectangle<float> logo;
    };
    for (const auto& c :
         {Case{500, {18.0f + (464 - 150) / 2, 26, 150, 44}}, Case{501, {18.0f + (465 - 120) / 2, 10, 120, 34}}})
    {
        auto& p = makePanel(c.width, 428);
        p.show(T3KPanel::splash);
        EXPECT_EQ(p.logoArea, c.logo) << c.width;
        EXPECT_TRUE(p.mainButton.isVisible() && p.secondButton.isVisible() && p.doneButton.isVisible());
        EXPECT_FALSE(p.list.isVisible() || p.search.isVisible() || p.addAllButton.isVisible());
    }
}

TEST_F(PanelTest, AShortPanelGivesTheFooterEverythingAndNothingIsNegative)
{
    useFixture();
    auto& p = makePanel(358, 30);
    for (auto v : {T3KPanel::splash, T3KPanel::mine, T3KPanel::browse, T3KPanel::details, T3KPanel::deleteAccount})
    {
        p.tone = fixtureTone(52053);
        p.models = someModels(3);
        p.show(v);
        EXPECT_EQ(p.poweredArea.getHeight(), 0.0f);
        EXPECT_EQ(p.statusArea.getHeight(), 0);
        for (const auto& r :
             {p.logoArea, p.signOutArea, p.deleteArea, p.backArea, p.markArea, p.pictureArea, p.titleArea, p.linkArea})
            EXPECT_GE(std::min(r.getWidth(), r.getHeight()), 0.0f) << v;
        for (juce::Component* c :
             {(juce::Component*)&p.list, (juce::Component*)&p.search, (juce::Component*)&p.mainButton,
              (juce::Component*)&p.secondButton, (juce::Component*)&p.doneButton})
            EXPECT_GE(std::min(c->getWidth(), c->getHeight()), 0) << v;
        if (p.list.isVisible())
        {
            EXPECT_EQ(p.list.getHeight(), 0) << v;
        }
    }
}

TEST_F(PanelTest, CabinetBrowseHasNoChipsAndTheListBelowTheSearch)
{
    useFixture();
    auto& p = makePanel(1172, 398, false);
    p.adjustable = true;
    p.show(T3KPanel::browse);
    EXPECT_TRUE(p.chips.empty());
    EXPECT_TRUE(p.adjustableNoteArea.isEmpty());
    EXPECT_EQ(p.search.getBounds(), juce::Rectangle<int>(12, 0, 1148, 26));
    EXPECT_EQ(p.list.getY(), 26 + 6 + 12);
    EXPECT_EQ(p.list.getRowHeight(), 58);
    EXPECT_EQ(p.search.getTextToShowWhenEmpty(), "Search TONE3000 cabinets");
}

TEST_F(PanelTest, ChipsWrapAndTheAdjustableIndent)
{
    useFixture();
    for (int width : {1172, 358, 300, 200})
    {
        auto& p = makePanel(width, 428);
        p.adjustable = true;
        p.show(T3KPanel::browse);
        ASSERT_EQ(p.chips.size(), 5u);
        const float top = p.chips.front().bounds.getY();
        EXPECT_EQ(top, 32.0f);
        for (size_t i = 1; i < p.chips.size(); ++i)
        {
            const auto& before = p.chips[i - 1].bounds;
            const auto& chip = p.chips[i].bounds;
            const float gap = p.chips[i].key == "adjustable" ? 20.0f : 6.0f;
            if (chip.getY() == before.getY())
            {
                EXPECT_FLOAT_EQ(chip.getX(), before.getRight() + gap) << width << " " << p.chips[i].key;
            }
            else
            {
                EXPECT_EQ(chip.getY(), before.getY() + 25.0f) << width;
                EXPECT_EQ(chip.getX(), 12.0f) << width << " wrapped chips start at the margin, unindented";
                EXPECT_GT(before.getRight() + gap + chip.getWidth(), (float)(width - 12));
            }
            EXPECT_LE(chip.getRight(), std::max((float)(width - 12), 12.0f + chip.getWidth()));
        }
        // The note sits under the strip and the list 12 below the note's 6-pixel gap.
        const float stripBottom = p.chips.back().bounds.getY() + 20.0f;
        const int stripHeight = (int)(stripBottom - top) + 8;
        EXPECT_EQ(p.adjustableNoteArea.getY(), top + (float)stripHeight) << width;
        EXPECT_EQ(p.adjustableNoteArea.getHeight(), width > 600 ? 14.0f : 26.0f);
        EXPECT_EQ(p.list.getY(), (int)p.adjustableNoteArea.getBottom() + 6 + 12);
        if (width == 1172)
        {
            EXPECT_EQ(p.chips.back().bounds.getY(), top) << "wide: one line";
        }
        if (width == 200)
        {
            EXPECT_GT(p.chips.back().bounds.getY(), top) << "narrow: wrapped";
        }
    }
}

TEST_F(PanelTest, NarrowDetailsPictureShrinksForThreeModels)
{
    useFixture();
    // Remaining height below the back row: 390 - 36 - 12 - 20 - 22 = 300.
    auto& p = makePanel(358, 390);
    p.tone = fixtureTone(52053);
    p.models = someModels(3);
    p.show(T3KPanel::details);
    EXPECT_EQ(p.pictureArea, juce::Rectangle<float>(12, 22, 334, 98));
    EXPECT_EQ(p.titleArea.getY(), 22.0f + 98 + 8);

    p.models = someModels(1); // need 26, d = 40: the full 110
    p.resized();
    EXPECT_EQ(p.pictureArea.getHeight(), 110.0f);
    p.models = someModels(9); // need 95, d = -29
    p.resized();
    EXPECT_EQ(p.pictureArea.getHeight(), 81.0f);
    p.tone->images.clear();
    p.resized();
    EXPECT_EQ(p.pictureArea.getHeight(), 0.0f);
}

TEST_F(PanelTest, DetailsRowsShortenSoTheNextOneShows)
{
    useFixture();
    // Wide: the list's height is R - 14 - 6 - 8 with R = h - 90; 308 gives 190.
    auto& p = makePanel(1172, 308);
    p.tone = fixtureTone(52053);
    p.tone->images.clear();
    p.models = someModels(10);
    p.show(T3KPanel::details);
    EXPECT_EQ(p.list.getHeight(), 190);
    EXPECT_EQ(p.list.getRowHeight(), 24);
    EXPECT_TRUE(p.addAllButton.isVisible()) << "a capture tone with ten models in a capture panel";

    p.models = someModels(7); // all seven fit: rows keep their height
    p.resized();
    EXPECT_EQ(p.list.getRowHeight(), 26);

    p.ampMode = false; // a capture tone in a cabinet panel: two buttons
    p.resized();
    EXPECT_FALSE(p.addAllButton.isVisible());
}

// ---------------------------------------------------------------------------------------------------------------
// Views and the session

TEST_F(PanelTest, TheTrayBringsASignedInPanelBackToItsListViews)
{
    useFixture();
    makeTray(358, 460);
    tray->open(AmpA);
    tray->setSource(true);
    settle();
    auto* p = tray->t3kPanel();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->signedIn()) << "the panel answers from the session";
    EXPECT_EQ(p->view, T3KPanel::mine);

    struct Case
    {
        T3KPanel::View last, shown;
    };
    for (const auto& c : {Case{T3KPanel::browse, T3KPanel::browse}, Case{T3KPanel::details, T3KPanel::mine},
                          Case{T3KPanel::deleteAccount, T3KPanel::mine}, Case{T3KPanel::splash, T3KPanel::mine}})
    {
        p->show(c.last);
        tray->setSource(false);
        tray->setSource(true);
        EXPECT_EQ(p->view, c.shown) << c.last;
    }
}

TEST_F(PanelTest, SignInWaitsCancelsAndShowsItsError)
{
    RecordingLauncher launcher;
    vantrel::t3k::test::configureService(processor->modelLibrary().root, "https://tone3000.example");
    auto& p = makePanel(358, 428);
    ASSERT_FALSE(p.signedIn());
    p.show(T3KPanel::splash);
    EXPECT_EQ(p.mainButton.label, "SIGN IN TO TONE3000");
    EXPECT_EQ(p.secondButton.label, "NOT NOW");
    EXPECT_TRUE(p.mainButton.primary);

    click(p.mainButton);
    ASSERT_EQ(p.session->state, Session::waiting);
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_TRUE(launcher.addresses()[0].contains(Session::kAuthorizePath));
    EXPECT_EQ(p.view, T3KPanel::splash);
    EXPECT_EQ(p.mainButton.label, "WAITING FOR TONE3000");
    EXPECT_EQ(p.mainButton.getButtonText(), "WAITING FOR TONE3000");
    EXPECT_EQ(p.secondButton.label, "CANCEL");

    click(p.mainButton); // waiting: nothing
    EXPECT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(p.session->state, Session::waiting);

    click(p.secondButton); // CANCEL
    EXPECT_EQ(p.session->state, Session::signedOut);
    EXPECT_EQ(p.mainButton.label, "SIGN IN TO TONE3000");
    EXPECT_EQ(p.secondButton.label, "NOT NOW");
    EXPECT_TRUE(p.message.isEmpty());

    int left = 0;
    p.onLeave = [&] { ++left; };
    click(p.secondButton); // NOT NOW
    EXPECT_EQ(left, 1);

    launcher.succeed = false; // the browser cannot be opened: the address is offered, the sign-in waits on
    click(p.mainButton);
    settle();
    EXPECT_EQ(p.session->state, Session::waiting);
    EXPECT_EQ(p.view, T3KPanel::splash);
    EXPECT_EQ(p.message, Session::kOpenItYourself);
    ASSERT_TRUE(p.addressField.isVisible() && p.copyButton.isVisible());
    EXPECT_EQ(p.addressField.getText(), p.session->manualAddress);
    EXPECT_TRUE(p.addressField.isReadOnly());
    click(p.copyButton);
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), p.session->manualAddress);
    click(p.secondButton); // CANCEL
    EXPECT_FALSE(p.addressField.isVisible());
    p.show(T3KPanel::deleteAccount);
    EXPECT_TRUE(p.message.isEmpty()) << "the next view clears it";

    // Signed out, `mine` lays out its texts but offers no sign-out or deletion.
    p.show(T3KPanel::mine);
    const auto names = hitNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "SIGN OUT"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "DELETE TONE3000 ACCOUNT"), 0);
    EXPECT_FALSE(p.signOutArea.isEmpty());
}

TEST_F(PanelTest, SignedInViewsNavigateAndNameTheirHits)
{
    useFixture();
    auto& p = makePanel(1172, 398);
    ASSERT_TRUE(p.signedIn());
    p.show(T3KPanel::mine);
    EXPECT_EQ(hitNames(), (std::vector<juce::String>{"SIGN OUT", "DELETE TONE3000 ACCOUNT", "DOWNLOADED",
                                                     juce::String::fromUTF8("\xe2\x98\x85 FAVORITES"), "CREATED"}));
    for (const auto& h : p.hitAreas.hits)
        if (h->isVisible())
        {
            EXPECT_EQ(h->getName(), h->getButtonText());
            EXPECT_EQ(h->getTitle(), h->getButtonText());
        }
    EXPECT_EQ(p.mainButton.label, "BROWSE TONE3000");
    EXPECT_TRUE(p.mainButton.primary);

    click(*hit("CREATED"));
    EXPECT_EQ(p.mineChip, "created");
    click(p.mainButton);
    EXPECT_EQ(p.view, T3KPanel::browse);
    EXPECT_EQ(p.mainButton.label, "MY TONE3000");
    EXPECT_FALSE(p.mainButton.primary);
    EXPECT_EQ(p.search.getTextToShowWhenEmpty(), "Search TONE3000: amp, pedal, maker, tone");
    EXPECT_EQ(hitNames(), (std::vector<juce::String>{"ALL", "AMP", "AMP + CAB", "PEDAL", "ADJUSTABLE"}));

    // The chip already chosen changes nothing; ADJUSTABLE always toggles.
    p.pressChip("all");
    EXPECT_EQ(p.gearChip, "all");
    click(*hit("AMP"));
    EXPECT_EQ(p.gearChip, "amp");
    click(*hit("ADJUSTABLE"));
    EXPECT_TRUE(p.adjustable);
    EXPECT_FALSE(p.adjustableNoteArea.isEmpty());
    click(*hit("ADJUSTABLE"));
    EXPECT_FALSE(p.adjustable);

    // In `details` a click where a chip was does nothing; BACK returns.
    const auto chipSpot = p.chips[3].bounds.getCentre();
    p.returnView = T3KPanel::browse;
    p.show(T3KPanel::details);
    EXPECT_TRUE(p.chips.empty());
    EXPECT_EQ(hitNames(), (std::vector<juce::String>{"BACK", "VIEW ON TONE3000"}));
    mouseUpAt(chipSpot);
    EXPECT_EQ(p.view, T3KPanel::details);
    EXPECT_EQ(p.gearChip, "amp");
    mouseUpAt(p.backArea.getCentre());
    EXPECT_EQ(p.view, T3KPanel::browse);

    click(p.mainButton);
    EXPECT_EQ(p.view, T3KPanel::mine);
    click(*hit("DELETE TONE3000 ACCOUNT"));
    EXPECT_EQ(p.view, T3KPanel::deleteAccount);
    EXPECT_EQ(p.secondButton.label, "CANCEL");
    EXPECT_TRUE(p.list.isVisible() == false && p.doneButton.isVisible() == false);
    click(p.secondButton);
    EXPECT_EQ(p.view, T3KPanel::mine);

    int closed = 0;
    p.onClose = [&] { ++closed; };
    click(p.doneButton);
    EXPECT_EQ(closed, 1);
}

TEST_F(PanelTest, AClickOnSignOutAndAChipOnlySignsOut)
{
    useFixture();
    auto& p = makePanel(1172, 398);
    p.show(T3KPanel::mine);
    // A chip laid over the sign-out text.
    p.chips.push_back({"fav", "FAV", p.signOutArea});
    mouseUpAt(p.signOutArea.getCentre());
    EXPECT_EQ(p.mineChip, "down");
    EXPECT_EQ(p.session->state, Session::signedOut);
    settle();
    EXPECT_EQ(p.view, T3KPanel::splash) << "the change message shows the splash";

    // A click on a chip by itself presses it.
    p.session->open({}); // already open: nothing
    p.view = T3KPanel::mine;
    p.resized();
    mouseUpAt(p.chips[1].bounds.getCentre());
    EXPECT_EQ(p.mineChip, "fav");
}

TEST_F(PanelTest, TheLinkOpensOnlyAnHttpsToneAddress)
{
    useFixture();
    RecordingLauncher launcher;
    auto& p = makePanel(358, 428);
    p.tone = fixtureTone(52053);
    p.show(T3KPanel::details);
    click(*hit("VIEW ON TONE3000"));
    EXPECT_EQ(launcher.addresses(), std::vector<juce::String>{"https://www.tone3000.invalid/tones/52053"});

    for (const auto* address : {"file:///etc/passwd", "javascript:alert(1)", "https://evil.invalid/a b", ""})
    {
        p.tone->url = address;
        click(*hit("VIEW ON TONE3000"));
        mouseUpAt(p.linkArea.getCentre());
    }
    EXPECT_EQ(launcher.opened.size(), 1u) << "refused addresses open nothing";
}

TEST_F(PanelTest, EmailOpensTheSupportAddressThenSignsOut)
{
    useFixture();
    RecordingLauncher launcher;
    auto& p = makePanel(358, 428);
    p.show(T3KPanel::deleteAccount);
    EXPECT_EQ(p.mainButton.label, "EMAIL TONE3000");
    click(p.mainButton);
    EXPECT_EQ(launcher.addresses(),
              std::vector<juce::String>{"mailto:support@tone3000.invalid?subject=Delete%20my%20TONE3000%20account"});
    EXPECT_EQ(p.session->state, Session::signedOut);
    EXPECT_EQ(p.view, T3KPanel::splash);
}

TEST_F(PanelTest, CreatorPicturesAreAskedForOnceAndReachOnlyALivePanel)
{
    useFixture();
    auto& p = makePanel(358, 428);
    const auto paintOnce = [&]
    {
        juce::Image scratch(juce::Image::ARGB, 358, 428, true);
        juce::Graphics g(scratch);
        p.paintEntireComponent(g, true);
    };
    p.tone = fixtureTone(52053);
    p.show(T3KPanel::details);
    paintOnce();
    const juce::String url = "https://images.tone3000.invalid/avatars/brassworks.jpg";
    ASSERT_EQ(p.avatars.size(), 1u);
    ASSERT_EQ(p.avatars.count(url), 1u);
    for (int i = 0; i < 100 && !p.avatars[url].isValid(); ++i)
        settle(20);
    EXPECT_TRUE(p.avatars[url].isValid());
    paintOnce();
    EXPECT_EQ(p.avatars.size(), 1u) << "asked for once";

    p.show(T3KPanel::mine);
    paintOnce();
    EXPECT_EQ(p.avatars.count(""), 0u) << "the fixture player has no picture: the initial is drawn";

    // A picture still on its way when the panel goes is dropped.
    p.tone->user->avatarUrl = "https://images.tone3000.invalid/avatars/glasshouse.jpg";
    paintOnce();
    juce::SharedResourcePointer<Session> keep; // the session outlives the panel
    panel.reset();
    settle(300);
    SUCCEED();
}

// ---------------------------------------------------------------------------------------------------------------
// Lettering and drawing

TEST_F(PanelTest, SpacedWidthsAndLeftSpacedText)
{
    tolvane::fonts::install();
    const auto font = vantrel_ui::bk::sans(7.5f, true);
    EXPECT_EQ(T3KLettering::spacedWidth("", font), 0.0f);
    EXPECT_FLOAT_EQ(T3KLettering::spacedWidth("W", font), font.getStringWidthFloat("W"));
    float sum = 0;
    for (auto c : juce::String("SIGN OUT"))
        sum += font.getStringWidthFloat(juce::String::charToString(c));
    EXPECT_NEAR(T3KLettering::spacedWidth("SIGN OUT", font), sum + 7 * 1.4f, 1e-3);

    const float a = font.getStringWidthFloat("A"), b = font.getStringWidthFloat("B");
    struct Case
    {
        float maxWidth;
        const char* kept;
    };
    for (const auto& c : {Case{a - 0.01f, ""}, Case{a, "A"}, Case{a + 2.0f + b - 0.01f, "A"}, Case{a + 2.0f + b, "AB"},
                          Case{1000.0f, "ABBA"}})
        EXPECT_EQ(T3KLettering::fitLeftSpaced("ABBA", font, 2.0f, c.maxWidth).first, c.kept) << c.maxWidth;

    // Drawn: nothing when the first letter does not fit, else starting at x.
    for (float maxWidth : {a - 0.5f, 1000.0f})
    {
        tolvane::test::RecordingContext context;
        {
            juce::Graphics g(context);
            T3KLettering::drawLeftSpaced(g, "ABBA", font, juce::Colours::white, 40.0f, 50.0f, 2.0f, maxWidth);
        }
        const auto glyphs = context.ofKind(tolvane::test::DrawCall::Glyph);
        if (maxWidth < a)
        {
            EXPECT_TRUE(glyphs.empty());
            continue;
        }
        ASSERT_FALSE(glyphs.empty());
        float left = 1e9f;
        std::set<int> numbers;
        for (const auto& glyph : glyphs)
        {
            left = std::min(left, glyph.x());
            numbers.insert(glyph.glyphNumber);
        }
        EXPECT_NEAR(left, 40.0f, 1.0f);
        EXPECT_EQ(numbers.size(), 2u) << "A and B";
    }
}

TEST_F(PanelTest, LicenceBadges)
{
    const std::vector<std::pair<const char*, const char*>> table{{"t3k", "TONE3000 LICENSE"},
                                                                 {"cc-by", "CC BY"},
                                                                 {"cc-by-sa", "CC BY-SA"},
                                                                 {"cc-by-nc", "CC BY-NC"},
                                                                 {"cc-by-nc-sa", "CC BY-NC-SA"},
                                                                 {"cc-by-nd", "CC BY-ND"},
                                                                 {"cc-by-nc-nd", "CC BY-NC-ND"},
                                                                 {"cco", "CC0"},
                                                                 {"CC-BY", "CC-BY"},
                                                                 {"gpl-3.0", "GPL-3.0"}};
    for (const auto& [licence, badge] : table)
        EXPECT_EQ(T3KLettering::licenceBadge(licence), badge) << licence;
}

TEST_F(PanelTest, ASettingsFileThatCanBeNeitherReadNorMovedAsideIsNamed)
{
    // The settings file cannot be read, and its folder refuses the move that would set it aside.
    const auto sessionFolder = Session::folderFor(juce::File(juce::String(libraryRoot.string())));
    ASSERT_TRUE(sessionFolder.createDirectory());
    const auto file = sessionFolder.getChildFile(::t3k::ui::UiPrefs::kFileName);
    ASSERT_TRUE(
        file.replaceWithText(R"(<PROPERTIES><VALUE name="tolvane.t3k.clientId" val="t3k_pub_x"/></PROPERTIES>)"));
    tolvane::test::reachableByAnyone(folder);
    const auto modes = [&](int fileMode, int folderMode)
    {
        return ::chmod(file.getFullPathName().toRawUTF8(), (mode_t)fileMode) == 0 &&
               ::chmod(sessionFolder.getFullPathName().toRawUTF8(), (mode_t)folderMode) == 0;
    };
    ASSERT_TRUE(modes(0, 0555));

    juce::SharedResourcePointer<Session> session; // the panel made below shares it, already open
    bool opened = false;
    {
        // The superuser reads and moves whatever the modes say: the session is opened as "nobody".
        const tolvane::test::AsOrdinaryUser ordinary;
        if (ordinary.stopped())
        {
            session->open(sessionFolder);
            opened = true;
        }
    }
    ASSERT_TRUE(modes(0644, 0755));
    if (!opened)
        GTEST_SKIP() << "this process can take no other identity, and file modes do not stop it";

    const auto sentence = "The TONE3000 settings file " + file.getFullPathName() +
                          " cannot be read or moved aside. Sign-ins are not kept until it is removed.";
    EXPECT_EQ(session->lastError, sentence);
    EXPECT_EQ(session->settings, nullptr) << "the session runs on memory alone";
    EXPECT_EQ(file.loadFileAsString().length(), 77) << "the file is left as it was, where it was";
    EXPECT_EQ(sessionFolder.findChildFiles(juce::File::findFiles, false, "session*").size(), 1);

    // The splash of the signed-out panel (as the tray shows it) gives the sentence.
    auto& p = makePanel(1172, 398);
    EXPECT_EQ(p.session->state, Session::signedOut);
    p.show(T3KPanel::splash);
    EXPECT_EQ(p.message, sentence);
    snapshot("t3k_settings_file_unusable.png");
}

TEST_F(PanelTest, AMessageIsDrawnOverANote)
{
    tolvane::fonts::install();
    auto& p = makePanel(358, 428);
    p.show(T3KPanel::splash);
    const auto inks = [&]
    {
        tolvane::test::RecordingContext context;
        {
            juce::Graphics g(context);
            p.paint(g);
        }
        std::set<juce::uint32> out;
        for (const auto& glyph : context.ofKind(tolvane::test::DrawCall::Glyph))
            out.insert(glyph.colour().getARGB());
        return out;
    };
    const auto error = juce::Colour(0xffd98a7a).getARGB();
    const auto noteInk = vantrel_ui::brassAccent().light.getARGB();

    p.message = "TONE3000 did not answer (500).";
    p.note = "Loaded. Play.";
    auto drawn = inks();
    EXPECT_TRUE(drawn.count(error));
    EXPECT_FALSE(drawn.count(noteInk));

    p.message.clear();
    drawn = inks();
    EXPECT_FALSE(drawn.count(error));
    EXPECT_TRUE(drawn.count(noteInk));
}

// ---------------------------------------------------------------------------------------------------------------
// Snapshots at the face's two tray sizes (less the tray's head)

TEST_F(PanelTest, WritesSnapshots)
{
    tolvane::fonts::install();
    const std::vector<juce::Point<int>> sizes{{358, 428}, {1172, 398}};
    const auto suffix = [](juce::Point<int> s) { return "_" + juce::String(s.x) + "x" + juce::String(s.y) + ".png"; };

    {
        RecordingLauncher launcher;
        vantrel::t3k::test::configureService(processor->modelLibrary().root, "https://tone3000.example");
        for (const auto size : sizes)
        {
            auto& p = makePanel(size.x, size.y);
            p.show(T3KPanel::splash);
            snapshot("t3k_splash" + suffix(size));
            click(p.mainButton);
            ASSERT_EQ(p.session->state, Session::waiting);
            snapshot("t3k_splash_waiting" + suffix(size));
            click(p.secondButton);
            launcher.succeed = false;
            click(p.mainButton);
            settle();
            ASSERT_TRUE(p.message.isNotEmpty());
            snapshot("t3k_splash_error" + suffix(size));
            launcher.succeed = true;
        }
    }

    useFixture();
    for (const auto size : sizes)
    {
        auto& p = makePanel(size.x, size.y);
        ASSERT_TRUE(p.signedIn());
        p.show(T3KPanel::deleteAccount);
        snapshot("t3k_delete_account" + suffix(size));
        p.show(T3KPanel::mine);
        snapshot("t3k_mine" + suffix(size));
        p.adjustable = true;
        p.show(T3KPanel::browse);
        snapshot("t3k_browse_adjustable" + suffix(size));
        p.message = "TONE3000 did not answer (500).";
        snapshot("t3k_browse_error" + suffix(size));

        p.tone = fixtureTone(52053);
        p.models.clear();
        p.returnView = T3KPanel::browse;
        p.show(T3KPanel::details);
        p.loading = true;
        snapshot("t3k_details_loading" + suffix(size));
    }
}

} // namespace
