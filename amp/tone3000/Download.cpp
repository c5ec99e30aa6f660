#include "amp/tone3000/Download.h"

#include "amp/tone3000/JobStop.h"
#include "amp/tone3000/Session.h"
#include "amp/tone3000/t3k/HttpExchange.h"
#include "amp/tone3000/t3k/Records.h"
#include "amp/tone3000/t3k/ServiceSettings.h"
#include "framework/platform/SafeFiles.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel::t3k
{
namespace
{
namespace fs = std::filesystem;

constexpr int kConnectTimeoutMs = 30000;
constexpr int kReadChunkBytes = 65536;
constexpr int kMaxTransferMs = 10 * 60 * 1000; // a 64 MiB file over a slow line, not a server that trickles
constexpr const char* kDownloadFolder = "t3k_download";
constexpr const char* kDefaultName = "TONE3000 capture";

/** Whether the token may go to `url`: the service's own origin, and that origin may carry it. */
bool carriesToken(const juce::String& url, const juce::String& serviceBaseUrl)
{
    if (!::t3k::ui::ServiceSettings::isServiceAddress(serviceBaseUrl))
        return false;
    const auto target = ::t3k::ui::originOf(url);
    return target.has_value() && target == ::t3k::ui::originOf(serviceBaseUrl);
}

/** Writes `data` as a new file at `path` (never through a link, never over an existing file). */
bool writeNewFile(const fs::path& path, const juce::MemoryBlock& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const auto* bytes = static_cast<const char*>(data.getData());
    size_t left = data.getSize();
    bool ok = true;
    while (left > 0)
    {
        const auto n = ::write(fd, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = false;
            break;
        }
        bytes += n;
        left -= (size_t)n;
    }
    return ::close(fd) == 0 && ok;
}

/** The library folder without a trailing separator (so that its parent is the folder it sits in). */
fs::path folderOf(const fs::path& root)
{
    return root.has_filename() ? root : root.parent_path();
}

/** Writes the file into a fresh folder of its own under "t3k_download", imports it with the amp's own
    readers, and removes that folder whatever the outcome. */
vantrel::ImportResult importDownload(const fs::path& libraryRoot,
                                     const juce::String& fileName,
                                     const juce::String& pack,
                                     const juce::MemoryBlock& data)
{
    const auto downloads = folderOf(libraryRoot).parent_path() / kDownloadFolder;
    std::error_code error;
    fs::create_directories(downloads, error);

    auto pattern = (downloads / "get-XXXXXX").string();
    if (!fs::is_directory(downloads, error) || ::mkdtemp(pattern.data()) == nullptr)
        return {false, {}, sentence::kNotWritten};

    const fs::path own(pattern);
    const auto file = own / fs::path(fileName.toStdString());
    vantrel::ImportResult result;
    if (!writeNewFile(file, data))
        result = {false, {}, sentence::kNotWritten};
    else
        result = vantrel::Library(libraryRoot).import(file, pack.toStdString());

    fs::remove_all(own, error);
    return result;
}
} // namespace

FetchedFile fetchModel(const juce::String& url,
                       const juce::String& bearerToken,
                       const juce::String& serviceBaseUrl,
                       ::t3k::ui::ExchangeStop* cancel)
{
    FetchedFile fetched;
    if (!::t3k::ui::isRequestableAddress(url))
    {
        fetched.error = sentence::kUnreachable;
        return fetched;
    }

    ::t3k::ui::HttpRequest request;
    request.url = url;
    request.timeoutMs = kConnectTimeoutMs;
    if (bearerToken.isNotEmpty() && carriesToken(url, serviceBaseUrl))
        request.headers.set("Authorization", "Bearer " + bearerToken);

    ::t3k::ui::ExchangeLimits limits;
    limits.maxBodyBytes = kMaxModelBytes;
    limits.readChunkBytes = kReadChunkBytes;
    limits.maxTotalMs = kMaxTransferMs;
    limits.slowBytesPerSecond = kSlowBytesPerSecond;
    limits.slowWindowMs = kSlowWindowMs;

    ::t3k::ui::ExchangeStop own;
    auto& stop = cancel != nullptr ? *cancel : own;
    JobStop hook(stop);
    auto raw = ::t3k::ui::fetchBlocking(request, limits, &stop);
    fetched.status = raw.status;

    using ::t3k::ui::ExchangeFailure;
    switch (raw.failure)
    {
    case ExchangeFailure::stopped:
        fetched.error = sentence::kStopped;
        return fetched;
    case ExchangeFailure::tooLarge:
        fetched.error = sentence::kTooLarge;
        return fetched;
    case ExchangeFailure::tooSlow:
        fetched.error = sentence::kTooSlow;
        return fetched;
    case ExchangeFailure::unreachable:
        fetched.error = sentence::kUnreachable;
        return fetched;
    case ExchangeFailure::none:
        break;
    }

    if (raw.status < 200 || raw.status > 299)
    {
        fetched.error = "TONE3000 refused the download (" + juce::String(raw.status) + ").";
        return fetched;
    }
    if (raw.body.getSize() == 0)
    {
        fetched.error = sentence::kEmptyFile;
        return fetched;
    }
    fetched.ok = true;
    fetched.data = std::move(raw.body);
    return fetched;
}

juce::String fileNameFor(const juce::String& modelName, const juce::String& modelUrl)
{
    // The path of the address, without its query or fragment.
    auto address = modelUrl.upToFirstOccurrenceOf("?", false, false).upToFirstOccurrenceOf("#", false, false);
    if (const int scheme = address.indexOf("://"); scheme >= 0)
    {
        const int path = address.indexOfChar(scheme + 3, '/');
        address = path < 0 ? juce::String() : address.substring(path);
    }
    const auto segment = ("/" + address).fromLastOccurrenceOf("/", false, false);
    const int dot = segment.lastIndexOfChar('.');
    auto extension = dot < 0 ? juce::String() : segment.substring(dot).toLowerCase();
    if (extension != ".nam" && extension != ".wav" && extension != ".aidax" && extension != ".json")
        extension = ".nam";

    // Leading dots would hide the file from the library's listing.
    auto name = juce::File::createLegalFileName(modelName.trim()).trimCharactersAtStart(".").trim();
    if (name.isEmpty())
        name = kDefaultName;
    if (name.endsWithIgnoreCase(extension))
        return name;
    return name + extension;
}

vantrel::LibraryEntry::Source Session::sourceOf(const ::t3k::ui::Tone& tone, const ::t3k::ui::Model& model)
{
    const auto text = [](const juce::String& s) { return s.toStdString(); };
    vantrel::LibraryEntry::Source source;
    source.service = "tone3000";
    source.toneId = tone.id;
    source.modelId = model.id;
    // The words the library keeps are drawn later by the face and the tray: one clean line each.
    using ::t3k::ui::displayText;
    source.toneTitle = text(displayText(tone.title, 120));
    if (tone.user)
    {
        source.creator = text(displayText(tone.user->username, 60));
        source.creatorName = text(
            displayText(tone.user->displayName.trim().isNotEmpty() ? tone.user->displayName : tone.user->username, 60));
    }
    source.gear = text(tone.gear);
    source.format = text(tone.format);
    source.license = text(::t3k::ui::var_reader::text(tone.raw, "license"));
    source.url = text(tone.url);
    source.image = tone.images.isEmpty() ? std::string() : text(tone.images[0]);
    return source;
}

std::shared_ptr<::t3k::ui::ExchangeStop> Session::startTransfer(std::int64_t modelId)
{
    auto stop = std::make_shared<::t3k::ui::ExchangeStop>();
    transfers[modelId] = stop;
    return stop;
}

void Session::endTransfer(std::int64_t modelId, const std::shared_ptr<::t3k::ui::ExchangeStop>& stop)
{
    if (const auto found = transfers.find(modelId); found != transfers.end() && found->second == stop)
        transfers.erase(found);
}

void Session::cancelTransfer(std::int64_t modelId)
{
    if (const auto found = transfers.find(modelId); found != transfers.end())
    {
        found->second->stop();
        transfers.erase(found);
    }
}

void Session::download(const ::t3k::ui::Tone& tone,
                       const ::t3k::ui::Model& model,
                       const vantrel::Library& library,
                       std::function<void(vantrel::ImportResult)> done)
{
    if (!done)
        done = [](vantrel::ImportResult) {};

    if (const auto existing = library.findSource("tone3000", model.id); !existing.empty())
    {
        done({true, existing, {}});
        return;
    }
    if (fixture())
    {
        done({false, {}, sentence::kFixtureDownloads});
        return;
    }
    if (client == nullptr)
    {
        done({false, {}, sentence::kSignInAgain});
        return;
    }

    // The transfer can be cancelled from now on, also while the token is being fetched.
    const auto root = library.root;
    auto cancel = startTransfer(model.id);
    juce::WeakReference<Session> self(this);
    client->getAccessToken(
        [self, tone, model, root, done, cancel](::t3k::ui::Result<juce::String> token)
        {
            if (self == nullptr)
                return;
            if (cancel->stopped() || !token.ok() || token.value->isEmpty())
            {
                self->endTransfer(model.id, cancel);
                done({false, {}, cancel->stopped() ? sentence::kStopped : sentence::kSignInAgain});
                return;
            }

            const auto service = self->client->baseUrl();
            self->workers->filePool.addJob(
                [self, tone, model, root, done, service, cancel, bearer = *token.value]
                {
                    auto fetched = fetchModel(model.modelUrl, bearer, service, cancel.get());

                    // The picture only matters to a model that arrived.
                    juce::MemoryBlock picture;
                    const vantrel::Library paths(root);
                    if (fetched.ok && !tone.images.isEmpty() &&
                        (tone.id < 1 || !tolvane::isRegularFile(paths.picturePath(tone.id))))
                        picture = pictureBytes(tone.images[0]);

                    juce::MessageManager::callAsync(
                        [self, tone, model, root, done, cancel, fetched = std::move(fetched),
                         picture = std::move(picture)]
                        {
                            if (self == nullptr)
                                return;
                            self->endTransfer(model.id, cancel);

                            // A CANCEL that came after the last byte but before this step still wins: nothing of
                            // the transfer enters the library.
                            vantrel::ImportResult result;
                            if (cancel->stopped())
                                result = {false, {}, sentence::kStopped};
                            else if (!fetched.ok)
                                result = {false, {}, fetched.error.toStdString()};
                            else
                                result = importDownload(root, fileNameFor(model.name, model.modelUrl),
                                                        ::t3k::ui::displayText(tone.title, 120), fetched.data);

                            if (result.ok)
                            {
                                const vantrel::Library target(root);
                                if (picture.getSize() > 0)
                                    target.setPicture(tone.id, picture.getData(), picture.getSize());
                                target.setSource(result.name, sourceOf(tone, model));
                            }
                            done(result);
                        });
                });
        });
}

} // namespace vantrel::t3k
