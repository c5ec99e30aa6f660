// The TONE3000 panel's lists, details and rows: the merge of the browse streams, paging and stale answers
// against a loopback server standing for the service, the details view's buttons, the rows' counts and badges,
// the report lines, and snapshots drawn from the offline fixture.
#include "amp/tone3000/panel/T3KPanel.h"
#include "amp/tone3000/t3k/TokenStore.h"
#include "amp/tone3000/t3k/UiPrefs.h"
#include "framework/fonts/Fonts.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tests/amp/tone3000/T3kHarness.h"
#include "tests/amp/tone3000/panel/PanelTestSupport.h"
#include "tests/amp/ui/TrayFixtures.h"
#include "tests/framework/common/TestHelpers.h"
#include "tests/support/MouseEvents.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using namespace vantrel;
using namespace vantrel::test;
using vantrel::t3k::Session;
using vantrel::t3k::test::answer;
using vantrel::t3k::test::Request;
using vantrel::t3k::test::Response;
using vantrel_ui::T3KPanel;
namespace fs = std::filesystem;

constexpr float kScale = 2.0f;

using vantrel::t3k::test::settle;

/** Runs the message loop until `done` holds (at most about three seconds). */
template <typename F>
bool settleUntil(F done)
{
    for (int i = 0; i < 150 && !done(); ++i)
        settle(20);
    return done();
}

::t3k::ui::Tone toneOf(int id, const juce::String& format, int modelsCount = 2)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("id", id);
    object->setProperty("title", "Tone " + juce::String(id));
    object->setProperty("format", format);
    object->setProperty("gear", "amp");
    object->setProperty("models_count", modelsCount);
    return ::t3k::ui::Tone::parse(juce::var(object));
}

/** A page of tones as the service sends it. */
std::string pageOf(const std::vector<std::pair<int, std::string>>& items, int total, int totalPages)
{
    juce::Array<juce::var> data;
    for (const auto& [id, format] : items)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("id", id);
        object->setProperty("title", "Tone " + juce::String(id));
        object->setProperty("format", juce::String(format));
        object->setProperty("gear", "amp");
        data.add(juce::var(object));
    }
    auto* page = new juce::DynamicObject();
    page->setProperty("data", data);
    page->setProperty("total", total);
    page->setProperty("total_pages", totalPages);
    return juce::JSON::toString(juce::var(page), true).toStdString();
}

std::vector<int> idsOf(const std::vector<::t3k::ui::Tone>& tones)
{
    std::vector<int> out;
    for (const auto& t : tones)
        out.push_back(t.id);
    return out;
}

class ListsTest : public TrayTest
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
        vantrel::t3k::test::forgetSignIn();
    }

    void useFixture(const fs::path& where = tolvane::test::fixturesDir() / "t3k")
    {
        fixtureVariable.emplace(Session::kFixtureVariable, where.string());
    }

    /** Points the session the panel will open at `base`, signed in. */
    void useService(const std::string& base) const { vantrel::t3k::test::useService(libraryRoot, base); }

    T3KPanel& makePanel(int width, int height, bool amp = true)
    {
        panel.reset();
        panel = std::make_unique<T3KPanel>(*processor, vantrel_ui::brassAccent());
        panel->ampMode = amp;
        panel->setBounds(0, 0, width, height);
        settle();
        return *panel;
    }

    /** The visible hit button named `name`, or null. */
    vantrel_ui::HitAreas::Hit* hitNamed(const juce::String& name) const
    {
        for (const auto& h : panel->hitAreas.hits)
            if (h->isVisible() && h->getButtonText() == name)
                return h.get();
        return nullptr;
    }

    /** A tone row bound to `t` in this panel. */
    std::unique_ptr<T3KPanel::ToneRow> rowFor(const ::t3k::ui::Tone& t) const
    {
        auto row = std::make_unique<T3KPanel::ToneRow>(*panel);
        row->setBounds(0, 0, 500, 58);
        row->bind(t);
        return row;
    }

    void paintAll(juce::Component& c) const
    {
        juce::Image scratch(juce::Image::ARGB, std::max(c.getWidth(), 1), std::max(c.getHeight(), 1), true);
        juce::Graphics g(scratch);
        c.paintEntireComponent(g, true);
    }

    void snapshot(const juce::String& name)
    {
        panel->resized();
        // Pictures asked for by the first paintings (the list's rows too) arrive before the one written down.
        for (int i = 0; i < 3; ++i)
        {
            paintAll(*panel);
            settle(150);
        }
        juce::Image image(juce::Image::ARGB, (int)(panel->getWidth() * kScale), (int)(panel->getHeight() * kScale),
                          true);
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colour(0xff0b0e0c));
            g.addTransform(juce::AffineTransform::scale(kScale));
            panel->paintEntireComponent(g, true);
        }
        const auto file = juce::File(tolvane::test::outputFolder("amp").string()).getChildFile(name);
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }

    void mouseUpOn(juce::Component& c, bool dragged) const
    {
        const juce::Point<float> at(10, 10);
        c.mouseUp(tolvane::test::mouseFrom(c, at, at, {}, dragged));
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Merging

TEST_F(ListsTest, MergeSpreadsEachFormatByItsShare)
{
    useFixture();
    auto& p = makePanel(1172, 398);
    p.view = T3KPanel::browse;
    const auto fill = [](int first, const char* format, int n, int total, int pages)
    {
        T3KPanel::Stream s;
        for (int j = 0; j < n; ++j)
            s.tones.push_back(toneOf(first + j, format));
        s.loadedPage = 1;
        s.total = total;
        s.totalPages = pages;
        return s;
    };
    p.streams = {fill(1000, "nam", 20, 100, 5), fill(2000, "aida-x", 20, 20, 1), fill(3000, "proteus", 5, 5, 1)};
    p.mergeStreams();
    const auto ids = idsOf(p.tones);
    ASSERT_EQ(ids.size(), 25u) << "20 nam, aida-x 0 to 3, proteus 0";
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 4), (std::vector<int>{1000, 2000, 3000, 1001}));
    const auto at = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_LT(at(1005), at(2001)) << "at key 0.05 the first stream goes first";
    EXPECT_EQ(at(2003), at(1015) + 1);
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](int id) { return id >= 2000 && id < 3000; }), 4);

    // A complete first stream shows everything received.
    p.streams[0].loadedPage = 5;
    p.mergeStreams();
    EXPECT_EQ(p.tones.size(), 45u);

    // The adjustable filter keeps only its tones, in merged order.
    p.adjustable = true;
    p.streams = {fill(6300, "aida-x", 30, 30, 1), fill(6000, "proteus", 20, 400, 20)};
    p.streams[1].tones.push_back(toneOf(39486, "proteus"));
    p.streams[1].tones.push_back(toneOf(33102, "proteus"));
    p.mergeStreams();
    EXPECT_EQ(idsOf(p.tones), (std::vector<int>{6010, 39486, 33102, 6320, 6321}))
        << "by key: .025, .05, .0525, .667, .7";
    for (int id : idsOf(p.tones))
        EXPECT_NE(std::find(T3KPanel::adjustableTones().begin(), T3KPanel::adjustableTones().end(), id),
                  T3KPanel::adjustableTones().end());
    EXPECT_EQ(T3KPanel::adjustableTones().size(), 13u);
}

