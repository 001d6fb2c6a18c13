#pragma once

#include <string>

#include "render/scene/scene_nodes.h"

// Text outlines of scenes for tools: one line a node, indented two spaces
// a level, "Class \"name\"" and what the node draws or holds:
//
//   kwSceneInfo "cube"
//     kwModelNode "cube"
//       kwTransform "cubeTransform"
//         kwGeometry "cubeGeometry": 12 triangles, 24 vertices
//
// A node met again below another parent is named with "(shared)" and not
// opened again; a null child shows as "(none)"; nesting deeper than
// kDefaultMaxGraphDepth ends with "...".

namespace Sg {

// The outline of a scene info (its scene graph, then the other entries of
// its graph list) or of a node.
std::string kwOutlineScene(const kwSceneInfo* info);
std::string kwOutlineNode(const kwNode* node);

}  // namespace Sg
