#pragma once

namespace tolvane::cursor
{

/** Keeps the hand-cursor look installed as the application's default look-and-feel while at least one
    holder exists, so components without a look of their own show the pointing hand when clickable.

    Every face holds one for its whole life. The first holder creates a fresh `HandCursorLook` (embedded fonts included) and makes it
    the default; the last one to go resets the default look and deletes it. Message thread only. */
class HouseDefault
{
public:
    HouseDefault();
    ~HouseDefault();

    HouseDefault (const HouseDefault&) = delete;
    HouseDefault& operator= (const HouseDefault&) = delete;

    /** The number of holders alive in this process. */
    static int holders() noexcept;
};

} // namespace tolvane::cursor
