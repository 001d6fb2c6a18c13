#pragma once

#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "gfx/device/gl/gl_dispatch.h"

// A fake OpenGL ES for tests: a dispatch table whose every call is logged
// (name and arguments; the values passed to the uniform calls are copied),
// and whose queries give scripted answers. One recorder is installed at a
// time; its destructor puts the null table back.

namespace Gfx {

struct kwGlCall {
  const char* name;          // the device's name of the entry point
  std::vector<double> args;  // numbers as passed; pointers as 0
  std::vector<float> data;   // uniform values (count × components)
};

class kwGlRecorder {
 public:
  kwGlRecorder();
  ~kwGlRecorder();
  kwGlRecorder(const kwGlRecorder&) = delete;
  kwGlRecorder& operator=(const kwGlRecorder&) = delete;

  // Makes this the table in use.
  void install();

  // The log.
  std::vector<kwGlCall> calls;
  void clear() { calls.clear(); }
  // Calls of that name, in order.
  std::vector<kwGlCall> named(const char* name) const;
  int count(const char* name) const { return static_cast<int>(named(name).size()); }
  // The names of all calls, in order.
  std::vector<std::string> names() const;

  // Scripted answers.
  std::unordered_map<GLenum, GLint> integers;               // glGetIntegerv
  std::unordered_map<GLenum, std::string> strings;          // glGetString
  std::unordered_map<GLenum, GLint> renderbufferParameters;  // glGetRenderbufferParameterivOES
  std::unordered_map<GLenum, GLuint> queryObject;           // glGetQueryObjectuivEXT by pname
  GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
  GLuint nextName = 1;  // names handed out by the glGen calls
  GLenum error = GL_NO_ERROR;          // what glGetError answers (once; then no error)
  // A call of this name sets error to failingError (a driver refusing it).
  std::string failingCall;
  GLenum failingError = GL_INVALID_VALUE;
  void* mapped = nullptr;              // what glMapBufferOES answers
  // Shaders and programs: glCreateShader and glCreateProgram hand out
  // nextName; the status queries answer these (the counts of active
  // attributes and uniforms are the lists' sizes).
  GLint compileStatus = GL_TRUE;
  GLint linkStatus = GL_TRUE;
  std::string infoLog;  // what both info-log queries answer
  struct Active {
    std::string name;
    GLint size = 1;
    GLenum type = GL_FLOAT;
    GLint location = 0;  // glGetAttribLocation / glGetUniformLocation
  };
  std::vector<Active> attributes;
  std::vector<Active> uniforms;
  std::vector<std::string> sources;  // each glShaderSource text, as long as the length passed

  static inline kwGlRecorder* current = nullptr;

  template <class... A>
  static void record(const char* name, A... a) {
    if (current == nullptr) return;
    current->calls.push_back(kwGlCall{name, {number(a)...}, {}});
    if (!current->failingCall.empty() && current->failingCall == name) current->error = current->failingError;
  }

 private:
  template <class T>
  static double number(T value) {
    if constexpr (std::is_pointer_v<T>) {
      return 0.0;
    } else {
      return static_cast<double>(value);
    }
  }
  kwGlDispatch _table;
};

}  // namespace Gfx
