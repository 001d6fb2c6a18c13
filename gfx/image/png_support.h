#pragma once

#include <png.h>

// The callbacks the PNG reader and writer give libpng: its blocks come
// from the memory pool passed as libpng's memory pointer, its errors jump
// back to the caller's setjmp without a message, its warnings are dropped.

namespace Gfx::PngSupport {

png_voidp allocate(png_structp png, png_alloc_size_t size);
void free(png_structp png, png_voidp block);
[[noreturn]] void error(png_structp png, png_const_charp message);
void warning(png_structp png, png_const_charp message);

}  // namespace Gfx::PngSupport
