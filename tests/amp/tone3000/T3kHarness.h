#pragma once

// A session signed in against a loopback server that the test starts and answers, and a temporary library.

#include "amp/tone3000/Session.h"
#include "amp/tone3000/t3k/TokenStore.h"
#include "amp/tone3000/t3k/UiPrefs.h"

#include "tests/framework/common/TestHelpers.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestData.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vantrel::t3k::test
{
using Request = tolvane::test::LoopbackServer::Request;
using Response = tolvane::test::LoopbackServer::Response;

inline Response answer(int status, std::string body, std::string headers = {})
{
    Response response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

/** A loopback server whose answers the test can change while it runs. */
class Service
{
public:
    using Handler = std::function<Response(const Request&)>;

    explicit Service(Handler h = {}, std::chrono::seconds lifetime = std::chrono::seconds(20))
        : handler(std::move(h)), server([this](const Request& r) { return respond(r); }, lifetime)
    {
    }

    void handle(Handler h)
    {
        std::lock_guard<std::mutex> guard(mutex);
        handler = std::move(h);
    }

    std::string url(const std::string& path = "") const { return server.url(path); }
    std::vector<Request> requests() const { return server.requests(); }

    /** The requests whose path begins with `prefix`. */
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& request : server.requests())
            n += request.path.rfind(prefix, 0) == 0;
        return n;
    }

private:
    Response respond(const Request& request)
    {
        Handler current;
        {
            std::lock_guard<std::mutex> guard(mutex);
            current = handler;
        }
        return current ? current(request) : answer(404, "");
    }

    std::mutex mutex;
    Handler handler;
    tolvane::test::LoopbackServer server;
};

/** A session folder whose settings point at `base`, a fresh token "acc" stored (or none), the session opened,
    and a library folder "Captures" beside it. */
struct SignedInSession
{
    explicit SignedInSession(const std::string& base, bool withToken = true)
        : root(tolvane::test::temporaryFolder()), libraryFolder(root / "Captures")
    {
        using namespace ::t3k::ui;
        const juce::File folder(juce::String(root.string()) + "/" + Session::kFolderName);
        folder.createDirectory();
        {
            auto file = UiPrefs::openSettingsFile(folder.getChildFile(UiPrefs::kFileName));
            juce::InterProcessLock lock(UiPrefs::lockPathFor(folder));
            UiPrefs prefs(file.get(), &lock);
            prefs.set(ServiceSettings::kBaseUrlKey, base);
            prefs.set(ServiceSettings::kClientIdKey, "t3k_pub_testclient0000000000000000000000");
        }
        TokenStore store(TokenStore::defaultFile());
        store.erase();
        if (withToken)
            store.write({"acc", "ref", juce::Time::currentTimeMillis() + 3600000});
        session = std::make_unique<Session>();
        session->open(folder);
    }

    ~SignedInSession()
    {
        session.reset();
        ::t3k::ui::TokenStore(::t3k::ui::TokenStore::defaultFile()).erase();
    }

    std::filesystem::path root;
    std::filesystem::path libraryFolder;
    std::unique_ptr<Session> session;
};

/** A PNG or JPEG of `width` by `height` with content everywhere (no flat bands). */
inline std::string pictureOf(int width, int height, bool asPng = true)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    {
        juce::Graphics g(image);
        g.setGradientFill(juce::ColourGradient(juce::Colours::orange, 0, 0, juce::Colours::navy, (float)width,
                                               (float)height, false));
        g.fillAll();
    }
    juce::MemoryOutputStream out;
    if (asPng)
        juce::PNGImageFormat().writeImageToStream(image, out);
    else
        juce::JPEGImageFormat().writeImageToStream(image, out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

/** A model file the amp's own readers play: a one-tap Linear network. */
inline std::string linearModel()
{
    return R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":1,"bias":false},)"
           R"("weights":[0.5],"sample_rate":48000})";
}

} // namespace vantrel::t3k::test
