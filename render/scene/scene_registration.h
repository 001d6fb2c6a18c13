#pragma once

// Registers every class of the scene graph that files may name (nodes,
// transforms, materials, fonts, procedural geometry and their containers),
// for programs that read scene files without making the classes first.

namespace Sg {

void kwRegisterSceneClasses();

}  // namespace Sg
