#pragma once

#include "amp/engine/core/Model.h"
#include "amp/library/LibraryEntry.h"

#include <filesystem>
#include <string>

namespace vantrel
{

/** The TONE3000 preview a slot plays. */
struct PreviewInfo
{
    /** Full path of the preview's model file; empty when the slot plays no preview. */
    std::string path;

    /** The file's name without its extension, shown and saved as the preview's name. */
    std::string name;

    /** The tone and model the preview came from. */
    LibraryEntry::Source source;

    /** Full path of the preview folder's "tone.jpg"; empty when no picture was written. */
    std::string picture;
};

/** The temporary files of TONE3000 previews: one folder per running instance under "t3k_preview", one
    sub-folder per slot, one numbered folder per preview.

    Several instances (the stand-alone amp, the amp inside Quorrel, a crashed run) share "t3k_preview"; each marks
    its folder as alive by holding an exclusive `flock` on its ".alive" file, and `sweep` removes the folders of
    instances that are gone. Message thread. */
class PreviewStore
{
public:
    /** A store beside the library folder (`vantrelLibraryRoot()`'s parent). Nothing is written yet. */
    PreviewStore();

    /** A store whose shared parent is `root`/"t3k_preview". Nothing is written yet. */
    explicit PreviewStore(std::filesystem::path root);

    /** Releases the marker (see `release`); the folder stays. */
    ~PreviewStore();

    PreviewStore(const PreviewStore&) = delete;
    PreviewStore& operator=(const PreviewStore&) = delete;

    /** The parent folder of the library folder. */
    std::filesystem::path root;

    /** This instance's folder: `root`/"t3k_preview"/<instance name>, a random UUID as 32 lower-case hex digits. */
    std::filesystem::path dir;

    /** Descriptor of this instance's open, locked ".alive" file; -1 while there is none. */
    int lockFd = -1;

    /** The shared parent of every instance folder: `root`/"t3k_preview". */
    std::filesystem::path base() const;

    /** Removes the folders of instances that are gone (marker present but not locked), and unmarked entries at
        least a day old. Never follows symbolic links; errors are ignored. */
    void sweep() const;

    /** Makes sure this instance's folder exists and its marker is held. Called before every preview is
        written; a failure is silent and the next call tries again. */
    void claim();

    /** Creates and returns the slot's next numbered preview folder (the first free number from 1); an empty
        path when that is impossible. */
    std::filesystem::path newPreviewFolder(Slot slot);

    /** `dir` followed by the slot's number. */
    std::filesystem::path slotDir(Slot slot) const;

    /** Removes the slot's preview folders except the one holding `keep`; with an empty `keep`, the slot's whole
        folder. Errors are ignored. */
    void prune(Slot slot, const std::filesystem::path& keep) const;

    /** Unlocks and closes the marker, if held. */
    void release();

    /** The instance's end: releases the marker, removes `dir` with everything in it and then "t3k_preview" if
        that is left empty. */
    void close();
};

} // namespace vantrel