TEST_F(ListsTest, BrowseFiltersFollowTheSlotAndChips)
{
    useFixture();
    auto& p = makePanel(1172, 398);
    const auto formats = [&]
    {
        std::vector<std::string> out;
        for (const auto& f : p.browseFilters())
            out.push_back(f.format + "|" + f.gears + "|" + std::to_string(f.architecture));
        return out;
    };
    EXPECT_EQ(formats(), (std::vector<std::string>{"nam||2", "aida-x||-1", "proteus||-1"}));
    p.gearChip = "amp-cab";
    p.adjustable = true;
    EXPECT_EQ(formats(), (std::vector<std::string>{"aida-x|amp-cab|-1", "proteus|amp-cab|-1"}));
    p.ampMode = false;
    EXPECT_EQ(formats(), (std::vector<std::string>{"ir||-1"}));
}

// ---------------------------------------------------------------------------------------------------------------
// Paging against a loopback service

TEST_F(ListsTest, ScrollingNearTheEndAsksForOnePage)
{
    std::atomic<int> searches{0};
    vantrel::t3k::test::Service service(
        [&](const Request& r)
        {
            if (r.path.rfind("/api/v1/tones/search", 0) == 0)
            {
                const int n = ++searches;
                std::vector<std::pair<int, std::string>> items;
                for (int j = 0; j < 20; ++j)
                    items.push_back({n * 100 + j, "ir"});
                return answer(200, pageOf(items, 60, 3));
            }
            return answer(200, R"({"id":7,"username":"player"})");
        });
    useService(service.url());
    auto& p = makePanel(1172, 398, false);
    p.show(T3KPanel::browse);
    ASSERT_TRUE(settleUntil([&] { return p.tones.size() == 20; }));
    EXPECT_EQ(p.page, 1);
    EXPECT_EQ(p.totalPages, 3);

    delete p.refreshComponentForRow(10, false, nullptr); // far from the end: nothing
    settle(100);
    EXPECT_EQ(searches.load(), 1);

    delete p.refreshComponentForRow(17, false, nullptr); // the third-last row
    delete p.refreshComponentForRow(18, false, nullptr); // while loading: nothing more
    EXPECT_TRUE(p.loading);
    ASSERT_TRUE(settleUntil([&] { return p.tones.size() == 40; }));
    settle(100);
    EXPECT_EQ(searches.load(), 2);
    EXPECT_EQ(service.count("/api/v1/tones/search?"), 2);
    EXPECT_EQ(p.page, 2);
    EXPECT_FALSE(p.loading);
    bool secondPage = false;
    for (const auto& r : service.requests())
        secondPage |= r.path.find("page=2") != std::string::npos;
    EXPECT_TRUE(secondPage);

    // A refused page keeps the rows and says so; the page can be asked again.
    service.handle([](const Request&) { return answer(500, "{}"); });
    p.loadPage(3);
    ASSERT_TRUE(settleUntil([&] { return p.message.isNotEmpty(); }));
    EXPECT_TRUE(p.message.startsWith("TONE3000 did not answer (")) << p.message;
    EXPECT_TRUE(p.message.endsWith(")."));
    EXPECT_EQ(p.tones.size(), 40u);
    EXPECT_EQ(p.page, 2);
    EXPECT_FALSE(p.streams[0].busy);
}

