#pragma once

// The start of the scene-graph library (render attributes, the scene
// graph, transforms, traversals, models and animation): registers every
// class of the library, so that any file naming them reads, whatever a
// program's link happens to pull in. Programs and tools call it (through
// the render library's start, Render::kwRegisterRenderLibrary) before
// they read files; calling it again does nothing more.

namespace Sg {

void kwRegisterSceneLibrary();
// The same (the name the scene's users know).
void kwRegisterSceneClasses();

}  // namespace Sg
