/*
 * Draws a planar movie frame with OpenGL ES 2, leaving the colour conversion to the pixel shader.
 * A successful initialize comes first, then upload and draw for each frame, with the same GL
 * context current throughout. Plane i stays bound to texture unit i after upload, and draw relies
 * on that, as it binds no textures itself; GL code that runs between the two must leave those
 * units alone.
 */
#include "movie/codec/movie_drawing.h"

#include <GLES2/gl2.h>

#include "core/runtime/text/report.h"

namespace Movie {

namespace {

const char kVertex[] =
    "attribute vec4 kw_vertex_position;\n"
    "attribute vec2 kw_vertex_texcoord0;\n"
    "uniform mat4 matMVP;\n"
    "varying vec2 texcoord;\n"
    "void main() {\n"
    "  texcoord = kw_vertex_texcoord0;\n"
    "  gl_Position = matMVP * kw_vertex_position;\n"
    "}\n";

// The head leaves main() open so that each shader below can add its own gl_FragColor line and the
// closing brace. With cr = cb = 0.5 the three sums agree: each channel is about 1.16412 * y -
// 0.0728, a grey, so y = 0.0625 gives black.
#define KW_MOVIE_PIXEL_HEAD                                                 \
  "precision mediump float;\n"                                              \
  "varying vec2 texcoord;\n"                                                \
  "uniform sampler2D kw_texture_bind[4];\n"                                 \
  "void main() {\n"                                                         \
  "  float y = texture2D(kw_texture_bind[0], texcoord).r;\n"                \
  "  float cr = texture2D(kw_texture_bind[1], texcoord).r;\n"               \
  "  float cb = texture2D(kw_texture_bind[2], texcoord).r;\n"               \
  "  vec3 rgb = vec3(1.16412 * y + 1.59579 * cr - 0.870655,\n"              \
  "                  1.16412 * y - 0.813477 * cr - 0.391449 * cb + 0.529705,\n" \
  "                  1.16412 * y + 2.01782 * cb - 1.08167);\n"

const char kPixel[] = KW_MOVIE_PIXEL_HEAD "  gl_FragColor = vec4(rgb, 1.0);\n}\n";
const char kPixelAlpha[] =
    KW_MOVIE_PIXEL_HEAD "  gl_FragColor = vec4(rgb, texture2D(kw_texture_bind[3], texcoord).r);\n}\n";

GLuint compile(GLenum type, const char* text) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == 0) {
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    Core::kwReportError("Movie: a shader did not compile: %s", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

const char* kwMovieVertexShaderSource() { return kVertex; }
const char* kwMoviePixelShaderSource(bool alpha) { return alpha ? kPixelAlpha : kPixel; }

kwMovieDrawer::~kwMovieDrawer() {
  if (_program != 0) glDeleteProgram(_program);
  glDeleteTextures(4, _textures);
}

bool kwMovieDrawer::initialize(bool alpha) {
  _alpha = alpha;
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
  const GLuint ps = compile(GL_FRAGMENT_SHADER, kwMoviePixelShaderSource(alpha));
  if (vs == 0 || ps == 0) return false;
  _program = glCreateProgram();
  glAttachShader(_program, vs);
  glAttachShader(_program, ps);
  // Locations take effect only at the link, so they are bound before it; draw feeds its arrays to
  // the same indices 0 and 1.
  glBindAttribLocation(_program, 0, "kw_vertex_position");
  glBindAttribLocation(_program, 1, "kw_vertex_texcoord0");
  glLinkProgram(_program);
  // An attached shader is only marked for deletion here and goes when the program does.
  glDeleteShader(vs);
  glDeleteShader(ps);
  GLint ok = 0;
  glGetProgramiv(_program, GL_LINK_STATUS, &ok);
  if (ok == 0) {
    Core::kwReportError("Movie: the picture program did not link.");
    return false;
  }
  glGenTextures(4, _textures);
  return true;
}

bool kwMovieDrawer::upload(const kwMovieInfo& movie) {
  if (_program == 0 || movie._runtimeTextures.size() > 4) return false;
  // Rows are read as tightly packed bytes. With GL's default alignment of 4, a plane 6 wide would
  // be read at 8 bytes a row and come out skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t i = 0; i < movie._runtimeTextures.size(); ++i) {
    const kwMovieTexture& t = movie._runtimeTextures[i];
    if (t.videoBuffer == nullptr) return false;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    glBindTexture(GL_TEXTURE_2D, _textures[i]);
    // The sizes start at 0 x 0, so the first upload allocates the texture; later frames of the
    // same size only overwrite its texels.
    if (_sizes[i][0] != t.width || _sizes[i][1] != t.height) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, t.width, t.height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, t.videoBuffer);
      // GL's default minifying filter needs mipmaps, which are not made here, and GLES2 demands
      // edge clamping for sizes that are not powers of two.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      _sizes[i][0] = t.width;
      _sizes[i][1] = t.height;
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_LUMINANCE, GL_UNSIGNED_BYTE, t.videoBuffer);
    }
  }
  return glGetError() == GL_NO_ERROR;
}

bool kwMovieDrawer::draw(const kwMovieInfo& movie) {
  const auto* scene = static_cast<const kwMovieScene*>(movie._sceneInfo.get());
  if (_program == 0 || scene == nullptr) return false;
  glUseProgram(_program);
  // matMVP = projection x model-view (column-major).
  float mvp[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float s = 0;
      // Projection row r times model-view column c: with p and m for the two, mvp[12] is
      // p[0]*m[12] + p[4]*m[13] + p[8]*m[14] + p[12]*m[15].
      for (int k = 0; k < 4; ++k) s += scene->projection[k * 4 + r] * scene->modelView[c * 4 + k];
      mvp[c * 4 + r] = s;
    }
  glUniformMatrix4fv(glGetUniformLocation(_program, "matMVP"), 1, GL_FALSE, mvp);
  const GLint units[4] = {0, 1, 2, 3};
  glUniform1iv(glGetUniformLocation(_program, "kw_texture_bind"), _alpha ? 4 : 3, units);
  // With no buffer bound the pointers below are client addresses, so the scene must live until
  // glDrawArrays has read them. A vertex is 5 floats: three of position, then two texture
  // coordinates; GL fills in w = 1.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), &scene->vertices[0][0]);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), &scene->vertices[0][3]);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(1);
  return glGetError() == GL_NO_ERROR;
}

}  // namespace Movie