TEST_F(ListsTest, EndlessEmptyOrRepeatedPagesStopAtTheirBound)
{
    // Whatever the service claims of its pages, each source stops at an empty or repeated page, and at 20.
    std::atomic<int> served{0};
    std::string mode;
    vantrel::t3k::test::Service service(
        [&](const Request& r)
        {
            if (r.path.rfind("/api/v1/tones/", 0) != 0)
                return answer(200, R"({"id":7,"username":"player"})");
            const int n = ++served;
            if (mode == "empty")
                return answer(200, R"({"data":[],"total_pages":2000000000,"total":1e300})");
            if (mode == "repeat")
                return answer(200, pageOf({{1, "nam"}, {2, "nam"}}, 40, 2000000000));
            std::vector<std::pair<int, std::string>> items; // always fresh tones
            for (int j = 0; j < 20; ++j)
                items.push_back({n * 100 + j, r.path.find("aida-x") != std::string::npos ? "aida-x" : "proteus"});
            return answer(200, pageOf(items, 2000000000, 2000000000));
        });
    useService(service.url());
    auto& p = makePanel(1172, 398);

    struct Case
    {
        const char* mode;
        T3KPanel::View view;
        bool adjustable;
        int requests;
    };
    for (const auto& c :
         {Case{"empty", T3KPanel::mine, false, 1}, Case{"empty", T3KPanel::browse, false, 3},
          Case{"repeat", T3KPanel::mine, false, 2}, Case{"fresh", T3KPanel::browse, true, 2 * T3KPanel::kMaxListPages}})
    {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string((int)c.view));
        mode = c.mode;
        p.adjustable = c.adjustable;
        p.show(c.view);
        settleUntil([&] { return served.load() >= c.requests; });
        settle(500); // time for any further request to show
        EXPECT_EQ(served.exchange(0), c.requests);
        for (const auto& stream : p.streams)
        {
            EXPECT_FALSE(stream.busy);
            EXPECT_LE(stream.totalPages, T3KPanel::kMaxListPages);
        }
        // Scrolling at the end asks for nothing more either.
        if (!p.tones.empty())
            delete p.refreshComponentForRow((int)p.tones.size() - 1, false, nullptr);
        settle(200);
        EXPECT_EQ(served.exchange(0), 0);
    }
}

TEST_F(ListsTest, AFailedOrUnreadableListSaysSoAndItsChipFetchesAgain)
{
    std::string deep(200000, '[');
    std::string huge = R"({"data":[],"pad":")" + std::string(6 * 1024 * 1024, 'x') + R"("})";
    std::atomic<int> which{0};
    const std::vector<std::pair<int, std::string>> answers{
        {429, ""},   {500, "{}"},
        {200, huge}, {200, R"({"data":[{"id":1,)"},
        {200, deep}, {200, std::string(R"({"data":[{"id":1,"title":"a\u0000b","format":"nam"}],"total_pages":1})")}};
    vantrel::t3k::test::Service service(
        [&](const Request& r)
        {
            if (r.path.rfind("/api/v1/tones/", 0) != 0)
                return answer(200, R"({"id":7,"username":"player"})");
            const int i = which.load();
            if (i < 0)
                return answer(200, pageOf({{5, "nam"}, {6, "nam"}}, 2, 1));
            return answer(answers[(size_t)i].first, answers[(size_t)i].second);
        });
    useService(service.url());
    auto& p = makePanel(1172, 398);

    for (int i = 0; i < (int)answers.size(); ++i)
    {
        SCOPED_TRACE(i);
        which = i;
        p.show(T3KPanel::mine);
        ASSERT_TRUE(settleUntil([&] { return p.listFailed; })) << p.message;
        EXPECT_TRUE(p.tones.empty());
        EXPECT_TRUE(p.message.startsWith("TONE3000 did not answer (listTones failed: ")) << p.message;
        auto* retry = hitNamed("RETRY");
        ASSERT_NE(retry, nullptr);

        // The chip already chosen fetches again (RETRY does the same).
        which = -1;
        if (i % 2 == 0)
            p.pressChip("down");
        else
            retry->triggerClick();
        ASSERT_TRUE(settleUntil([&] { return p.tones.size() == 2; }));
        EXPECT_FALSE(p.listFailed);
        EXPECT_EQ(hitNamed("RETRY"), nullptr);
    }
}

