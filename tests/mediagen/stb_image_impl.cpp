// stb_image's implementation, kept apart so its own code is compiled with its own warnings.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
