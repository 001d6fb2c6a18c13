#pragma once

#include <cstdint>

#include "movie/codec/bink_movie_codec.h"

// Drawing a movie's picture on OpenGL ES 2: the shader texts of the codec,
// the upload of its plane blocks into "a8" textures (luminance in GLES2, so
// the single channel is read as .r) and the quad of its scene. The colour
// conversion from Y, Cr, Cb (and alpha) runs in the pixel shader.
//
// First form: this draws with GL directly; the attribute set (shader modes
// and binds, blend, projection and model-view, geometry, texture and
// texture-bind attributes) and the scene info of the render layer take it
// over, with the texture upload done by video-source textures.

namespace Movie {

const char* kwMovieVertexShaderSource();
const char* kwMoviePixelShaderSource(bool alpha);

class kwMovieDrawer {
 public:
  ~kwMovieDrawer();
  // Compiles and links the program (a current GL context is needed).
  bool initialize(bool alpha);
  // Uploads the movie's current planes into its textures.
  bool upload(const kwMovieInfo& movie);
  // Draws the movie's scene quad into the current frame buffer.
  bool draw(const kwMovieInfo& movie);

 private:
  unsigned _program = 0;
  unsigned _textures[4]{};
  int _sizes[4][2]{};
  bool _alpha = false;
};

}  // namespace Movie
