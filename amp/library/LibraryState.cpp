#include "amp/library/Library.h"

#include "amp/library/LibraryFiles.h"

#include <string>
#include <utility>
#include <vector>
#include <system_error>

#include <unistd.h>

namespace vantrel
{

namespace fs = std::filesystem;

namespace
{

constexpr int kStateVersion = 1;

/** A parsed state file this program can read: an object whose "entries", if present, is an object, and which is
    not a model file that somehow carries the state file's name. */
bool isStateFile(const nlohmann::json& root)
{
    if (!root.is_object() || detail::looksLikeModel(root))
        return false;
    const auto entries = root.find("entries");
    return entries == root.end() || entries->is_object();
}

/** Moves a state file that cannot be understood out of the way, so that writing a fresh one never silently loses
    the favourites, packs and sources it may hold. False when such a file is there and could not be moved. */
bool moveAsideIfBroken(const fs::path& statePath, std::atomic<int>& stateReads)
{
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(statePath, error)))
        return true;
    ++stateReads;
    if (const auto parsed = detail::readJsonFile(statePath); parsed && isStateFile(*parsed))
        return true;
    const auto base = statePath.string() + ".broken-" + std::to_string(detail::unixNow());
    for (int attempt = 1; attempt < 1000; ++attempt)
    {
        const fs::path aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (fs::exists(fs::symlink_status(aside, error)))
            continue;
        fs::rename(statePath, aside, error);
        return !error;
    }
    return false;
}

nlohmann::json sourceJson(const LibraryEntry::Source& source)
{
    return {
        {"service", source.service}, {"toneId", source.toneId},
        {"modelId", source.modelId}, {"toneTitle", source.toneTitle},
        {"creator", source.creator}, {"creatorName", source.creatorName},
        {"gear", source.gear},       {"format", source.format},
        {"license", source.license}, {"url", source.url},
        {"image", source.image},
    };
}

} // namespace

fs::path Library::statePath() const
{
    return root / ".library.json";
}

nlohmann::json Library::readState() const
{
    bool sound = false;
    return readState(sound);
}

nlohmann::json Library::readState(bool& sound) const
{
    ++readCount->stateReads;
    const auto parsed = detail::readJsonFile(statePath());
    sound = parsed && isStateFile(*parsed);
    if (!sound)
        return nlohmann::json::object();
    const auto entries = parsed->find("entries");
    return entries != parsed->end() ? *entries : nlohmann::json::object();
}

bool Library::writeState(const nlohmann::json& entries) const
{
    return writeState(entries, false);
}

bool Library::writeState(const nlohmann::json& entries, bool sound) const
{
    std::error_code error;
    fs::create_directories(root, error);
    if (!fs::is_directory(root, error))
        return false;
    const nlohmann::json state = {{"version", kStateVersion}, {"entries", entries}};
    const auto text = detail::compactJson(state);
    if (!sound && !moveAsideIfBroken(statePath(), readCount->stateReads))
        return false;
    return tolvane::replaceFileAtomically(statePath(), text.data(), text.size());
}

tolvane::FileLock Library::lockState() const
{
    return tolvane::FileLock(statePath());
}

bool Library::setMemberKey(const std::string& name, const char* key, nlohmann::json value) const
{
    std::vector<std::pair<std::string, nlohmann::json>> values;
    values.emplace_back(name, std::move(value));
    return setMemberKeys(key, std::move(values));
}

bool Library::setMemberKeys(const char* key, std::vector<std::pair<std::string, nlohmann::json>> values,
                            nlohmann::json* written) const
{
    // Only names of files in the folder ever gain state.
    std::erase_if(values, [this](const auto& value) { return !holdsFile(value.first); });
    if (values.empty())
        return true;
    // Another program sharing the folder may change the state between our read and our write: the lock keeps
    // its change and ours.
    const auto lock = lockState();
    bool sound = false;
    auto state = readState(sound);
    for (auto& [name, value] : values)
    {
        auto& member = state[name];
        if (!member.is_object())
            member = nlohmann::json::object();
        member[key] = std::move(value);
    }
    const bool ok = writeState(state, sound);
    if (ok && written != nullptr)
        *written = std::move(state);
    return ok;
}