TEST_F(ListsTest, WordsFromTheServiceDrawWithinTheirPlaces)
{
    // CR and LF, other controls and a line separator, then 3,000 characters, in every word the service sends.
    // (A NUL makes the whole page unreadable at the door: that list says it did not load.)
    const auto hostile = juce::String::fromUTF8("Plexi\r\nSECOND LINE\r\n\x01\x1b[2J\x7f\xc2\x85\xe2\x80\xa8") +
                         juce::String::repeatedString("W", 3000);
    const auto toneJson = [&]
    {
        auto* user = new juce::DynamicObject();
        user->setProperty("username", hostile);
        user->setProperty("display_name", hostile);
        auto* tone = new juce::DynamicObject();
        tone->setProperty("id", 5);
        for (const auto* key : {"title", "description", "gear", "license"})
            tone->setProperty(key, hostile);
        tone->setProperty("format", "nam");
        tone->setProperty("user", juce::var(user));
        return juce::var(tone);
    }();
    vantrel::t3k::test::Service service(
        [&](const Request& r)
        {
            const auto json = [](const juce::var& v) { return juce::JSON::toString(v, true).toStdString(); };
            if (r.path.rfind("/api/v1/tones/5", 0) == 0)
                return answer(200, json(toneJson));
            if (r.path.rfind("/api/v1/tones/", 0) == 0)
                return answer(200, R"({"data":[)" + json(toneJson) + R"(],"total":1,"total_pages":1})");
            if (r.path.rfind("/api/v1/models", 0) == 0)
                return answer(200, R"({"data":[{"id":77,"name":)" + json(hostile) + R"(}],"total_pages":1})");
            return answer(200, R"({"id":7,"username":)" + json(hostile) + "}");
        });
    useService(service.url());
    auto& p = makePanel(1172, 398);
    p.show(T3KPanel::mine);
    ASSERT_TRUE(settleUntil([&] { return p.tones.size() == 1 && p.session->user.has_value(); }));

    // What a painting draws: every glyph's baseline and left edge.
    const auto glyphsOf = [](const std::function<void(juce::Graphics&)>& paint)
    {
        tolvane::test::RecordingContext context;
        {
            juce::Graphics g(context);
            paint(g);
        }
        return context.ofKind(tolvane::test::DrawCall::Glyph);
    };
    const auto within = [](const std::vector<tolvane::test::DrawCall>& glyphs, juce::Rectangle<float> box)
    {
        for (const auto& glyph : glyphs)
            if (!box.expanded(1.0f).contains(glyph.x(), glyph.y()))
                return false;
        return true;
    };

    // The tone's row: everything on its own lines inside it, the title cut short.
    std::unique_ptr<juce::Component> row(p.refreshComponentForRow(0, false, nullptr));
    row->setBounds(0, 0, p.list.getWidth(), p.list.getRowHeight());
    const auto rowGlyphs = glyphsOf([&](juce::Graphics& g) { row->paint(g); });
    EXPECT_TRUE(within(rowGlyphs, row->getLocalBounds().toFloat()));
    EXPECT_LT(rowGlyphs.size(), 400u);
    std::vector<tolvane::test::DrawCall> title;
    for (const auto& glyph : rowGlyphs)
        if (glyph.font.getHeight() > 12.0f) // the serif title
            title.push_back(glyph);
    ASSERT_FALSE(title.empty());
    EXPECT_TRUE(within(title, {0.0f, 6.0f, (float)row->getWidth(), 16.0f})) << "the title keeps to its one line";
    EXPECT_FALSE(row->getTitle().containsAnyOf("\r\n\x01"));
    EXPECT_LE(row->getTitle().length(), 123);

    // The signed-in player's name keeps to its line.
    const auto userGlyphs = glyphsOf([&](juce::Graphics& g) { p.paint(g); });
    std::vector<tolvane::test::DrawCall> name;
    for (const auto& glyph : userGlyphs)
        if (glyph.font.getHeight() > 13.0f)
            name.push_back(glyph);
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(within(name, p.userArea.toFloat()));
    snapshot("t3k_outside_words_list.png");

    // The details: title, meta line, creator and description within the title area; the capture's row within
    // itself.
    p.openTone(5, T3KPanel::mine);
    ASSERT_TRUE(settleUntil([&] { return p.tone.has_value() && p.models.size() == 1; }));
    const auto details = glyphsOf([&](juce::Graphics& g) { p.paint(g); });
    std::vector<tolvane::test::DrawCall> words, big;
    for (const auto& glyph : details)
        if (glyph.y() >= p.titleArea.getY() - 1.0f && glyph.y() < p.list.getY() - 16.0f)
            words.push_back(glyph);
    for (const auto& glyph : details)
        if (glyph.font.getHeight() > 14.0f)
            big.push_back(glyph);
    ASSERT_FALSE(big.empty());
    EXPECT_TRUE(within(big, p.titleArea.withHeight(20.0f))) << "the title keeps to its one line";
    EXPECT_TRUE(within(words, p.titleArea));
    EXPECT_LT(details.size(), 1000u);
    std::unique_ptr<juce::Component> modelRow(p.refreshComponentForRow(0, false, nullptr));
    modelRow->setBounds(0, 0, p.list.getWidth(), p.list.getRowHeight());
    const auto modelGlyphs = glyphsOf([&](juce::Graphics& g) { modelRow->paint(g); });
    EXPECT_TRUE(within(modelGlyphs, modelRow->getLocalBounds().toFloat()));
    EXPECT_LT(modelGlyphs.size(), 200u);
    snapshot("t3k_outside_words_details.png");

    // What the library would keep of the tone is cleaned the same way.
    const auto source = Session::sourceOf(*p.tone, p.models[0]);
    for (const auto& text : {source.toneTitle, source.creator, source.creatorName})
    {
        EXPECT_EQ(text.find_first_of("\r\n\x01\x1b"), std::string::npos) << text.substr(0, 40);
        EXPECT_LE(juce::String::fromUTF8(text.c_str()).length(), 123) << text.substr(0, 40);
    }
}

