/*
 * Tracks which GL context is live and builds shader programs for it. BuildProgram sends both
 * bodies through Compile, which puts a version header chosen by IsGles in front, and then links
 * them. SetLiveContext must therefore run before an ES program is built: with an id of zero IsGles
 * answers false and the desktop header is used.
 */
#include "platform/gfx/GlInternal.h"

#include <vector>

namespace pileup::gl {

namespace {
uint64_t g_live = 0;

GLuint Compile(GLenum type, const char* body, std::string* error) {
    const char* header = IsGles() ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
    const char* parts[2] = {header, body};
    GLuint s = glCreateShader(type);
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // At least one zeroed char keeps log.data() a valid empty string when the driver has no
        // message.
        std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

uint64_t LiveContext() { return g_live; }
void SetLiveContext(uint64_t id) { g_live = id; }
#if defined(__EMSCRIPTEN__)
bool IsGles() { return g_live != 0; }
#else
// The id is tested first because epoxy can only be asked while a context is current.
bool IsGles() { return g_live != 0 && !epoxy_is_desktop_gl(); }
#endif

GLuint BuildProgram(const char* vertexBody, const char* fragmentBody, std::string* error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexBody, error);
    if (!vs) return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentBody, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only flagged here; GL frees them along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
        glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
        if (error) *error = std::string("link: ") + log.data();
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace pileup::gl
