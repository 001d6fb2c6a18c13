#pragma once

// What a window opens: thirteen words (host form: the texts and the context
// are native pointers; the record never goes into a file).
//   word 1    window name
//   2, 3      width, height in pixels (-1: the window's size)
//   4         not read by the device
//   5         multisample type of the back buffer (KW_GFX_MULTISAMPLE_TYPE)
//   6         tiled-formats flag (low byte)
//   7, 8      colour and depth format names (null: "r5g6b5", "d16")
//   9, 10     not read by the device
//   11        a rendering context to use (null: open creates one)
//   12, 13    default colour and depth renderbuffer names (0: none)

namespace Gfx {

struct kwVideoFormat {
  const char* _name = nullptr;
  int _width = -1;
  int _height = -1;
  int _word4 = 1;
  int _multisampleType = 0;
  int _tiledFormats = 0;
  const char* _colorFormat = nullptr;
  const char* _depthFormat = nullptr;
  int _word9 = 0;
  int _word10 = 0;
  void* _eaglContext = nullptr;
  unsigned _defaultColorRenderbuffer = 0;
  unsigned _defaultDepthRenderbuffer = 0;
};

}  // namespace Gfx
