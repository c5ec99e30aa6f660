#include "amp/tone3000/Session.h"

#include "amp/tone3000/t3k/Records.h"

namespace vantrel::t3k
{
namespace
{
Session::JsonCallback orNothing(Session::JsonCallback callback)
{
    return callback ? callback : [](bool, juce::var, juce::String) {};
}
} // namespace

void Session::listTones(const juce::String& path, JsonCallback callback)
{
    callback = orNothing(std::move(callback));
    if (client == nullptr)
    {
        callback(false, {}, "not_authenticated");
        return;
    }
    client->getJson(path, "listTones",
                    [callback](::t3k::ui::Result<juce::var> result)
                    { callback(result.ok(), result.ok() ? *result.value : juce::var(), result.error); });
}

void Session::getTone(int toneId, JsonCallback callback)
{
    callback = orNothing(std::move(callback));
    if (client == nullptr)
    {
        callback(false, {}, "not_authenticated");
        return;
    }
    client->getJson("/api/v1/tones/" + juce::String(toneId), "getTone",
                    [callback](::t3k::ui::Result<juce::var> result)
                    { callback(result.ok(), result.ok() ? *result.value : juce::var(), result.error); });
}

void Session::modelsPage(int toneId, bool architecture, int page, ModelAccumulator accumulator, ModelsCallback callback)
{
    if (!callback)
        callback = [](bool, std::vector<::t3k::ui::Model>, juce::String) {};
    if (accumulator == nullptr)
        accumulator = std::make_shared<std::vector<::t3k::ui::Model>>();
    if (client == nullptr)
    {
        callback(false, *accumulator, "not_authenticated");
        return;
    }

    auto path = "/api/v1/models?tone_id=" + juce::String(toneId) + "&page=" + juce::String(page) +
                "&page_size=" + juce::String(kModelPageSize);
    if (architecture)
        path << "&architecture=2";

    juce::WeakReference<Session> self(this);
    client->fetch(path, "GET", {},
                  [self, toneId, architecture, page, accumulator, callback](::t3k::ui::Result<::t3k::ui::HttpResponse> result)
                  {
                      if (self == nullptr)
                          return;

                      if (!result.ok())
                      {
                          callback(false, *accumulator, result.error);
                          return;
                      }
                      const auto& response = *result.value;
                      if (response.status < 200 || response.status > 299)
                      {
                          callback(false, *accumulator, "models failed: " + juce::String(response.status));
                          return;
                      }

                      // Not JSON or no "data" array: the list ends here with what came.
                      const auto document = ::t3k::ui::Tone3000Client::parseJson(response.body);
                      const auto data = document["data"];
                      bool more = false;
                      if (data.isArray())
                      {
                          for (const auto& element : *data.getArray())
                              accumulator->push_back(::t3k::ui::Model::parse(element));
                          const int totalPages = ::t3k::ui::var_reader::toInt(::t3k::ui::var_reader::num(document, "total_pages"));
                          more = page < totalPages && page < kMaxModelPages && data.size() > 0;
                      }

                      if (more)
                          self->modelsPage(toneId, architecture, page + 1, accumulator, callback);
                      else
                          callback(true, *accumulator, {});
                  });
}

} // namespace vantrel::t3k
