// Pictures for the panel and the library against a loopback picture host: one fetch per address and size
// however many wait, the bounded cache, a failure retried after a minute, the band trimming, the stored JPEG,
// and the pictures refused before decoding (another scheme, too many bytes, a header declaring a huge size).
#include "amp/tone3000/Pictures.h"
#include "tests/amp/tone3000/T3kHarness.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/MadeJpeg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace
{
using namespace vantrel::t3k;
using namespace vantrel::t3k::test;
using tolvane::test::runMessagesFor;
using tolvane::test::runMessagesUntil;
namespace fs = std::filesystem;

juce::Image loadJpeg(const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in(bytes, false);
    return juce::JPEGImageFormat().decodeImage(in);
}

/** A PNG header declaring `width` by `height`, followed by a little junk instead of pixel data. */
std::string pngBombHeader(juce::uint32 width, juce::uint32 height)
{
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (auto v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += (char)((v >> shift) & 0xff);
    bytes += std::string("\x08\x02\0\0\0", 5) + std::string(64, '\0');
    return bytes;
}

/** A JPEG start whose frame header declares `width` by `height`. */
std::string jpegBombHeader(int width, int height)
{
    std::string bytes("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
    bytes += std::string("\xff\xc0\0\x11\x08", 5);
    bytes += (char)(height >> 8), bytes += (char)(height & 0xff), bytes += (char)(width >> 8),
        bytes += (char)(width & 0xff);
    bytes += std::string(12, '\x01');
    return bytes;
}

TEST(Pictures, WaitersShareOneFetchPerAddressAndSize)
{
    std::atomic<bool> release{false};
    Service service(
        [&](const Request& r)
        {
            // Holds the first answer until every row has asked.
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return r.path == "/wide.png" ? answer(200, pictureOf(2000, 1000)) : answer(200, pictureOf(100, 50));
        });
    SignedInSession signedIn(service.url());
    auto& session = *signedIn.session;

    std::vector<int> order;
    std::vector<juce::Image> got;
    for (int i = 0; i < 10; ++i)
        session.image(service.url("/wide.png"), 160,
                      [&, i](juce::Image image) { order.push_back(i), got.push_back(image); });
    std::optional<juce::Image> small64, small160, narrow;
    session.image(service.url("/wide.png"), 64, [&](juce::Image image) { small64 = image; });
    session.image(service.url("/narrow.png"), 160, [&](juce::Image image) { narrow = image; });
    release.store(true);

    ASSERT_TRUE(runMessagesUntil([&] { return order.size() == 10 && small64 && narrow; }, 20000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (const auto& image : got)
        EXPECT_EQ(image, got.front()); // the same picture
    EXPECT_EQ(got.front().getBounds(), juce::Rectangle<int>(0, 0, 160, 80));
    EXPECT_EQ(small64->getBounds(), juce::Rectangle<int>(0, 0, 64, 32));
    EXPECT_EQ(narrow->getBounds(), juce::Rectangle<int>(0, 0, 100, 50)); // never made larger
    EXPECT_EQ(service.count("/wide.png"), 2);                            // 160 and 64: two keys
    EXPECT_EQ(service.count("/narrow.png"), 1);

    // Answered from memory, inside the call.
    bool again = false;
    session.image(service.url("/wide.png"), 160, [&](juce::Image image) { again = image == got.front(); });
    EXPECT_TRUE(again);
    EXPECT_EQ(service.count("/wide.png"), 2);

    // The requests carried no credentials.
    for (const auto& request : service.requests())
    {
        if (request.path != "/api/v1/user")
        {
            EXPECT_TRUE(tolvane::test::headerValues(request, "Authorization").empty());
        }
    }
}

TEST(Pictures, AFailedAddressIsRetriedOnlyAfterAMinute)
{
    Service service([](const Request&) { return answer(404, ""); });
    SignedInSession signedIn(service.url());
    auto& session = *signedIn.session;
    juce::int64 clock = 1000000;
    session.now = [&] { return clock; };

    const auto ask = [&]
    {
        std::optional<juce::Image> got;
        session.image(service.url("/gone.jpg"), 64, [&](juce::Image image) { got = image; });
        EXPECT_TRUE(runMessagesUntil([&] { return got.has_value(); }, 20000));
        EXPECT_TRUE(got && got->isNull());
    };

    ask();
    EXPECT_EQ(service.count("/gone.jpg"), 1);
    clock += 59999;
    ask();
    EXPECT_EQ(service.count("/gone.jpg"), 1); // still answered as null from memory
    clock += 1;
    ask();
    EXPECT_EQ(service.count("/gone.jpg"), 2);
}

TEST(Pictures, TheCacheIsEmptiedWhenItWouldPassItsLimit)
{
    Service service([](const Request&) { return answer(200, pictureOf(8, 8)); });
    SignedInSession signedIn(service.url());
    auto& session = *signedIn.session;

    int answered = 0;
    for (int i = 0; i < 301; ++i)
        session.image(service.url("/p" + std::to_string(i) + ".png"), 64, [&](juce::Image) { ++answered; });
    ASSERT_TRUE(runMessagesUntil([&] { return answered == 301; }, 60000));
    EXPECT_EQ(session.imageCache.size(), 301u);

    session.image(service.url("/p301.png"), 64, [&](juce::Image) { ++answered; });
    ASSERT_TRUE(runMessagesUntil([&] { return answered == 302; }, 20000));
    EXPECT_EQ(session.imageCache.size(), 1u);

    // An earlier picture is fetched again.
    session.image(service.url("/p0.png"), 64, [&](juce::Image) { ++answered; });
    ASSERT_TRUE(runMessagesUntil([&] { return answered == 303; }, 20000));
    EXPECT_EQ(service.count("/p0.png"), 2);
}

TEST(Pictures, RefusedPicturesGiveNothing)
{
    const std::string big = std::string("\x89PNG", 4) + std::string(9 * 1024 * 1024, 'x');
    Service service(
        [&](const Request& r)
        {
            if (r.path == "/big.png")
                return answer(200, big);
            if (r.path == "/bomb.png")
                return answer(200, pngBombHeader(100000, 100000));
            if (r.path == "/wide-bomb.png")
                return answer(200, pngBombHeader(8193, 16));
            if (r.path == "/bomb.jpg")
                return answer(200, jpegBombHeader(9000, 10));
            if (r.path == "/text.gif")
                return answer(200, "GIF89a....");
            return answer(200, pictureOf(64, 64));
        });
    SignedInSession signedIn(service.url());
    auto& session = *signedIn.session;

    // A picture at this machine's disk address is never read.
    const auto onDisk = signedIn.root / "local.png";
    {
        const auto bytes = pictureOf(64, 64);
        juce::File(onDisk.string()).replaceWithData(bytes.data(), bytes.size());
    }

    for (const auto& address : {juce::String("file://") + onDisk.string(), juce::String(service.url("/big.png")),
                                juce::String(service.url("/bomb.png")), juce::String(service.url("/wide-bomb.png")),
                                juce::String(service.url("/bomb.jpg")), juce::String(service.url("/text.gif")),
                                juce::String("ftp://127.0.0.1/x.png")})
    {
        SCOPED_TRACE(address);
        EXPECT_EQ(Session::pictureBytes(address).getSize(), 0u);
        std::optional<juce::Image> got;
        session.image(address, 160, [&](juce::Image image) { got = image; });
        ASSERT_TRUE(runMessagesUntil([&] { return got.has_value(); }, 20000));
        EXPECT_TRUE(got->isNull());
    }

    // ...and a good picture from the same host comes through.
    EXPECT_GT(Session::pictureBytes(service.url("/fine.png")).getSize(), 0u);
}

TEST(Pictures, TwentyHugePicturesAreRefusedAndAGifAndALargeJpegShow)
{
    // 275 KB each, 8192 pixels a side: refused by their headers, one fetch each, nothing decoded.
    const auto huge = tolvane::test::zeroPng(8192, 8192);
    const auto gif = tolvane::test::plainGif(300, 200);
    const auto photo = tolvane::test::madeJpeg(6000, 4000, false); // decoded at a quarter
    Service service(
        [&](const Request& r) {
            return answer(200, r.path == "/tone.gif" ? gif : r.path == "/photo.jpg" ? photo : huge);
        });
    SignedInSession signedIn(service.url());
    auto& session = *signedIn.session;

    int answered = 0, pictures = 0;
    for (int i = 0; i < 20; ++i)
        session.image(service.url("/huge" + std::to_string(i) + ".png"), 160,
                      [&](juce::Image image)
                      {
                          ++answered;
                          pictures += image.isValid() ? 1 : 0;
                      });
    ASSERT_TRUE(runMessagesUntil([&] { return answered == 20; }, 60000));
    EXPECT_EQ(pictures, 0);
    EXPECT_EQ(service.count("/huge"), 20);
    EXPECT_EQ(Session::pictureBytes(service.url("/huge0.png")).getSize(), 0u);

    for (const auto* path : {"/tone.gif", "/photo.jpg"})
    {
        std::optional<juce::Image> shown;
        session.image(service.url(path), 160, [&](juce::Image image) { shown = image; });
        ASSERT_TRUE(runMessagesUntil([&] { return shown.has_value(); }, 20000)) << path;
        ASSERT_TRUE(shown->isValid()) << path;
        EXPECT_EQ(shown->getBounds(), juce::Rectangle<int>(0, 0, 160, 107)) << path;
        EXPECT_GT(Session::pictureBytes(service.url(path)).getSize(), 0u) << path; // stored as JPEG
    }
}

TEST(Pictures, BackfillGivesEveryToneOfTheLibraryWithoutAPictureOne)
{
    std::string base; // set before the first request
    Service service(
        [&](const Request& r)
        {
            if (r.path == "/a.png" || r.path == "/b.png")
                return answer(200, pictureOf(40, 30));
            if (r.path == "/api/v1/tones/12")
                return answer(200, R"({"id":12,"images":[")" + base + R"(/b.png"]})");
            return answer(404, "");
        });
    base = service.url();
    SignedInSession signedIn(service.url());
    const vantrel::Library library(signedIn.libraryFolder);

    // Four models from four tones: a picture address, none recorded, a picture already there, a dead address.
    const std::vector<std::pair<std::int64_t, std::string>> tones{
        {11, service.url("/a.png")}, {12, ""}, {13, service.url("/a.png")}, {14, service.url("/missing.png")}};
    fs::create_directories(signedIn.libraryFolder);
    for (const auto& [toneId, image] : tones)
    {
        const auto file = signedIn.root / ("m" + std::to_string(toneId) + ".nam");
        juce::File(juce::String(file.string())).replaceWithText(linearModel());
        const auto imported = library.import(file, "");
        ASSERT_TRUE(imported.ok) << imported.error;
        vantrel::LibraryEntry::Source source;
        source.service = "tone3000";
        source.toneId = toneId;
        source.modelId = toneId * 10;
        source.image = image;
        library.setSource(imported.name, source);
    }
    fs::create_directories(library.picturePath(13).parent_path());
    juce::File(juce::String(library.picturePath(13).string())).create(); // empty, but there

    int stored = 0;
    auto& session = *signedIn.session;
    session.backfillPictures(library, [&] { ++stored; });
    EXPECT_TRUE(session.backfilling);
    session.backfillPictures(library, [&] { ++stored; }); // one at a time: nothing more
    ASSERT_TRUE(runMessagesUntil([&] { return !session.backfilling; }, 20000));

    EXPECT_EQ(stored, 2);
    EXPECT_TRUE(fs::file_size(library.picturePath(11)) > 0);
    EXPECT_TRUE(fs::file_size(library.picturePath(12)) > 0);
    EXPECT_EQ(fs::file_size(library.picturePath(13)), 0u);
    EXPECT_FALSE(fs::exists(library.picturePath(14)));
    EXPECT_EQ(service.count("/a.png"), 1);
    EXPECT_EQ(service.count("/b.png"), 1);
    EXPECT_EQ(service.count("/missing.png"), 1);
    EXPECT_EQ(service.count("/api/v1/tones/"), 1);
}

TEST(Pictures, TrimBandsCutsFlatEdgesWithinTwoFifths)
{
    juce::Image flat(juce::Image::ARGB, 100, 100, true);
    flat.clear(flat.getBounds(), juce::Colour(0xff336699));
    const auto middle = Session::trimBands(flat);
    EXPECT_EQ(middle.getBounds(), juce::Rectangle<int>(0, 0, 20, 20));

    // Rows and columns 40 to 59: a marker at (40, 40) and (59, 59) of the original shows at the corners.
    flat.setPixelAt(40, 40, juce::Colours::white);
    const auto marked = Session::trimBands(flat);
    ASSERT_TRUE(marked.isValid());
    EXPECT_EQ(marked.getPixelAt(0, 0).getARGB(), 0xffffffffu);

    juce::Image busy(juce::Image::RGB, 30, 20, true);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            busy.setPixelAt(x, y, juce::Colour((juce::uint8)(x * 8), (juce::uint8)(y * 12), 0));
    EXPECT_EQ(Session::trimBands(busy), busy); // nothing cut: the picture itself
    EXPECT_TRUE(Session::trimBands(juce::Image()).isNull());
}

TEST(Pictures, StoredPicturesLoseTheirBandsAndFit480)
{
    // 1200 x 900: flat bands of the corner colour 150 wide at both sides, content touching top and bottom.
    juce::Image banded(juce::Image::RGB, 1200, 900, true);
    {
        juce::Graphics g(banded);
        g.fillAll(juce::Colour(0xff202020));
        g.setGradientFill(juce::ColourGradient(juce::Colours::gold, 150, 0, juce::Colours::red, 1050, 900, false));
        g.fillRect(150, 0, 900, 900);
    }
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(banded, png);
    const std::string bytes(static_cast<const char*>(png.getData()), png.getDataSize());

    Service service([&](const Request&) { return answer(200, bytes); });
    SignedInSession signedIn(service.url()); // a client of this loopback service: its addresses may be fetched
    const auto stored = Session::pictureBytes(service.url("/banded.png"));
    const auto decoded = loadJpeg(stored);
    ASSERT_TRUE(decoded.isValid());
    EXPECT_EQ(decoded.getBounds(), juce::Rectangle<int>(0, 0, 480, 480));

    EXPECT_EQ(Session::pictureBytes({}).getSize(), 0u);
}

} // namespace
