#include "gfx/device/gl/gl_dispatch.h"

#include <EGL/egl.h>

#include <atomic>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "gfx/device/gl/gl_texture_expand.h"

namespace Gfx {

namespace {

bool sExplicit = false;

// ---- The null table ----

// Atomic: tests make pool objects with names from two threads.
std::atomic<GLuint> sNullNames{0};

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

// Compressed uploads: the PVRTC and palette formats are expanded to RGBA8
// here and sent with glTexImage2D; a palette texture keeps the palette of
// its level 0 for its later levels (by texture name).
void(GL_APIENTRY* sCompressed)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*) = nullptr;
std::unordered_map<GLuint, std::vector<uint8_t>> sPalettes;

void GL_APIENTRY driverCompressedTexImage2D(GLenum target, GLint level, GLenum format, GLsizei w, GLsizei h,
                                            GLint border, GLsizei size, const void* data) {
  if (!kwIsExpandedTextureFormat(format)) {
    if (sCompressed != nullptr) sCompressed(target, level, format, w, h, border, size, data);
    return;
  }
  // A level that cannot be expanded goes to the driver as it is, which
  // refuses it with an error the caller sees.
  auto refuse = [&] {
    if (sCompressed != nullptr) sCompressed(target, level, format, w, h, border, size, data);
  };
  if (w <= 0 || h <= 0 || size < 0 || data == nullptr || level < 0) return refuse();
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> texels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
  bool expanded = false;
  const int paletteSize = kwExpandedPaletteSize(format);
  if (paletteSize == 0) {
    const bool twoBits = format == 0x8C01 || format == 0x8C03;
    const bool alpha = format == 0x8C02 || format == 0x8C03;
    expanded = kwExpandPvrtc(bytes, static_cast<size_t>(size), w, h, twoBits, alpha, texels.data());
  } else {
    GLint name = 0;
    sDriver.glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &name);
    std::vector<uint8_t>& palette = sPalettes[static_cast<GLuint>(name)];
    if (level == 0) {
      if (size < paletteSize) return refuse();
      palette.assign(bytes, bytes + paletteSize);
      bytes += paletteSize;
      size -= paletteSize;
    }
    if (palette.size() != static_cast<size_t>(paletteSize)) return refuse();
    expanded = kwExpandPalette(palette.data(), paletteSize / 4, bytes, static_cast<size_t>(size), w, h,
                               paletteSize == 64 ? 4 : 8, texels.data());
  }
  if (!expanded) return refuse();
  GLint alignment = 4;
  sDriver.glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  sDriver.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  sDriver.glTexImage2D(target, level, GL_RGBA, w, h, border, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  sDriver.glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// Deleting textures forgets their palettes.
void(GL_APIENTRY* sDeleteTextures)(GLsizei, const GLuint*) = nullptr;

void GL_APIENTRY driverDeleteTextures(GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n && names != nullptr; ++i) sPalettes.erase(names[i]);
  if (sDeleteTextures != nullptr) sDeleteTextures(n, names);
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
  sCompressed = sDriver.glCompressedTexImage2D;
  sDriver.glCompressedTexImage2D = &driverCompressedTexImage2D;
  sDeleteTextures = sDriver.glDeleteTextures;
  sDriver.glDeleteTextures = &driverDeleteTextures;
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
