// Makes the recordings the sample-playing pedals carry: Plenwick's crowd, Tresk's animals and Halvenor's bar.
//
//   tolvane_sample_banks --write <resources folder>   writes plenwick/*.ogg, tresk/*.wav and halvenor/*.ogg
//   tolvane_sample_banks --check <resources folder>   exits 1 unless those files hold exactly these bytes
#include "tools/sample-banks/Encoders.h"
#include "tools/sample-banks/Recordings.h"
#include "tools/sprites/GeneratedFiles.h"

#include <array>
#include <deque>
#include <string>

namespace
{

using namespace tolvane::samplegen;
using tolvane::spritegen::GeneratedFile;

/** The lowest quality libvorbis offers: crowds and bar noises need no more, and the repository stays small. */
constexpr float kVorbisQuality = -0.1f;

/** The files' names, kept for the whole run (a deque never moves what it holds). */
std::deque<std::string>& names()
{
    static std::deque<std::string> all;
    return all;
}

void addOgg(std::vector<GeneratedFile>& files, std::string name, Recording (*make)())
{
    names().push_back(std::move(name));
    files.push_back({names().back().c_str(), [make] { return oggVorbisBytes(make(), kVorbisQuality); }});
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<GeneratedFile> files;

    addOgg(files, "plenwick/cheer.ogg", plenwick::cheer);
    addOgg(files, "plenwick/boo.ogg", plenwick::boo);
    addOgg(files, "plenwick/clap.ogg", claps);
    addOgg(files, "plenwick/whistles.ogg", plenwick::whistles);
    addOgg(files, "plenwick/gasp.ogg", plenwick::gasp);
    addOgg(files, "plenwick/sigh.ogg", plenwick::sigh);
    addOgg(files, "plenwick/letdown.ogg", plenwick::letdown);
    addOgg(files, "plenwick/affirm.ogg", plenwick::affirm);
    addOgg(files, "plenwick/murmur.ogg", plenwick::murmur);
    addOgg(files, "plenwick/example.ogg", plenwick::example);

    static const std::array<const char*, 8> animals{"goat", "horse", "dog", "cow", "pig", "cat", "crow", "donkey"};
    for (int slot = 0; slot < 8; ++slot)
    {
        names().push_back(std::string("tresk/") + animals[static_cast<size_t>(slot)] + ".wav");
        files.push_back({names().back().c_str(), [slot] { return wavBytes(animalCall(slot)); }});
    }

    static const std::array<const char*, 24> venue{
        "glasses",    "door",       "cough",  "bottle", "vomit",  "burp",     "freebird", "toilet",
        "phone_buzz", "phone_ring", "harley", "dog",    "zapper", "thunder",  "pans",     "dishes",
        "bell",       "chair",      "dogs",   "growl",  "siren",  "crickets", "rain",     "murmur"};
    for (int index = 0; index < 24; ++index)
    {
        names().push_back(std::string("halvenor/") + venue[static_cast<size_t>(index)] + ".ogg");
        files.push_back(
            {names().back().c_str(), [index] { return oggVorbisBytes(venueSound(index), kVorbisQuality); }});
    }
    addOgg(files, "halvenor/clap.ogg", claps);

    return tolvane::spritegen::writeOrCheck(argc, argv, "tolvane_sample_banks", files);
}
