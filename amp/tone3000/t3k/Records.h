#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace t3k::ui
{

/** The tolerant readers that fill the records from the service's JSON. None of them throws or fails: a key
    that is missing or holds a value of another kind gives the rule's empty value. `value` is the object the
    key is looked up in; anything that is not an object has no keys. */
namespace var_reader
{
/** Missing or null: empty. A text stays itself, a number becomes its decimal form, a boolean "1" or "0".
    Objects and arrays have no text of their own and give empty. */
juce::String text(const juce::var& value, const char* key);

/** A number as itself, a boolean as 1 or 0, a text as the decimal number it begins with (0 when none);
    anything else, a missing key included, 0. May be huge or not finite: see `toInt` and `toCount`. */
double num(const juce::var& value, const char* key);

/** The element texts of an array, in order, empty ones included; otherwise an empty list. */
juce::StringArray strings(const juce::var& value, const char* key);

/** The names in an array: an object gives its "name" member, anything else itself; trimmed, empties
    dropped. Otherwise an empty list. */
juce::StringArray names(const juce::var& value, const char* key);

/** The leading decimal number of a text ("42abc" is 42, "abc" is 0); white space before it is skipped. */
double leadingNumber(const juce::String& text);

/** A number truncated toward zero into the 32-bit range: beyond it the nearest end, not a number 0 (a
    plain conversion of 1e300 would be undefined). */
int toInt(double number);

/** `toInt` for counts: nothing below 0. */
int toCount(double number);
} // namespace var_reader

/** Text from outside made fit to draw in one line of a sentence: control characters (line breaks included)
    become spaces, runs of white space one space, and more than `maxChars` characters end in "...". */
juce::String displayText(const juce::String& text, int maxChars = 80);

/** A TONE3000 user, as "/api/v1/user" and a tone's "user" give it. */
struct User
{
    juce::String id; ///< a numeric id becomes its decimal text
    juce::String username;
    juce::String displayName; ///< trimmed
    bool isVerified = false;
    juce::String avatarUrl;

    static User parse(const juce::var& object);
};

/** One downloadable model file of a tone. */
struct Model
{
    int id = 0;
    juce::String name;
    juce::String modelUrl; ///< where the file is downloaded from, with the bearer token
    juce::var raw;         ///< the whole model object as it came

    static Model parse(const juce::var& object);
};

/** One tone of the catalogue. */
struct Tone
{
    int id = 0;
    juce::String title;
    juce::String description;
    juce::String gear; ///< "amp", "amp-cab", "pedal", "cab", "space", "full-rig"...
    juce::String format;
    juce::StringArray images; ///< picture addresses
    int modelsCount = 0;
    int a2ModelsCount = 0;
    int favoritesCount = 0;
    std::optional<bool> isFavorite; ///< only when the service sent a boolean
    int downloadsCount = 0;
    juce::String publishedAt;
    std::optional<User> user; ///< only when the service sent an object
    std::vector<Model> models;
    juce::StringArray makes;
    juce::StringArray tags;
    juce::String url; ///< the tone's page on the service
    juce::var raw;    ///< the whole tone object as it came

    static Tone parse(const juce::var& object);
};

} // namespace t3k::ui
