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

constexpr GLenum kRenderbufferInternalFormat = 0x8D44;
constexpr GLenum kReadFramebufferBinding = 0x8CAA;
constexpr GLenum kDrawFramebufferBinding = 0x8CA6;

// OpenGL ES 3 resolves a multisampled buffer only into one of the same
// format; the drawable may have another (a 16-bit back buffer on a 565
// drawable). The resolve then goes through a single-sample buffer of the
// multisampled one's format, whose blit to the drawable converts.
void resolveThroughScratch(GLenum format, GLint w, GLint h) {
  // Made and dropped each time: the names would not outlive the context,
  // and only these back buffers take the path.
  GLint read = 0;
  GLint draw = 0;
  GLint renderbuffer = 0;
  sDriver.glGetIntegerv(kReadFramebufferBinding, &read);
  sDriver.glGetIntegerv(kDrawFramebufferBinding, &draw);
  sDriver.glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
  GLuint scratchBuffer = 0;
  GLuint scratchFramebuffer = 0;
  sDriver.glGenRenderbuffersOES(1, &scratchBuffer);
  sDriver.glGenFramebuffersOES(1, &scratchFramebuffer);
  sDriver.glBindRenderbufferOES(GL_RENDERBUFFER, scratchBuffer);
  sDriver.glRenderbufferStorageOES(GL_RENDERBUFFER, format, w, h);
  sDriver.glBindRenderbufferOES(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
  sDriver.glBindFramebufferOES(Es3::DRAW_FRAMEBUFFER, scratchFramebuffer);
  sDriver.glFramebufferRenderbufferOES(Es3::DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scratchBuffer);
  sEs3Blit(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  sDriver.glBindFramebufferOES(Es3::READ_FRAMEBUFFER, scratchFramebuffer);
  sDriver.glBindFramebufferOES(Es3::DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
  sEs3Blit(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  sDriver.glBindFramebufferOES(Es3::READ_FRAMEBUFFER, static_cast<GLuint>(read));
  sDriver.glDeleteFramebuffersOES(1, &scratchFramebuffer);
  sDriver.glDeleteRenderbuffersOES(1, &scratchBuffer);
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
      GLint readFormat = 0;
      sDriver.glGetRenderbufferParameterivOES(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
      sDriver.glGetRenderbufferParameterivOES(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
      sDriver.glGetRenderbufferParameterivOES(GL_RENDERBUFFER, kRenderbufferInternalFormat, &readFormat);
      GLint drawFormat = readFormat;
      GLint drawType = 0;
      GLint drawName = 0;
      sGetAttachment(Es3::DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &drawType);
      sGetAttachment(Es3::DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &drawName);
      if (drawType == GL_RENDERBUFFER && drawName != 0) {
        sDriver.glBindRenderbufferOES(GL_RENDERBUFFER, static_cast<GLuint>(drawName));
        sDriver.glGetRenderbufferParameterivOES(GL_RENDERBUFFER, kRenderbufferInternalFormat, &drawFormat);
      }
      sDriver.glBindRenderbufferOES(GL_RENDERBUFFER, static_cast<GLuint>(previous));
      if (drawFormat == readFormat) {
        sEs3Blit(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      } else {
        resolveThroughScratch(static_cast<GLenum>(readFormat), w, h);
      }
      return;
    }
    default:
      return;
  }
}

// Compressed uploads: the PVRTC and palette formats are expanded to RGBA8
// here and sent with glTexImage2D; a palette texture keeps the palette of
// its first level (of its first face) for its later levels and faces (by
// texture name).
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
    // The palette travels with the first level of the first image only:
    // the other faces of a cube map use the one their first face brought.
    if (level == 0 && (target == GL_TEXTURE_2D || target == GL_TEXTURE_CUBE_MAP_POSITIVE_X)) {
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
