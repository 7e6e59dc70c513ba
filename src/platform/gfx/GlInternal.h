#pragma once
// Private to the renderer: the GL header and helpers. Never include from a public header.
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>  // WebGL2: the ES 3.0 path of the renderer
#else
#include <epoxy/gl.h>
#endif

#include <cstdint>
#include <string>

namespace pileup::gl {

// Id of the live GL context (0 when none). GL objects remember the id they were made under and
// skip deletion once that context is gone, so destruction order after the window is harmless.
uint64_t LiveContext();
void SetLiveContext(uint64_t id);
bool IsGles();  // the shaders get a "#version 300 es" header then

// Compiles and links a program; on failure returns 0 and fills `error`.
GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, std::string* error);

}  // namespace pileup::gl
