#include "gfx/device/gl/gl_dispatch.h"

#include <EGL/egl.h>

#include <cstring>
#include <type_traits>

namespace Gfx {

namespace {

bool sExplicit = false;

// ---- The null table ----

GLuint sNullNames = 0;

template <class R, class... A>
R nullCall(A...) {
  if constexpr (!std::is_void_v<R>) return R{};
}

void nullGenNames(GLsizei n, GLuint* names) {
  for (GLsizei i = 0; i < n && names != nullptr; ++i) names[i] = ++sNullNames;
}

kwGlDispatch makeNullTable() {
  kwGlDispatch table;
#define KW_GL_NULL_ENTRY(R, name, loaded, params, args) table.name = [] params -> R { return nullCall<R> args; };
  KW_GL_ALL_FUNCTIONS(KW_GL_NULL_ENTRY)
#undef KW_GL_NULL_ENTRY
  table.glGenFramebuffersOES = &nullGenNames;
  table.glGenRenderbuffersOES = &nullGenNames;
  table.glGenTextures = &nullGenNames;
  table.glGenQueriesEXT = &nullGenNames;
  table.glGenBuffers = &nullGenNames;
  table.glGenVertexArraysOES = &nullGenNames;
  table.glCheckFramebufferStatusOES = [](GLenum) -> GLenum { return GL_FRAMEBUFFER_COMPLETE; };
  table.glGetIntegerv = [](GLenum, GLint* data) {
    if (data != nullptr) *data = 0;
  };
  table.glGetString = [](GLenum) -> const GLubyte* { return reinterpret_cast<const GLubyte*>(""); };
  return table;
}

// ---- The driver's table ----

kwGlDispatch sDriver;

// Multisampling: the APPLE calls where the driver offers the extension,
// else the OpenGL ES 3 storage and a blit of the read framebuffer's colour
// attachment at its size, else nothing (single-sample storage).
enum class MultisamplePath { kUnknown, kApple, kEs3, kNone };
MultisamplePath sMultisample = MultisamplePath::kUnknown;
void(GL_APIENTRY* sAppleStorage)(GLenum, GLsizei, GLenum, GLsizei, GLsizei) = nullptr;
void(GL_APIENTRY* sAppleResolve)() = nullptr;
void(GL_APIENTRY* sEs3Storage)(GLenum, GLsizei, GLenum, GLsizei, GLsizei) = nullptr;
void(GL_APIENTRY* sEs3Blit)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) = nullptr;
void(GL_APIENTRY* sGetAttachment)(GLenum, GLenum, GLenum, GLint*) = nullptr;

MultisamplePath multisamplePath() {
  if (sMultisample != MultisamplePath::kUnknown) return sMultisample;
  const char* extensions = reinterpret_cast<const char*>(sDriver.glGetString(GL_EXTENSIONS));
  const char* version = reinterpret_cast<const char*>(sDriver.glGetString(GL_VERSION));
  if (extensions == nullptr || version == nullptr) return MultisamplePath::kNone;  // no context yet: ask again
  if (std::strstr(extensions, "GL_APPLE_framebuffer_multisample") != nullptr && sAppleStorage != nullptr &&
      sAppleResolve != nullptr) {
    sMultisample = MultisamplePath::kApple;
  } else if (std::strncmp(version, "OpenGL ES 3", 11) == 0 && sEs3Storage != nullptr && sEs3Blit != nullptr &&
             sGetAttachment != nullptr) {
    sMultisample = MultisamplePath::kEs3;
  } else {
    sMultisample = MultisamplePath::kNone;
  }
  return sMultisample;
}

void GL_APIENTRY driverStorageMultisample(GLenum target, GLsizei samples, GLenum format, GLsizei w, GLsizei h) {
  switch (multisamplePath()) {
    case MultisamplePath::kApple:
      sAppleStorage(target, samples, format, w, h);
      return;
    case MultisamplePath::kEs3:
      sEs3Storage(target, samples, format, w, h);
      return;
    default:
      sDriver.glRenderbufferStorageOES(target, format, w, h);
  }
}

void GL_APIENTRY driverResolveMultisample() {
  switch (multisamplePath()) {
    case MultisamplePath::kApple:
      sAppleResolve();
      return;
    case MultisamplePath::kEs3: {
      GLint type = 0;
      GLint name = 0;
      sGetAttachment(Es3::READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
      sGetAttachment(Es3::READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
      if (type != GL_RENDERBUFFER || name == 0) return;
      GLint previous = 0;
      sDriver.glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
      sDriver.glBindRenderbufferOES(GL_RENDERBUFFER, static_cast<GLuint>(name));
      GLint w = 0;
      GLint h = 0;
      sDriver.glGetRenderbufferParameterivOES(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
      sDriver.glGetRenderbufferParameterivOES(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
      sDriver.glBindRenderbufferOES(GL_RENDERBUFFER, static_cast<GLuint>(previous));
      sEs3Blit(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      return;
    }
    default:
      return;
  }
}

template <class T>
void load(T& slot, const char* name) {
  slot = reinterpret_cast<T>(eglGetProcAddress(name));
}

bool loadDriver() {
#define KW_GL_LOAD_ENTRY(R, name, loaded, params, args) load(sDriver.name, loaded);
  KW_GL_FUNCTIONS(KW_GL_LOAD_ENTRY)
#undef KW_GL_LOAD_ENTRY
  // Without the basic entry points there is no driver to speak of.
  if (sDriver.glGetString == nullptr || sDriver.glEnable == nullptr) return false;
  // The fixed-function calls are never made on an OpenGL ES 2.0 context.
#define KW_GL_STUB_ENTRY(R, name, loaded, params, args) sDriver.name = [] params -> R { return nullCall<R> args; };
  KW_GL_ES1_FUNCTIONS(KW_GL_STUB_ENTRY)
#undef KW_GL_STUB_ENTRY
  load(sAppleStorage, "glRenderbufferStorageMultisampleAPPLE");
  load(sAppleResolve, "glResolveMultisampleFramebufferAPPLE");
  load(sEs3Storage, "glRenderbufferStorageMultisample");
  load(sEs3Blit, "glBlitFramebuffer");
  load(sGetAttachment, "glGetFramebufferAttachmentParameteriv");
  sDriver.glRenderbufferStorageMultisampleAPPLE = &driverStorageMultisample;
  sDriver.glResolveMultisampleFramebufferAPPLE = &driverResolveMultisample;
  return true;
}

}  // namespace

kwGlDispatch* kwGetNullGlDispatch() {
  static kwGlDispatch table = makeNullTable();
  return &table;
}

kwGlDispatch* kwGetDriverGlDispatch() {
  static const bool loaded = loadDriver();
  return loaded ? &sDriver : nullptr;
}

void kwInstallGlDispatch(kwGlDispatch* table) {
  kwGl = table != nullptr ? table : kwGetNullGlDispatch();
  sExplicit = true;
}

void kwInstallDriverGlDispatchIfDefault() {
  if (sExplicit) return;
  kwGlDispatch* driver = kwGetDriverGlDispatch();
  kwGl = driver != nullptr ? driver : kwGetNullGlDispatch();
}

void kwResetGlDispatch() {
  kwGl = kwGetNullGlDispatch();
  sExplicit = false;
}

namespace {
// The table in use from program start.
const bool sInstalledNull = [] {
  kwGl = kwGetNullGlDispatch();
  return true;
}();
}  // namespace

}  // namespace Gfx
