/*
 * Fills a dispatch table with entries that log the call and then answer from values kept in the
 * recorder, so device code runs without a driver. The entries are plain function pointers and
 * carry no object, so they reach their recorder through the static `current`. `install` sets
 * `current` together with the table in use, and the destructor undoes both. While no recorder is
 * current, the entries still answer, with fixed defaults such as zero names and a complete
 * framebuffer. The logged calls are read back through `named` and `names`.
 */
#include "gfx/device/gl/gl_recording.h"

namespace Gfx {

namespace {

// The generic result: nothing for void, otherwise a value-initialised R, so glGetAttribLocation
// answers 0 and glMapBufferRange answers null. The test has to be `if constexpr`, as `return R{}`
// in a function returning void would not compile.
template <class R>
R answer() {
  if constexpr (!std::is_void_v<R>) return R{};
}

// Logs the call, then hands out consecutive names. With nextName at 5 and n = 3 the caller gets 5,
// 6 and 7, and nextName is left at 8. A null array or an n of zero or less is logged but takes no
// names.
void genNames(const char* name, GLsizei n, GLuint* names) {
  kwGlRecorder::record(name, n, names);
  for (GLsizei i = 0; i < n && names != nullptr; ++i) {
    // One counter serves textures, buffers, framebuffers and the other generated kinds, so a name
    // identifies one object across kinds in the log. Without a recorder the names are 0, which
    // still leaves the caller's array initialised.
    names[i] = kwGlRecorder::current != nullptr ? kwGlRecorder::current->nextName++ : 0;
  }
}

// Logs a uniform call and copies the values behind v into it, because the array belongs to the
// caller and may be changed or gone by the time a test looks. `count` is the number of vectors,
// not of scalars: glUniform3fv with count 2 stores 2 * 3 = 6 values. Integers are stored as floats
// too, which is exact up to 16777216 in magnitude.
template <class T>
void withData(const char* name, GLint location, GLsizei count, const T* v, int components) {
  // Must come before the copy: calls.back() below has to be the entry of this call.
  kwGlRecorder::record(name, location, count, v);
  // Without a recorder there is no entry to add to. A null v or a count of zero or less leaves the
  // call in the log with no values copied.
  if (kwGlRecorder::current == nullptr || v == nullptr || count <= 0) return;
  std::vector<float>& data = kwGlRecorder::current->calls.back().data;
  for (GLsizei i = 0; i < count * components; ++i) data.push_back(static_cast<float>(v[i]));
}

// The matrix counterpart of withData, where `components` is the number of elements in one matrix:
// glUniformMatrix3fv with count 2 stores 2 * 9 = 18 values. They are kept in the order the caller
// passed them; `transpose` is logged as an argument and not applied.
void matrixData(const char* name, GLint location, GLsizei count, GLboolean transpose, const GLfloat* v,
                int components) {
  // Logged first for the same reason as in withData: the values go to the last entry of `calls`.
  kwGlRecorder::record(name, location, count, transpose, v);
  if (kwGlRecorder::current == nullptr || v == nullptr || count <= 0) return;
  std::vector<float>& data = kwGlRecorder::current->calls.back().data;
  for (GLsizei i = 0; i < count * components; ++i) data.push_back(v[i]);
}

}  // namespace

// Works in two passes whose order matters. The first gives each member of the table a generic
// entry, so none stays null; the assignments after it replace those that must write through a
// pointer, answer something other than zero or copy data. Run the other way round, the generic
// pass would overwrite them. The lambdas capture nothing, since only then do they convert to the
// table's function pointers. Building the table does not put it in use; that takes `install`.
kwGlRecorder::kwGlRecorder() {
#define KW_GL_RECORD_ENTRY(R, name, loaded, params, args)          \
  _table.name = [] params -> R {                                   \
    [](auto... a) { kwGlRecorder::record(#name, a...); } args;     \
    return answer<R>();                                            \
  };
  // The inner generic lambda is there because a row's arguments come already parenthesised, so the
  // name cannot be put in front of them directly. Used as its call list, `(flag)` of glDepthMask
  // becomes record("glDepthMask", flag), and the empty `()` of glFinish becomes
  // record("glFinish"). These entries write nothing through pointers themselves, so a query whose
  // output the device reads needs its own entry below.
  KW_GL_ALL_FUNCTIONS(KW_GL_RECORD_ENTRY)
#undef KW_GL_RECORD_ENTRY
  _table.glGenFramebuffersOES = [](GLsizei n, GLuint* names) { genNames("glGenFramebuffersOES", n, names); };
  _table.glGenRenderbuffersOES = [](GLsizei n, GLuint* names) { genNames("glGenRenderbuffersOES", n, names); };
  _table.glGenTextures = [](GLsizei n, GLuint* names) { genNames("glGenTextures", n, names); };
  _table.glGenQueriesEXT = [](GLsizei n, GLuint* names) { genNames("glGenQueriesEXT", n, names); };
  _table.glGenBuffers = [](GLsizei n, GLuint* names) { genNames("glGenBuffers", n, names); };
  _table.glGenVertexArraysOES = [](GLsizei n, GLuint* names) { genNames("glGenVertexArraysOES", n, names); };
  // Reports the stored error once and clears it, as a driver does, so a loop that reads errors
  // until GL_NO_ERROR ends. With `error` set to GL_INVALID_ENUM the first call answers that and
  // the next GL_NO_ERROR.
  _table.glGetError = []() -> GLenum {
    record("glGetError");
    if (current == nullptr) return GL_NO_ERROR;
    const GLenum e = current->error;
    current->error = GL_NO_ERROR;
    return e;
  };
  // Answers the same `mapped` for every target and access mode, so two buffers mapped at once
  // share that memory.
  _table.glMapBufferOES = [](GLenum target, GLenum access) -> void* {
    record("glMapBufferOES", target, access);
    return current != nullptr ? current->mapped : nullptr;
  };
  // Needs its own entry because the generic one would answer GL_FALSE, which in OpenGL ES tells
  // the caller that the buffer's contents were lost while mapped.
  _table.glUnmapBufferOES = [](GLenum target) -> GLboolean {
    record("glUnmapBufferOES", target);
    return GL_TRUE;
  };
  // Answers from `integers`, keyed by pname. The 0 is written before the lookup, so a pname
  // without an entry, or a call without a recorder, reads 0 and not what the caller's variable
  // held. One integer is written whatever the pname.
  _table.glGetIntegerv = [](GLenum pname, GLint* data) {
    record("glGetIntegerv", pname, data);
    if (data == nullptr) return;
    *data = 0;
    if (current == nullptr) return;
    auto found = current->integers.find(pname);
    if (found != current->integers.end()) *data = found->second;
  };
  // A name without an entry in `strings` gives null, so the caller has to cope with that. The
  // pointer leads into the stored string and holds only until that entry is changed or the
  // recorder is destroyed.
  _table.glGetString = [](GLenum name) -> const GLubyte* {
    record("glGetString", name);
    if (current == nullptr) return nullptr;
    auto found = current->strings.find(name);
    if (found == current->strings.end()) return nullptr;
    return reinterpret_cast<const GLubyte*>(found->second.c_str());
  };
  // Same scheme as glGetIntegerv, with its own map. The bound renderbuffer plays no part: the
  // answer depends on pname alone.
  _table.glGetRenderbufferParameterivOES = [](GLenum target, GLenum pname, GLint* params) {
    record("glGetRenderbufferParameterivOES", target, pname, params);
    if (params == nullptr) return;
    *params = 0;
    if (current == nullptr) return;
    auto found = current->renderbufferParameters.find(pname);
    if (found != current->renderbufferParameters.end()) *params = found->second;
  };
  // The id is logged but does not select the answer, so all query objects report the same value
  // for a pname. Until a test sets GL_QUERY_RESULT_AVAILABLE in `queryObject` it reads 0, meaning
  // the result is not ready, and code that waits for it would keep waiting.
  _table.glGetQueryObjectuivEXT = [](GLuint id, GLenum pname, GLuint* params) {
    record("glGetQueryObjectuivEXT", id, pname, params);
    if (params == nullptr) return;
    *params = 0;
    if (current == nullptr) return;
    auto found = current->queryObject.find(pname);
    if (found != current->queryObject.end()) *params = found->second;
  };
  // The generic entry would answer 0, which is not GL_FRAMEBUFFER_COMPLETE, so framebuffer checks
  // would fail. A test sets framebufferStatus to try out the failure path.
  _table.glCheckFramebufferStatusOES = [](GLenum target) -> GLenum {
    record("glCheckFramebufferStatusOES", target);
    return current != nullptr ? current->framebufferStatus : GL_FRAMEBUFFER_COMPLETE;
  };
  // The last argument is the number of scalars per vector and has to match the digit in the name:
  // too small drops values from the log, too large reads past the caller's array.
  _table.glUniform1iv = [](GLint l, GLsizei c, const GLint* v) { withData("glUniform1iv", l, c, v, 1); };
  _table.glUniform2iv = [](GLint l, GLsizei c, const GLint* v) { withData("glUniform2iv", l, c, v, 2); };
  _table.glUniform3iv = [](GLint l, GLsizei c, const GLint* v) { withData("glUniform3iv", l, c, v, 3); };
  _table.glUniform4iv = [](GLint l, GLsizei c, const GLint* v) { withData("glUniform4iv", l, c, v, 4); };
  _table.glUniform1fv = [](GLint l, GLsizei c, const GLfloat* v) { withData("glUniform1fv", l, c, v, 1); };
  _table.glUniform2fv = [](GLint l, GLsizei c, const GLfloat* v) { withData("glUniform2fv", l, c, v, 2); };
  _table.glUniform3fv = [](GLint l, GLsizei c, const GLfloat* v) { withData("glUniform3fv", l, c, v, 3); };
  _table.glUniform4fv = [](GLint l, GLsizei c, const GLfloat* v) { withData("glUniform4fv", l, c, v, 4); };
  // For matrices the last argument is the whole element count, 2 * 2 = 4 here and 9 and 16 below,
  // not the side length.
  _table.glUniformMatrix2fv = [](GLint l, GLsizei c, GLboolean t, const GLfloat* v) {
    matrixData("glUniformMatrix2fv", l, c, t, v, 4);
  };
  _table.glUniformMatrix3fv = [](GLint l, GLsizei c, GLboolean t, const GLfloat* v) {
    matrixData("glUniformMatrix3fv", l, c, t, v, 9);
  };
  _table.glUniformMatrix4fv = [](GLint l, GLsizei c, GLboolean t, const GLfloat* v) {
    matrixData("glUniformMatrix4fv", l, c, t, v, 16);
  };
}

// Puts the null table back, since kwGl would otherwise point into the destroyed `_table`. The
// check on `current` protects a recorder installed later: if A is installed and then B, destroying
// A changes nothing and B goes on recording. Destroying B afterwards leads to the null table, not
// back to an earlier one.
kwGlRecorder::~kwGlRecorder() {
  if (current == this) {
    current = nullptr;
    kwResetGlDispatch();
  }
}

// Sets the pair that must agree: the device calls through `_table`, and its entries log into
// `current`. The table is installed by address, so the recorder has to stay where it is while in
// use. As this counts as an explicit choice, opening a device afterwards keeps the recorder's
// table.
void kwGlRecorder::install() {
  current = this;
  kwInstallGlDispatch(&_table);
}

// Returns copies of the matching calls in the order they were made; calls made later do not show
// up in them. `name` must not be null and is the table's member name, not the driver's:
// glBlendEquationOES finds calls, glBlendEquation finds none.
std::vector<kwGlCall> kwGlRecorder::named(const char* name) const {
  std::vector<kwGlCall> out;
  for (const kwGlCall& call : calls) {
    // Converted to std::string so that the texts are compared, not the addresses of two literals.
    if (std::string(call.name) == name) out.push_back(call);
  }
  return out;
}

// The bare sequence of calls, repeats included, for checking order without regard to arguments.
// Empty when nothing was recorded.
std::vector<std::string> kwGlRecorder::names() const {
  std::vector<std::string> out;
  for (const kwGlCall& call : calls) out.push_back(call.name);
  return out;
}

}  // namespace Gfx
