#include "render/debug/debug_geometry_manager.h"

namespace Render {

void kwDebugGeometryManager::addAABox(const kwDebugAABox& box, const void*) { _boxes.push_back(box); }

}  // namespace Render
