#include "amp/tone3000/Pictures.h"

#include "amp/tone3000/JobStop.h"
#include "amp/tone3000/Session.h"
#include "amp/tone3000/t3k/HttpExchange.h"
#include "amp/tone3000/t3k/Records.h"
#include "amp/tone3000/t3k/Tone3000Client.h"
#include "framework/platform/SafeFiles.h"

#include <array>
#include <cmath>
#include <set>

namespace vantrel::t3k
{
namespace pictures
{
namespace
{
constexpr int kPictureTimeoutMs = 15000;
constexpr int kPictureTotalMs = 60000;
constexpr int kStoredSide = 480;
constexpr float kStoredQuality = 0.85f;

} // namespace

juce::MemoryBlock fetch(const juce::String& url)
{
    if (url.isEmpty() || !::t3k::ui::isRequestableAddress(url))
        return {};

    ::t3k::ui::HttpRequest request;
    request.url = url;
    request.timeoutMs = kPictureTimeoutMs;

    ::t3k::ui::ExchangeLimits limits;
    limits.maxBodyBytes = kMaxBytes;
    limits.maxTotalMs = kPictureTotalMs;
    limits.slowBytesPerSecond = 1024; // a trickle must not hold a picture thread for the whole minute

    ::t3k::ui::ExchangeStop stop;
    JobStop hook(stop);
    auto response = ::t3k::ui::fetchBlocking(request, limits, &stop);
    if (response.failure != ::t3k::ui::ExchangeFailure::none || response.status < 200 || response.status > 299)
        return {};
    return std::move(response.body);
}

} // namespace pictures

//======================================================================================================================
namespace
{
/** The red, green and blue of a pixel, premultiplied alpha undone (a transparent pixel is black). */
std::array<int, 3> colourAt(const juce::Image::BitmapData& pixels, juce::Image::PixelFormat format, int x, int y)
{
    if (format == juce::Image::SingleChannel)
    {
        const int value = *pixels.getPixelPointer(x, y);
        return {value, value, value};
    }
    const auto colour = pixels.getPixelColour(x, y);
    if (colour.getAlpha() == 0)
        return {0, 0, 0};
    return {colour.getRed(), colour.getGreen(), colour.getBlue()};
}
} // namespace

juce::Image Session::trimBands(const juce::Image& picture)
{
    if (!picture.isValid())
        return {};

    const int w = picture.getWidth(), h = picture.getHeight();
    const auto format = picture.getFormat();
    const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::readOnly);
    const auto reference = colourAt(pixels, format, 0, 0);

    const auto matches = [&](int x, int y)
    {
        const auto c = colourAt(pixels, format, x, y);
        for (int i = 0; i < 3; ++i)
            if (std::abs(c[(size_t)i] - reference[(size_t)i]) > 19)
                return false;
        return true;
    };
    const auto rowMatches = [&](int y)
    {
        for (int x = 0; x < w; x += 3)
            if (!matches(x, y))
                return false;
        return true;
    };

    int top = 0;
    if (h >= 3)
    {
        const int limit = std::max(1, 2 * h / 5);
        while (top < limit && rowMatches(top))
            ++top;
    }

    const int b0 = 3 * h / 5;
    int bottom = h;
    for (int y = h - 1; y >= 0; --y)
    {
        if (!rowMatches(y))
        {
            bottom = y + 1;
            break;
        }
        if (y == b0)
        {
            bottom = b0;
            break;
        }
    }
    if (top >= bottom)
        return {};

    const auto columnMatches = [&](int x)
    {
        for (int y = top; y < bottom; y += 3)
            if (!matches(x, y))
                return false;
        return true;
    };

    int left = 0;
    if (w >= 3)
    {
        const int limit = std::max(1, 2 * w / 5);
        while (left < limit && columnMatches(left))
            ++left;
    }