TEST_F(ListsTest, AnAnswerFromBeforeAReloadIsDropped)
{
    std::atomic<int> searches{0};
    vantrel::t3k::test::Service service(
        [&](const Request& r)
        {
            if (r.path.rfind("/api/v1/tones/search", 0) == 0)
            {
                const int n = ++searches;
                if (n == 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return answer(200, pageOf({{n * 100, "ir"}}, 1, 1));
            }
            return answer(200, R"({"id":7,"username":"player"})");
        });
    useService(service.url());
    auto& p = makePanel(1172, 398, false);
    p.show(T3KPanel::browse);
    settle(50);
    p.reloadList();
    ASSERT_TRUE(settleUntil([&] { return searches.load() == 2 && !p.tones.empty(); }));
    settle(500); // the first, slow answer arrives now
    EXPECT_EQ(idsOf(p.tones), std::vector<int>{200});
}

TEST_F(ListsTest, CabinetFavouritesKeepImpulseResponsesAndPageOnWhileShort)
{
    vantrel::t3k::test::Service service(
        [&](const Request& r)
        {
            if (r.path.rfind("/api/v1/tones/favorited", 0) == 0)
            {
                if (r.path.find("page=2") != std::string::npos)
                    return answer(200, pageOf({{11, "IR"}, {12, "nam"}}, 10, 3));
                if (r.path.find("page=3") != std::string::npos)
                    return answer(200, pageOf({{13, "ir"}, {14, "ir"}}, 10, 3));
                return answer(
                    200, pageOf({{1, "ir"}, {2, "nam"}, {3, "ir"}, {4, "aida-x"}, {5, "ir"}, {6, "proteus"}}, 10, 3));
            }
            return answer(200, R"({"id":7,"username":"player"})");
        });
    useService(service.url());
    auto& p = makePanel(358, 428, false);
    p.mineChip = "fav";
    p.show(T3KPanel::mine);
    ASSERT_TRUE(settleUntil([&] { return p.tones.size() == 6; }))
        << ::testing::PrintToString(idsOf(p.tones)) << " " << service.count("/api/v1/tones/favorited");
    settle(200);
    EXPECT_EQ(idsOf(p.tones), (std::vector<int>{1, 3, 5, 11, 13, 14}));
    EXPECT_EQ(service.count("/api/v1/tones/favorited"), 3) << "four tones, then five, page on by themselves";
    EXPECT_EQ(p.page, 3);
}

TEST_F(ListsTest, TheToneOpenedLastWinsWhateverTheOrderOfAnswers)
{
    const auto toneJson = [](int id, const char* format)
    {
        return "{\"id\":" + std::to_string(id) + ",\"title\":\"Tone " + std::to_string(id) + "\",\"format\":\"" +
               format + "\",\"gear\":\"amp\",\"images\":[]}";
    };
    vantrel::t3k::test::Service service(
        [&](const Request& r)
        {
            if (r.path.rfind("/api/v1/tones/1", 0) == 0 && r.path.rfind("/api/v1/tones/11", 0) != 0)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                return answer(200, toneJson(1, "nam"));
            }
            if (r.path.rfind("/api/v1/tones/2", 0) == 0)
                return answer(200, toneJson(2, "aida-x"));
            if (r.path.rfind("/api/v1/tones/3", 0) == 0)
                return answer(200, toneJson(4, "aida-x")); // names another tone
            if (r.path.rfind("/api/v1/models", 0) == 0)
            {
                const bool second = r.path.find("tone_id=2") != std::string::npos;
                return answer(
                    200,
                    second ? R"({"data":[{"id":21,"name":"Two A"},{"id":22,"name":"Two B"}],"total":2,"total_pages":1})"
                           : R"({"data":[{"id":11,"name":"One"}],"total":1,"total_pages":1})");
            }
            return answer(200, R"({"id":7,"username":"player"})");
        });
    useService(service.url());
    auto& p = makePanel(1172, 398);
    p.openTone(1, T3KPanel::mine);
    settle(50);
    p.openTone(2, T3KPanel::details);
    EXPECT_EQ(p.returnView, T3KPanel::mine) << "opening from details keeps the way back";
    ASSERT_TRUE(settleUntil([&] { return p.models.size() == 2; }));
    settle(700); // the slow answer for tone 1 arrives
    ASSERT_TRUE(p.tone.has_value());
    EXPECT_EQ(p.tone->id, 2);
    EXPECT_EQ(p.models.size(), 2u);
    EXPECT_FALSE(p.loading);
    EXPECT_EQ(p.selectedModelId, 21);
    EXPECT_EQ(service.count("/api/v1/models?tone_id=1"), 0);

    p.openTone(3, T3KPanel::browse);
    ASSERT_TRUE(settleUntil([&] { return p.message.isNotEmpty(); }));
    EXPECT_EQ(p.message, "TONE3000 did not answer. Go back and try again.");
    EXPECT_FALSE(p.tone.has_value());
    EXPECT_FALSE(p.loading);
}

TEST_F(ListsTest, TypingReloadsOnceAfterTheLastKeyAndReturnAtOnce)
{
    useFixture();
    auto& p = makePanel(1172, 398);
    p.show(T3KPanel::browse);
    const int start = p.generation;
    for (const char* text : {"p", "pl", "ple"})
    {
        p.search.setText(text, true);
        settle(100);
    }
    EXPECT_EQ(p.generation, start) << "still typing";
    settle(500);
    EXPECT_EQ(p.generation, start + 1);

    p.search.setText("plex", true);
    settle(50); // the change message is delivered
    p.search.onReturnKey();
    EXPECT_EQ(p.generation, start + 2) << "return reloads at once";
    settle(600);
    EXPECT_EQ(p.generation, start + 2) << "and the pending reload is cancelled";

    // Typed text in another view waits for the next browse load.
    p.show(T3KPanel::mine);
    const int inMine = p.generation;
    p.search.setText("x", true);
    settle(600);
    EXPECT_EQ(p.generation, inMine);
}

