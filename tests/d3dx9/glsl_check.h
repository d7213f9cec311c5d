// Compiles GLSL text as OpenGL 4.5 would take it, to check what the HLSL compiler produced.
#pragma once

#include <string>

// Compiles a vertex and a pixel program and links them; false with glslang's text in log.
bool LinkGlslProgram(const std::string& vertex, const std::string& pixel, std::string& log);