    const int r0 = 3 * w / 5;
    int right = w;
    for (int x = w - 1; x >= 0; --x)
    {
        if (!columnMatches(x))
        {
            right = x + 1;
            break;
        }
        if (x == r0)
        {
            right = r0;
            break;
        }
    }

    if (left == 0 && top == 0 && right == w && bottom == h)
        return picture;
    if (left >= right)
        return {};
    return picture.getClippedImage({left, top, right - left, bottom - top});
}

juce::MemoryBlock Session::pictureBytes(const juce::String& url)
{
    if (url.isEmpty())
        return {};

    const auto bytes = pictures::fetch(url);
    auto picture = trimBands(tolvane::pictures::decode(bytes.getData(), bytes.getSize()));
    if (!picture.isValid())
        return {};

    picture = tolvane::pictures::shrink(picture, pictures::kStoredSide);

    // The encoder reads the pixels as RGB; a clipped picture is copied whole first.
    juce::Image flat(juce::Image::RGB, picture.getWidth(), picture.getHeight(), true);
    {
        juce::Graphics g(flat);
        g.drawImageAt(picture, 0, 0);
    }

    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(pictures::kStoredQuality);
    if (!jpeg.writeImageToStream(flat, out))
        return {};
    return out.getMemoryBlock();
}

//======================================================================================================================
void Session::storeImage(const juce::String& key, const juce::Image& picture)
{
    if (imageCache.size() > kImageCacheLimit)
    {
        imageCache.clear();
        imageFailedAt.clear();
    }
    imageCache[key] = picture;
    if (picture.isNull())
        imageFailedAt[key] = now();
    else
        imageFailedAt.erase(key);
}

void Session::finishImage(const juce::String& key, const juce::Image& picture)
{
    storeImage(key, picture);
    const auto found = imageWaiters.find(key);
    if (found == imageWaiters.end())
        return;
    auto waiting = std::move(found->second);
    imageWaiters.erase(found);

    juce::WeakReference<Session> self(this);
    for (auto& waiter : waiting)
    {
        if (self == nullptr)
            return;
        if (waiter)
            waiter(picture);
    }
}

void Session::image(const juce::String& url, int size, std::function<void(juce::Image)> callback)
{
    if (!callback)
        callback = [](juce::Image) {};
    if (url.isEmpty())
    {
        callback({});
        return;
    }

    const auto key = url + "#" + juce::String(size);
    if (const auto cached = imageCache.find(key); cached != imageCache.end())
    {
        const auto failed = imageFailedAt.find(key);
        const bool stale =
            cached->second.isNull() && failed != imageFailedAt.end() && now() - failed->second >= kFailedPictureRetryMs;
        if (!stale)
        {
            callback(cached->second);
            return;
        }
        imageCache.erase(cached);
        imageFailedAt.erase(key);
    }

    if (fixture())
    {
        juce::Image picture;
        if (const auto file = fixtureImages.find(url); file != fixtureImages.end())
            picture = tolvane::pictures::shrink(tolvane::pictures::decodeFile(juce::File(file->second)), size);
        storeImage(key, picture);
        callback(picture);
        return;
    }

    auto& waiting = imageWaiters[key];
    waiting.push_back(std::move(callback));
    if (waiting.size() > 1)
        return; // a fetch of this key is under way

    juce::WeakReference<Session> self(this);
    workers->imagePool.addJob(
        [self, url, key, size]
        {
            auto picture = juce::Image();
            const auto bytes = pictures::fetch(url);
            picture = tolvane::pictures::shrink(tolvane::pictures::decode(bytes.getData(), bytes.getSize()), size);
            juce::MessageManager::callAsync(
                [self, key, picture]
                {
                    if (self != nullptr)
                        self->finishImage(key, picture);
                });
        });
}