TEST_F(ListsTest, APanelGoneBeforeItsAnswerIsLeftAlone)
{
    std::atomic<int> answered{0};
    vantrel::t3k::test::Service service(
        [&](const Request& r)
        {
            if (r.path.rfind("/api/v1/tones/", 0) == 0)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ++answered;
                return answer(200, pageOf({{1, "nam"}}, 1, 1));
            }
            return answer(200, R"({"id":7,"username":"player"})");
        });
    useService(service.url());
    juce::SharedResourcePointer<Session> keep; // the session outlives the panel
    auto& p = makePanel(1172, 398);
    p.show(T3KPanel::mine);
    panel.reset();
    ASSERT_TRUE(settleUntil([&] { return answered.load() >= 1; }));
    settle(200);
    SUCCEED();
}

// ---------------------------------------------------------------------------------------------------------------
// The details view's buttons

TEST_F(ListsTest, ButtonLabelsAndEnablement)
{
    useFixture();
    auto& p = makePanel(1172, 398);
    p.slot = (int)AmpA;
    const auto models = [](std::initializer_list<int> ids)
    {
        std::vector<::t3k::ui::Model> out;
        for (int id : ids)
        {
            ::t3k::ui::Model m;
            m.id = id;
            m.name = "Model " + juce::String(id);
            out.push_back(m);
        }
        return out;
    };
    struct Case
    {
        const char* name;
        const char* format;
        std::vector<::t3k::ui::Model> models;
        std::map<std::int64_t, std::string> inLibrary;
        int addTotal, addDone;
        const char* main;
        const char* addAll;
        bool addAllShown, addAllEnabled;
    };
    const std::vector<Case> cases{
        {"cabinet tone", "ir", models({1, 2}), {}, 0, 0, "NOT FOR THIS SLOT", "ADD ALL 2", false, false},
        {"one model", "nam", models({1}), {}, 0, 0, "ADD TO LIBRARY", "ADD ALL 1", false, true},
        {"one of three kept", "nam", models({1, 2, 3}), {{2, "b.nam"}}, 0, 0, "ADD", "ADD ALL 2", true, true},
        {"empty name counts missing",
         "nam",
         models({1, 2}),
         {{1, "a.nam"}, {2, ""}},
         0,
         0,
         "ADD",
         "ADD ALL 1",
         true,
         true},
        {"all kept", "nam", models({1, 2}), {{1, "a.nam"}, {2, "b.nam"}}, 0, 0, "ADD", "ALL IN LIBRARY", true, false},
        {"run half done", "nam", models({1, 2, 3, 4}), {}, 4, 2, "ADD", "ADDING 3 OF 4", true, true},
        {"run all done", "nam", models({1, 2, 3, 4}), {}, 4, 4, "ADD", "ADDING 4 OF 4", true, true},
    };
    for (const auto& c : cases)
    {
        p.tone = toneOf(5, c.format);
        p.models = c.models;
        p.inLibrary = c.inLibrary;
        p.addTotal = c.addTotal;
        p.addDone = c.addDone;
        p.show(T3KPanel::details);
        EXPECT_EQ(p.mainButton.label, c.main) << c.name;
        EXPECT_EQ(p.addAllButton.label, c.addAll) << c.name;
        EXPECT_EQ(p.addAllButton.isVisible(), c.addAllShown) << c.name;
        EXPECT_EQ(p.addAllButton.isEnabled(), c.addAllEnabled) << c.name;
        EXPECT_FALSE(p.mainButton.isEnabled()) << c.name << ": nothing of the tone plays";
        EXPECT_TRUE(p.mainButton.primary);
        EXPECT_FALSE(p.addAllButton.primary);
    }
    p.addTotal = p.addDone = 0;

    // ADD is enabled only while a model of this tone plays as the slot's preview and none is pending.
    p.tone = toneOf(5, "nam");
    p.models = models({1, 2});
    p.inLibrary.clear();
    auto& preview = Probe::preview(*processor)[(size_t)AmpA];
    preview.path = (folder / "preview.nam").string();
    preview.source.modelId = 9;
    p.updateButtons();
    EXPECT_FALSE(p.mainButton.isEnabled()) << "another tone's model";
    preview.source.modelId = 2;
    p.updateButtons();
    EXPECT_TRUE(p.mainButton.isEnabled());
    p.previewPending = 1;
    p.updateButtons();
    EXPECT_FALSE(p.mainButton.isEnabled());
    EXPECT_FALSE(p.addAllButton.isEnabled());
    p.previewPending = 0;
    p.adding = true;
    p.updateButtons();
    EXPECT_EQ(p.mainButton.label, "ADDING...");
    EXPECT_FALSE(p.mainButton.isEnabled());
    EXPECT_FALSE(p.addAllButton.isEnabled()) << "an ADD is cancelled on its row";
    EXPECT_EQ(p.addAllButton.hoverLabel, "");
    p.addTotal = 2; // an ADD ALL run: its button cancels it
    p.updateButtons();
    EXPECT_EQ(p.addAllButton.label, "ADDING 1 OF 2");
    EXPECT_EQ(p.addAllButton.hoverLabel, "CANCEL");
    EXPECT_TRUE(p.addAllButton.isEnabled());
    p.addTotal = 0;
    p.adding = false;
    preview.path.clear();
    p.updateButtons();
    EXPECT_FALSE(p.mainButton.isEnabled()) << "no preview";
    EXPECT_EQ(p.mainButton.label, "ADD");
}

