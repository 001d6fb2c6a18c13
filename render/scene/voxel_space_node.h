#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/matrix44.h"
#include "math/vec3.h"
#include "render/scene/scene_nodes.h"
#include "render/scene/traversal.h"

// A static-scene node whose many children are sorted into a tree of groups
// by their boxes, so that a walk need not visit them one by one.
//
// A rebuild puts the children's boxes (through their transforms) into a
// multi-level voxel grid: children sharing a cell of the finest level go
// into one group with a box bound, then level by level a cell's group is
// merged into the group of the enclosing cell of the next level — kept as a
// child of it when it has more than `_childCollapseThreshold` children,
// dissolved into it otherwise. The groups left end up under `_root`, which
// walks then visit (`_traversalNodes`) in place of the children. Children
// without a finite box bound are walked directly. `invalidate` drops the
// tree; walks then visit the plain children until the next rebuild. A tree
// read from a file is dropped on loading and rebuilt.
// Main thread only.

namespace Sg {

#define KW_FIELDS_kwVoxelSpaceNode(F)                                                                  \
  F(_traversalNodes, kwObjectRefMetaField, kwRefersTo<::Sg::kwNodeList>(), kwConstruct(), kwReconstruct()) \
  F(_groups, kwObjectRefMetaField, kwRefersTo<::Sg::kwGroupList>(), kwConstruct(), kwReconstruct())     \
  F(_root, kwObjectRefMetaField, kwRefersTo<::Sg::kwGroup>(), kwConstruct(), kwReconstruct())           \
  F(_validTree, kwBoolMetaField)                                                                       \
  F(_childCollapseThreshold, kwIntMetaField, kwDefault(5))

class kwVoxelSpaceNode : public kwGroup {
  KW_CLASS(kwVoxelSpaceNode, kwGroup, KW_FIELDS_kwVoxelSpaceNode)
  kwVoxelSpaceNode() = default;

  void invalidate();
  // Invalidates and builds the tree; true.
  bool rebuild();
  void userRelease() override;
  // A loaded tree is not trusted (its groups and root may be any nodes of
  // the file, even ones above this node): it is dropped, a root of its own
  // made, and the next walk rebuilds it.
  void onFileLoaded() override;

  // The enclosing axis-aligned box of a node's box bound carried through a
  // matrix (a model node's first child's bound when it has one; a group
  // without a bound and with one child: the child's). False without a box
  // bound, or when the box is empty or not finite.
  static bool getTransformedBound(const kwNode* node, const Math::kwMatrix44f& matrix, Math::kwVec3f& outMin,
                                  Math::kwVec3f& outMax);

  kwNodeList* _traversalNodes = nullptr;  // made with the node
  kwGroupList* _groups = nullptr;         // made with the node
  kwGroup* _root = nullptr;               // made with the node
  bool _validTree = false;
  int _childCollapseThreshold = 5;
};

// The walk's handler: the voxel tree when it is valid, else the children.
int kwVisitVoxelSpaceNode(kwTraversalInstance* instance, kwNode* node);

}  // namespace Sg
