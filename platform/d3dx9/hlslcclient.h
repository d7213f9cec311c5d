// Compiles in hlslc, the compiler's own process: a crash, a hang or runaway memory there is an
// ordinary failed compile here, with a message that names the file and what happened.
#pragma once

#include "shaderjob.h"

namespace d3dx9 {

CompileResult CompileInHelper(const ShaderJob& job, IncludeLog& includes);

}  // namespace d3dx9
