// Reads what the display server holds for a window (not what the program drew off screen).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// The window's pixels as 0xRRGGBB, top row first; empty when the window is not an X window or
// cannot be read.
std::vector<uint32_t> ReadWindowFromServer(SDL_Window* pWindow, int iWidth, int iHeight);
