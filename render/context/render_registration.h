#pragma once

// The start of the render library (the render context and renderer,
// passes, cameras, debug drawing, sprites, texts, lights): registers every
// class of the library, after those of the scene-graph library it builds
// on, so that any file naming them reads, whatever a program's link
// happens to pull in. The game program and the tools call it through the
// render layer's registerRenderClasses; calling it again does nothing more.

namespace Render {

void kwRegisterRenderLibrary();

}  // namespace Render
