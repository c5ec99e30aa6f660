#pragma once

#include "amp/tone3000/t3k/HttpTransport.h"

#include <juce_core/juce_core.h>

namespace vantrel::t3k
{

/** The offline stand-in for the service: answers every request from a folder of recorded answers (the
    fixture named by TOLVANE_VANTREL_T3K_FIXTURE), for quality checks and screenshots. Lists and tone requests
    without a file get an empty page; anything else without one gets 404. Reads only files directly in the
    folder; writes nothing, starts no thread.

    Unlike the network transport it answers inside `send`, on the calling thread (the message thread). */
class FixtureTransport final : public ::t3k::ui::HttpTransport
{
public:
    /** The empty page of the service's list form. */
    static constexpr const char* kEmptyPage = R"({"data":[],"page":1,"page_size":10,"total":0,"total_pages":0})";

    explicit FixtureTransport(juce::File folder);

    void send(::t3k::ui::HttpRequest request, std::function<void(::t3k::ui::HttpResponse)> callback) override;

    /** The file name answering the API path (the text after "/api/v1/"), or empty when no rule names one or the
        name would not be a plain file name of the folder. */
    static juce::String fileFor(const juce::String& path);

    const juce::File folder;
};

} // namespace vantrel::t3k
