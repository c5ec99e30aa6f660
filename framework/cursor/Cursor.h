#pragma once

// The clickable cursor: what this folder offers.
#include "framework/cursor/HouseDefault.h"   // HouseDefault: the hand-cursor look as the default while faces live
#include "framework/cursor/WithHandCursor.h" // kClickable, WithHandCursor<Base>, HandCursorLook