//======================================================================================================================
void Session::backfillPictures(const vantrel::Library& library,
                               std::function<void()> stored,
                               const std::vector<vantrel::LibraryEntry>* listed)
{
    if (fixture() || state != signedIn || backfilling)
        return;

    std::vector<vantrel::LibraryEntry> read;
    if (listed == nullptr)
        read = library.entries();
    std::map<juce::int64, juce::String> work;
    for (const auto& entry : listed != nullptr ? *listed : read)
    {
        const auto& source = entry.source;
        if (source.service != "tone3000" || source.toneId <= 0)
            continue;
        if (tolvane::isRegularFile(library.picturePath(source.toneId)))
            continue;
        work[source.toneId] = juce::String::fromUTF8(source.image.c_str());
    }
    if (work.empty())
        return;

    backfilling = true;
    auto remaining = std::make_shared<int>((int)work.size());
    const vantrel::Library target(library.root); // the default reader; only pictures are written
    juce::WeakReference<Session> self(this);

    // Runs on the message thread with the address of one tone's picture.
    auto worker = [self, target, stored, remaining](juce::int64 toneId, const juce::String& address)
    {
        if (self == nullptr)
            return;
        const auto settle = [self, remaining]
        {
            if (self != nullptr && --*remaining == 0)
                self->backfilling = false;
        };
        if (address.isEmpty())
        {
            settle();
            return;
        }
        self->workers->filePool.addJob(
            [self, target, stored, settle, toneId, address]
            {
                auto bytes = pictureBytes(address);
                juce::MessageManager::callAsync(
                    [self, target, stored, settle, toneId, bytes = std::move(bytes)]
                    {
                        if (self == nullptr)
                            return;
                        if (bytes.getSize() > 0 && target.setPicture(toneId, bytes.getData(), bytes.getSize()) &&
                            stored)
                            stored();
                        settle();
                    });
            });
    };

    for (const auto& [toneId, address] : work)
    {
        if (address.isNotEmpty())
        {
            worker(toneId, address);
            continue;
        }
        getTone((int)std::clamp<juce::int64>(toneId, 0, std::numeric_limits<int>::max()),
                [worker, toneId = toneId](bool ok, juce::var document, juce::String)
                {
                    const auto images = ok ? ::t3k::ui::var_reader::strings(document, "images") : juce::StringArray();
                    worker(toneId, images.isEmpty() ? juce::String() : images[0]);
                });
    }
}

//======================================================================================================================
void Session::indexFixtureImages()
{
    fixtureImages.clear();
    if (!fixture())
        return;

    const auto img = fixtureFolder.getChildFile("img");
    const auto plain = [](const juce::String& name)
    { return name.isNotEmpty() && !name.containsAnyOf("/\\") && !name.contains("..") && !name.containsChar(0); };

    const auto indexTone = [&](const juce::var& tone)
    {
        if (tone.getDynamicObject() == nullptr)
            return;
        const auto images = tone["images"];
        const auto id = ::t3k::ui::var_reader::text(tone, "id");
        if (images.isArray() && images.size() > 0 && plain(id))
            fixtureImages[images[0].toString()] = img.getChildFile("tone_" + id + ".jpg").getFullPathName();

        const auto user = tone["user"];
        const auto avatar = ::t3k::ui::var_reader::text(user, "avatar_url");
        const auto username = ::t3k::ui::var_reader::text(user, "username");
        if (user.getDynamicObject() != nullptr && avatar.isNotEmpty() && plain(username))
            fixtureImages[avatar] = img.getChildFile("avatar_" + username + ".jpg").getFullPathName();
    };

    auto files = fixtureFolder.findChildFiles(juce::File::findFiles, false, "*.json");
    files.sort();
    for (const auto& file : files)
    {
        const auto text = tolvane::readRegularFile(file.getFullPathName().toStdString());
        if (!text)
            continue;
        const auto document =
            ::t3k::ui::Tone3000Client::parseJson(juce::String::fromUTF8(text->data(), (int)text->size()));
        const auto data = document["data"];
        if (data.isArray())
            for (const auto& tone : *data.getArray())
                indexTone(tone);
        else
            indexTone(document);
    }
}

} // namespace vantrel::t3k