TEST_F(ListsTest, AdjustableModelsAreKeptOnlyForAToneOpenedFromBrowse)
{
    useFixture();
    tolvane::test::ScopedEnvironment report("TOLVANE_VANTREL_T3K_REPORT", "1");
    auto& p = makePanel(1172, 398);
    p.adjustable = true;

    testing::internal::CaptureStdout();
    p.openTone(52053, T3KPanel::mine);
    settle();
    EXPECT_EQ(p.models.size(), 2u);
    p.openTone(52053, T3KPanel::browse);
    settle();
    EXPECT_TRUE(p.models.empty()) << "the fixture's models are not adjustable ones";
    EXPECT_EQ(p.mainButton.label, "ADD TO LIBRARY");
    p.adjustable = false;
    p.openTone(52053, T3KPanel::browse);
    settle();
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("T3K_MODELS tone=52053 n=2: 910001 910002\n"), std::string::npos) << out;
    EXPECT_NE(out.find("T3K_MODELS tone=52053 n=0:\n"), std::string::npos) << out;
    EXPECT_EQ(p.models.size(), 2u);
    EXPECT_EQ(p.selectedModelId, 910001);
}

TEST_F(ListsTest, ListReportLines)
{
    useFixture();
    tolvane::test::ScopedEnvironment report("TOLVANE_VANTREL_T3K_REPORT", "1");
    auto& p = makePanel(1172, 398);
    testing::internal::CaptureStdout();
    p.show(T3KPanel::browse);
    p.mineChip = "created";
    p.show(T3KPanel::mine);
    const auto out = testing::internal::GetCapturedStdout();
    // Three streams answer one after the other inside the calls; the merge shows them by share.
    EXPECT_NE(out.find("T3K_LIST chip=all adjustable=0 n=6 pending=0: 52053 52060 52061 52054 52060 52061\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("T3K_LIST chip=all adjustable=0 n=0 pending=0:\n"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------------------------------------------
// Rows

TEST_F(ListsTest, ToneRowCounts)
{
    useFixture();
    auto& p = makePanel(1172, 398);
    p.view = T3KPanel::mine;
    const auto withIrs = [](int irs)
    {
        auto t = toneOf(1, "IR", 7);
        t.raw.getDynamicObject()->setProperty("irs_count", irs);
        return t;
    };
    struct Case
    {
        const char* name;
        ::t3k::ui::Tone tone;
        int count;
    };
    const auto ir = toneOf(1, "IR", 7);
    const auto irWithCount = withIrs(5), irNegative = withIrs(-2);
    auto nam = toneOf(2, "nam", 4);
    nam.a2ModelsCount = 0;
    auto namTwo = nam;
    namTwo.a2ModelsCount = 2;
    const std::vector<Case> cases{{"IR with irs_count", irWithCount, 5},
                                  {"IR without", ir, 7},
                                  {"IR negative irs_count", irNegative, 7},
                                  {"nam a2 zero", nam, 0},
                                  {"nam a2", namTwo, 2},
                                  {"aida-x", toneOf(3, "aida-x", 3), 3}};
    for (const auto& c : cases)
        EXPECT_EQ(rowFor(c.tone)->count(), c.count) << c.name;

    // The adjustable listing counts from its table.
    p.view = T3KPanel::browse;
    p.adjustable = true;
    EXPECT_EQ(rowFor(toneOf(6320, "aida-x", 40))->count(), 3);
    EXPECT_EQ(rowFor(toneOf(777, "aida-x", 40))->count(), 0);
    p.ampMode = false;
    EXPECT_EQ(rowFor(toneOf(6320, "aida-x", 40))->count(), 40) << "not in a cabinet panel";

    // Accessible as buttons with one press action, named after the title.
    const auto row = rowFor(toneOf(52053, "nam"));
    const auto handler = row->createAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ(row->getTitle(), "Tone 52053");
}

TEST_F(ListsTest, ToneRowClicksAndLatePictures)
{
    useFixture();
    auto& p = makePanel(1172, 398);
    p.show(T3KPanel::browse);
    auto row = rowFor(toneOf(52053, "nam"));
    mouseUpOn(*row, true);
    EXPECT_EQ(p.view, T3KPanel::browse) << "a drag opens nothing";
    mouseUpOn(*row, false);
    EXPECT_EQ(p.view, T3KPanel::details);
    EXPECT_EQ(p.returnView, T3KPanel::browse);
    EXPECT_EQ(p.requestedToneId, 52053);

    // A picture arriving for the tone a row showed before is ignored.
    auto pictured = toneOf(52054, "nam");
    pictured.images.add("https://images.tone3000.invalid/tones/52054/cover.jpg");
    row->bind(pictured);
    paintAll(*row);
    EXPECT_TRUE(row->pictureAsked);
    row->bind(toneOf(9, "nam"));
    settle(400);
    EXPECT_FALSE(row->picture.isValid());
    row->bind(pictured);
    paintAll(*row);
    ASSERT_TRUE(settleUntil([&] { return row->picture.isValid(); }));
}

TEST_F(ListsTest, ModelRowBadges)
{
    useFixture();
    auto& p = makePanel(1172, 398);
    p.slot = (int)CabinetB;
    p.tone = toneOf(5, "nam");
    p.show(T3KPanel::details);
    T3KPanel::ModelRow row(p);
    row.setBounds(0, 0, 500, 26);
    ::t3k::ui::Model m;
    m.id = 41;
    m.name = "Edge";
    row.bind(m);
    auto& preview = Probe::preview(*processor)[(size_t)CabinetB];

    using Badge = T3KPanel::ModelRow::Badge;
    const auto is = [&](const char* text, bool dot)
    {
        const Badge b = row.badge();
        paintAll(row);
        return b.text == text && b.dot == dot;
    };
    EXPECT_TRUE(is("CLICK TO PLAY", false));
    p.previewPending = 41;
    EXPECT_TRUE(is("LOADING", false));
    p.previewPending = 0;
    p.adding = true;
    p.addingModel = 41; // downloaded by ADD or ADD ALL
    EXPECT_TRUE(is("LOADING", false));
    p.adding = false;
    EXPECT_TRUE(is("CLICK TO PLAY", false));
    p.addingModel = 0;
    p.previewPending = 41;
    preview.path = "/tmp/preview.nam";
    preview.source.modelId = 41;
    EXPECT_TRUE(is("PLAYING", true)) << "playing wins over loading";
    p.previewPending = 0;
    p.inLibrary[41] = "Edge.nam";
    EXPECT_TRUE(is("IN LIBRARY", true));
    preview.path.clear();
    EXPECT_TRUE(is("IN LIBRARY", false)) << "kept, not loaded anywhere";
    Probe::slotName(*processor)[(size_t)AmpA] = "Edge.nam";
    EXPECT_TRUE(is("IN LIBRARY", true)) << "loaded in another slot, none previewed here";
    preview.path = "/tmp/other.nam";
    preview.source.modelId = 99;
    EXPECT_TRUE(is("IN LIBRARY", false)) << "this slot previews something else";

    p.tone = toneOf(5, "ir"); // a cabinet tone in a capture panel: no badge
    p.ampMode = true;
    EXPECT_TRUE(is("", false));
    EXPECT_EQ(row.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ(row.getTitle(), "Edge");
}

// ---------------------------------------------------------------------------------------------------------------
// Snapshots from the fixture

TEST_F(ListsTest, WritesSnapshots)
{
    tolvane::fonts::install();
    // The fixture with a cabinet tone added.
    const auto copy = tolvane::test::temporaryFolder() / "fixture";
    fs::copy(tolvane::test::fixturesDir() / "t3k", copy, fs::copy_options::recursive);
    {
        std::ofstream(copy / "tone_52070.json")
            << R"({"id":52070,"title":"Greenback 4x12 Room","description":"A closed back cabinet, two microphones.",)"
               R"("gear":"cab","format":"ir","images":["https://images.tone3000.invalid/tones/52061/cover.jpg"],)"
               R"("models_count":2,"user":{"id":302,"username":"glasshouse","display_name":"Glass House",)"
               R"("avatar_url":"https://images.tone3000.invalid/avatars/glasshouse.jpg"},"license":"cc-by",)"
               R"("url":"https://www.tone3000.invalid/tones/52070"})";
        std::ofstream(copy / "models_52070.json")
            << R"({"data":[{"id":920001,"name":"SM57 edge"},{"id":920002,"name":"R121 centre"}],"total":2,"total_pages":1})";
    }
    useFixture(copy);

    // One model of the first tone is in the library already.
    writeLibrary("Brass Plexi Crunch - Gain 3.nam", "kind=amp\ngear=amp\n");
    LibraryEntry::Source source;
    source.service = "tone3000";
    source.toneId = 52053;
    source.modelId = 910001;
    processor->modelLibrary().setSource("Brass Plexi Crunch - Gain 3.nam", source);

    for (const auto size : {juce::Point<int>(358, 428), juce::Point<int>(1172, 398)})
    {
        const auto suffix = "_" + juce::String(size.x) + "x" + juce::String(size.y) + ".png";
        auto& p = makePanel(size.x, size.y);
        p.slot = (int)AmpA;
        p.show(T3KPanel::mine);
        snapshot("t3k_rows_mine" + suffix);
        p.show(T3KPanel::browse);
        snapshot("t3k_rows_browse" + suffix);
        p.openTone(52053, T3KPanel::browse);
        settle();
        snapshot("t3k_rows_details" + suffix);
        p.openTone(52070, T3KPanel::browse);
        settle();
        snapshot("t3k_rows_not_for_this_slot" + suffix);
        p.openTone(52099, T3KPanel::mine);
        settle();
        snapshot("t3k_rows_missing_tone" + suffix);

        auto& cabinet = makePanel(size.x, size.y, false);
        cabinet.slot = (int)CabinetA;
        cabinet.mineChip = "fav";
        cabinet.show(T3KPanel::mine);
        snapshot("t3k_rows_empty_favorites" + suffix);
    }
}

} // namespace
