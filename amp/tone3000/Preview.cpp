#include "amp/tone3000/Download.h"
#include "amp/tone3000/Session.h"
#include "amp/tone3000/t3k/Records.h"

namespace vantrel::t3k
{

void Session::fetchPreview(const ::t3k::ui::Tone& tone,
                           const ::t3k::ui::Model& model,
                           const vantrel::Library& library,
                           std::function<void(PreviewFetch)> done)
{
    if (!done)
        done = [](PreviewFetch) {};

    PreviewFetch record;
    record.fileName = fileNameFor(model.name, model.modelUrl);
    record.source = sourceOf(tone, model);

    if (const auto existing = library.findSource("tone3000", model.id); !existing.empty())
    {
        record.existing = existing;
        record.ok = true;
        done(std::move(record));
        return;
    }

    if (fixture())
    {
        // The fixture's model files are named by the model id, with the extension the real file would get.
        const auto extension = juce::File("/" + record.fileName).getFileExtension();
        const auto file = fixtureFolder.getChildFile("models").getChildFile(juce::String(model.id) + extension);
        juce::MemoryBlock bytes;
        if (file.existsAsFile() && file.loadFileAsData(bytes) && bytes.getSize() > 0)
        {
            record.ok = true;
            record.status = 200;
            record.data = std::move(bytes);
        }
        else
            record.error = sentence::kFixtureDownloads;

        if (!tone.images.isEmpty())
            if (const auto found = fixtureImages.find(tone.images[0]); found != fixtureImages.end())
                juce::File(found->second).loadFileAsData(record.picture);
        done(std::move(record));
        return;
    }

    if (client == nullptr)
    {
        record.error = sentence::kSignInAgain;
        done(std::move(record));
        return;
    }

    // The fetch can be cancelled from now on, also while the token is being fetched.
    auto cancel = startTransfer(model.id);
    juce::WeakReference<Session> self(this);
    client->getAccessToken(
        [self, tone, model, record = std::move(record), done, cancel](::t3k::ui::Result<juce::String> token) mutable
        {
            if (self == nullptr)
                return;
            if (cancel->stopped() || !token.ok() || token.value->isEmpty())
            {
                self->endTransfer(model.id, cancel);
                record.error = cancel->stopped() ? sentence::kStopped : sentence::kSignInAgain;
                done(std::move(record));
                return;
            }

            const auto service = self->client->baseUrl();
            self->workers->filePool.addJob(
                [self, tone, model, record = std::move(record), done, service, cancel, bearer = *token.value]() mutable
                {
                    auto fetched = fetchModel(model.modelUrl, bearer, service, cancel.get());
                    record.ok = fetched.ok;
                    record.status = fetched.status;
                    record.data = std::move(fetched.data);
                    record.error = fetched.error;
                    // The picture only matters for a preview that can play.
                    if (record.ok && !tone.images.isEmpty())
                        record.picture = pictureBytes(tone.images[0]);

                    juce::MessageManager::callAsync(
                        [self, record = std::move(record), done, cancel, id = model.id]() mutable
                        {
                            if (self == nullptr)
                                return;
                            self->endTransfer(id, cancel);
                            done(std::move(record));
                        });
                });
        });
}

} // namespace vantrel::t3k