bool Library::remove(const std::string& name) const
{
    if (!isSafeName(name))
        return false;

    const auto file = root / name;
    // unlink, not a recursive removal: a link goes as the link, and a folder of that name is never touched.
    ::unlink(sidecarPath(file).c_str());
    ::unlink(file.c_str());
    std::error_code error;
    const auto status = std::filesystem::symlink_status(file, error);
    if (!error && std::filesystem::exists(status))
        return false;

    const auto lock = lockState();
    auto state = readState();
    const auto it = state.find(name);
    if (it == state.end())
        return true;

    std::int64_t toneId = 0;
    if (it->is_object() && it->contains("source"))
        toneId = sourceFrom((*it)["source"]).toneId;
    state.erase(it);
    writeState(state);

    if (toneId >= 1)
    {
        for (const auto& member : state)
            if (member.is_object() && member.contains("source") && sourceFrom(member["source"]).toneId == toneId)
                return true;
        std::filesystem::remove(picturePath(toneId), error);
    }
    return true;
}

void Library::markLoaded(const std::string& name) const
{
    setMemberKey(name, "lastLoadedAt", detail::unixNow());
}

Library::Listing Library::markLoadedAndList(const std::string& name) const
{
    nlohmann::json state;
    if (!holdsFile(name) || !setMemberKeys("lastLoadedAt", {{name, detail::unixNow()}}, &state))
        return listing();
    Listing listed;
    listed.entries = scan(state);
    listed.state = std::move(state);
    return listed;
}

bool Library::setFavorite(const std::string& name, bool on) const
{
    return setMemberKey(name, "favorite", on);
}

void Library::setSource(const std::string& name, const Source& source) const
{
    setMemberKey(name, "source", sourceJson(source));
}

Library::Source Library::source(const std::string& name) const
{
    return sourceIn(readState(), name);
}

Library::Source Library::sourceIn(const nlohmann::json& state, const std::string& name)
{
    const auto it = state.find(name);
    if (it == state.end() || !it->is_object())
        return {};
    const auto value = it->find("source");
    return value != it->end() ? sourceFrom(*value) : Source{};
}

Library::Source Library::sourceFrom(const nlohmann::json& value)
{
    if (!value.is_object())
        return {};
    using namespace detail;
    Source source;
    source.service = jsonString(value, "service");
    source.toneId = jsonInt(value, "toneId");
    source.modelId = jsonInt(value, "modelId");
    source.toneTitle = jsonString(value, "toneTitle");
    source.creator = jsonString(value, "creator");
    source.creatorName = jsonString(value, "creatorName");
    source.gear = jsonString(value, "gear");
    source.format = jsonString(value, "format");
    source.license = jsonString(value, "license");
    source.url = jsonString(value, "url");
    source.image = jsonString(value, "image");
    return source;
}

std::string Library::findSource(const std::string& service, std::int64_t modelId) const
{
    // The state's members come in ascending byte order of their names.
    const auto state = readState();
    for (const auto& [name, member] : state.items())
    {
        if (!member.is_object())
            continue;
        const auto value = member.find("source");
        if (value == member.end())
            continue;
        const auto stored = sourceFrom(*value);
        if (stored.service == service && stored.modelId == modelId && holdsFile(name))
            return name;
    }
    return {};
}

fs::path Library::picturePath(std::int64_t toneId) const
{
    return root / ".tone_pictures" / (std::to_string(toneId) + ".jpg");
}

bool Library::setPicture(std::int64_t toneId, const void* bytes, std::size_t length) const
{
    if (length == 0 || bytes == nullptr || toneId <= 0)
        return false;
    std::error_code error;
    fs::create_directories(root, error);
    if (!fs::is_directory(root, error))
        return false;
    return tolvane::replaceFileAtomically(picturePath(toneId), bytes, length);
}

} // namespace vantrel
