// The Win32 subset the application uses, over SDL2.
#pragma once

#include "wintypes.h"
