/*
 * Checks generated GLSL by parsing both stages with glslang as OpenGL 4.5 source and linking them
 * into one program, appending every info log to the caller's string. The library is initialised
 * once, on the first call, by a function-local static, and finalised when the process exits.
 */
#include "glsl_check.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

namespace {

struct Process {
  // glslang needs InitializeProcess before any shader object exists and FinalizeProcess after the
  // last one; one static object of this type keeps that pairing.
  Process() { glslang::InitializeProcess(); }
  ~Process() { glslang::FinalizeProcess(); }
};

bool Parse(glslang::TShader& shader, const std::string& text, std::string& log) {
  const char* source = text.c_str();
  shader.setStrings(&source, 1);
  shader.setEnvInput(glslang::EShSourceGlsl, shader.getStage(), glslang::EShClientOpenGL, 450);
  shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
  // 450 is the version assumed when the text has no #version line; the limits are glslang's
  // default resources.
  bool ok = shader.parse(GetDefaultResources(), 450, false, EShMsgDefault);
  // The log is appended to, not replaced, so the messages of both stages and of the link end up
  // together.
  log += shader.getInfoLog();
  return ok;
}

}  // namespace

bool LinkGlslProgram(const std::string& vertex, const std::string& pixel, std::string& log) {
  static Process process;
  glslang::TShader vs(EShLangVertex);
  glslang::TShader ps(EShLangFragment);
  // The || stops at the first stage that fails, so a broken vertex program leaves the pixel
  // program unparsed and absent from the log.
  if (!Parse(vs, vertex, log) || !Parse(ps, pixel, log)) return false;
  glslang::TProgram program;
  program.addShader(&vs);
  program.addShader(&ps);
  bool ok = program.link(EShMsgDefault);
  log += program.getInfoLog();
  return ok;
}
