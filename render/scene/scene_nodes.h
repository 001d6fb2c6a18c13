#pragma once

#include <cstdint>

#include "core/io/objects/info.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "render/attrs/attr.h"

// The scene graph: a directed acyclic graph of nodes. Groups hold their
// children in order (counted); every node lists the groups that hold it
// (one entry per occurrence, not counted), so a node may be shared. Each
// node keeps a subtree weight that the traversal uses to split its work,
// and its class's node-class number (`_handle`), which keys the
// traversal's per-class handlers.

namespace Math {
class kwVolume;
}

namespace Sg {

class kwNode;
class kwGroup;
class kwNonRefCountedNodeList;
class kwGraphPathList;

// Subtree weights saturate here.
inline constexpr int kMaxTraversalWeight = 0x7fff;

inline constexpr Math::kwMatrix44f kSceneIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Inherent flag of geometry nodes.
inline constexpr int kGeometryNodeFlag = 0x80;

#define KW_FIELDS_kwNode(F)                                                                                         \
  F(_bound, kwObjectRefMetaField, kwRefersTo<::Math::kwVolume>())                                                   \
  F(_parentList, kwObjectRefMetaField, kwRefersTo<::Sg::kwNonRefCountedNodeList>(), kwConstruct(), kwReconstruct(), \
    kwNotPersistent())                                                                                              \
  F(_flags, kwIntMetaField)                                                                                         \
  F(_traversalWeight, kwShortMetaField, kwDefault(static_cast<int16_t>(-1)), kwNotPersistent())                     \
  F(_traversalSpuWeight, kwShortMetaField, kwDefault(static_cast<int16_t>(-1)), kwNotPersistent())                  \
  F(_handle, kwIntMetaField, kwDefault(-1), kwNotPersistent())

class kwNode : public Core::kwNamedObject {
  KW_CLASS(kwNode, Core::kwNamedObject, KW_FIELDS_kwNode)
  kwNode() = default;

  // Node operations, in slot order.
  virtual int getParentCount() const;
  // Entry `index` of the parent list (the caller keeps it in range).
  virtual kwNode* getParent(int index) const;
  virtual bool hasChildren() const { return false; }
  // Whether a matrix can be baked into the subtree.
  virtual bool isTransformable() const { return getParentCount() < 2; }
  // Bakes a matrix into the subtree.
  virtual void transform(const Math::kwMatrix44f& /*matrix*/) {}
  virtual int getInherentFlags() const { return 0; }
  // Releases what the subtree made on the device.
  virtual void reset() {}
  // Puts the group in this node's place under every parent and makes this
  // node the group's last child.
  virtual void insertGroupAbove(kwGroup* group);
  virtual bool appendParent(kwNode* parent);
  // Removes the first entry of the parent; false when it is not listed.
  virtual bool removeParent(kwNode* parent);

  void userInstantiate(bool fromFile) override;
  void onConstructed(bool constructing) override;
  void onFileLoaded() override;

  // Depth-first, pre-order: the first node of class `type` (or derived)
  // whose name is exactly `name`; null when none.
  static kwNode* findNode(kwNode* root, const char* name, Core::kwMetaObject* type);
  // Gives out node-class numbers (once; registration of kwNode does it).
  static void installNodeClassCallback();

  Math::kwVolume* _bound = nullptr;                // counted
  kwNonRefCountedNodeList* _parentList = nullptr;  // made with the node; not counted entries
  int _flags = 0;
  int16_t _traversalWeight = -1;     // negative: not accumulated, magnitude the own weight
  int16_t _traversalSpuWeight = -1;  // kept like _traversalWeight
  int _handle = -1;                  // the class's node-class number
  static inline int _registeredNodeCount = 0;
};

class kwNodeList : public Core::kwTObjectList<kwNode> {
  KW_CLASS_VIA(kwNodeList, ::Core::kwObjectList, ::Core::kwTObjectList<kwNode>, KW_NO_FIELDS)
  explicit kwNodeList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwNode>(pool) {}
};

class kwNonRefCountedNodeList : public Core::kwTNonRefCountedObjectList<kwNode> {
  KW_CLASS_VIA(kwNonRefCountedNodeList, ::Core::kwNonRefCountedObjectList, ::Core::kwTNonRefCountedObjectList<kwNode>,
               KW_NO_FIELDS)
  explicit kwNonRefCountedNodeList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTNonRefCountedObjectList<kwNode>(pool) {}
};

#define KW_FIELDS_kwGroup(F) \
  F(_childList, kwObjectRefMetaField, kwRefersTo<::Sg::kwNodeList>(), kwConstruct(), kwReconstruct())

class kwGroup : public kwNode {
  KW_CLASS(kwGroup, kwNode, KW_FIELDS_kwGroup)
  kwGroup() = default;

  bool hasChildren() const override { return getChildCount() > 0; }
  bool isTransformable() const override;
  void transform(const Math::kwMatrix44f& matrix) override;

  // Group operations, in slot order after the node's.
  // False (graph unchanged) for a null child.
  virtual bool insertChild(int index, kwNode* child);
  // A counted reference to the removed child (the caller releases it);
  // null when the index is not below the child count.
  virtual kwNode* removeChild(int index);
  // A counted reference to the replaced child; null when refused.
  virtual kwNode* setChild(int index, kwNode* child);

  void userRelease() override;
  // A loaded child list of another class is reported and replaced.
  void keepLoadedFieldTypes();
  // Rebuilds the children's parent lists (they are not stored).
  void onFileLoaded() override;

  int getChildCount() const { return _childList != nullptr ? _childList->getCount() : 0; }
  kwNode* getChild(int i) const { return _childList->getAt(i); }
  // The child count after the append; -1 when refused.
  int appendChild(kwNode* child);
  // The child's former first position; -1 when it is not a child.
  int removeChild(kwNode* child);
  void removeAllChildren();
  // Older name of appendChild.
  void addChild(kwNode* child) { appendChild(child); }

  // Weight bookkeeping of the structural operations.
  static void addTraversalWeight(kwNode* node, int16_t weight, int16_t spuWeight);
  static void accumulateTraversalWeight(kwNode* node);

  kwNodeList* _childList = nullptr;  // made with the group
};

class kwGroupList : public Core::kwTObjectList<kwGroup> {
  KW_CLASS_VIA(kwGroupList, ::Core::kwObjectList, ::Core::kwTObjectList<kwGroup>, KW_NO_FIELDS)
  explicit kwGroupList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwGroup>(pool) {}
};

#define KW_FIELDS_kwAttrSet(F)                                                                            \
  F(_attributes, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>(), kwConstruct(), kwReconstruct()) \
  F(_trigger, kwBoolMetaField)

// A group applying render-state attributes to its subtree.
class kwAttrSet : public kwGroup {
  KW_CLASS(kwAttrSet, kwGroup, KW_FIELDS_kwAttrSet)
  kwAttrSet() = default;

  void reset() override;
  void onFileLoaded() override;
  virtual void setTriggerState(bool state) { _trigger = state; }

  Attrs::kwAttrList* _attributes = nullptr;  // made with the node
  bool _trigger = false;
};

// A leaf drawing the geometry attributes among its attributes. It has no
// fields of its own: the inherited `_trigger` is described again with the
// default true (in place, so that files hold it once).
class kwGeometry : public kwAttrSet {
  KW_CLASS(kwGeometry, kwAttrSet, KW_NO_FIELDS)
  kwGeometry() { _trigger = true; }

  bool isTransformable() const override;
  void transform(const Math::kwMatrix44f& matrix) override;
  int getInherentFlags() const override { return kGeometryNodeFlag; }
  virtual int getTriangleCount() const;

  // Whether an attribute is exactly a geometry attribute over skinned
  // vertices (those are never baked).
  bool hasSkinnedGeometry() const;
};

class kwGeometryList : public Core::kwTObjectList<kwGeometry> {
  KW_CLASS_VIA(kwGeometryList, ::Core::kwObjectList, ::Core::kwTObjectList<kwGeometry>, KW_NO_FIELDS)
  explicit kwGeometryList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwGeometry>(pool) {}
};

// An attribute set the traversal applies as overriding.
class kwOverrideAttrSet : public kwAttrSet {
  KW_CLASS(kwOverrideAttrSet, kwAttrSet, KW_NO_FIELDS)
  kwOverrideAttrSet() = default;
};

#define KW_FIELDS_kwBlendMatrixSelect(F)                                                                        \
  F(_blendMatrixIndices, kwObjectRefMetaField, kwRefersTo<::Core::kwIntList>(), kwConstruct(), kwReconstruct()) \
  F(_skeletonTransform, ::Math::kwMatrix44fMetaField)                                                           \
  F(_skeletonInverseTransform, ::Math::kwMatrix44fMetaField)                                                    \
  F(_usePrevious, kwBoolMetaField)

// Selects the skinning matrices of its subtree.
class kwBlendMatrixSelect : public kwAttrSet {
  KW_CLASS(kwBlendMatrixSelect, kwAttrSet, KW_FIELDS_kwBlendMatrixSelect)
  kwBlendMatrixSelect() = default;
  void onFileLoaded() override;

  Core::kwIntList* _blendMatrixIndices = nullptr;  // made with the node
  Math::kwMatrix44f _skeletonTransform;
  Math::kwMatrix44f _skeletonInverseTransform;
  bool _usePrevious = false;
};

#define KW_FIELDS_kwModelNode(F)                                                                                  \
  F(_attributes, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>(), kwConstruct(), kwReconstruct())         \
  F(_overrideAttributes, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>(), kwConstruct(), kwReconstruct()) \
  F(_matrix, ::Math::kwMatrix44fMetaField, kwDefault(::Sg::kSceneIdentity))                                       \
  F(_modelFlags, kwUnsignedIntMetaField, kwDefault(0xbu))

// The root node of a model instance. `_modelFlags` bit 0: visible in the
// game view; bit 1: visible to culling; bits 2-3: debug visibility (not
// kept in files: a loaded node shows 2 there).
class kwModelNode : public kwGroup {
  KW_CLASS(kwModelNode, kwGroup, KW_FIELDS_kwModelNode)
  kwModelNode() = default;

  void onFileLoaded() override;

  bool isVisibleGame() const { return (_modelFlags & 1u) != 0; }
  bool isVisibleCull() const { return (_modelFlags & 2u) != 0; }
  unsigned getVisibleDebug() const { return (_modelFlags >> 2) & 3u; }
  void setVisibleGame(bool on) { _modelFlags = on ? (_modelFlags | 1u) : (_modelFlags & ~1u); }
  void setVisibleCull(bool on) { _modelFlags = on ? (_modelFlags | 2u) : (_modelFlags & ~2u); }
  void setVisibleDebug(unsigned value) { _modelFlags = (_modelFlags & ~0xcu) | ((value & 3u) << 2); }

  Attrs::kwAttrList* _attributes = nullptr;          // made with the node
  Attrs::kwAttrList* _overrideAttributes = nullptr;  // made with the node
  Math::kwMatrix44f _matrix = kSceneIdentity;
  uint32_t _modelFlags = 0xbu;  // game and cull visible, debug 2
};

#define KW_FIELDS_kwModelViewMatrixBoneSelect(F) F(_matrixIndex, kwIntMetaField, kwDefault(1))

// Uses one bone matrix as the model-view matrix of its subtree.
class kwModelViewMatrixBoneSelect : public kwGroup {
  KW_CLASS(kwModelViewMatrixBoneSelect, kwGroup, KW_FIELDS_kwModelViewMatrixBoneSelect)
  kwModelViewMatrixBoneSelect() = default;

  int _matrixIndex = 1;
};

// What an object file of a scene holds about it; `_cameras` are the graph
// paths to the scene's cameras.
#define KW_FIELDS_kwSceneInfo(F)                                                                                   \
  F(_sceneGraph, kwObjectRefMetaField, kwRefersTo<::Sg::kwNode>())                                                 \
  F(_texturesDeprecated, kwObjectRefMetaField, kwRefersTo<::Core::kwObjectList>(), kwConstruct(), kwReconstruct()) \
  F(_cameras, kwObjectRefMetaField, kwRefersTo<::Sg::kwGraphPathList>(), kwConstruct(), kwReconstruct())         \
  F(_animationBegin, kwLongMetaField)                                                                              \
  F(_animationEnd, kwLongMetaField)                                                                                \
  F(_upVector, ::Math::kwVec3fMetaField, kwDefault(::Math::kwVec3f(0.0f, 1.0f, 0.0f)))                             \
  F(_sceneGraphList, kwObjectRefMetaField, kwRefersTo<::Sg::kwNodeList>(), kwConstruct(), kwReconstruct())

class kwSceneInfo : public Core::kwInfo {
  KW_CLASS(kwSceneInfo, Core::kwInfo, KW_FIELDS_kwSceneInfo)
  kwSceneInfo() = default;

  // A graph with a cycle or nested too deep is refused (reported): its
  // offending entries are cut and the roots dropped.
  void onFileLoaded() override;
  // For an old file whose root is a bare node: a new info over it (its
  // scene graph and in its graph list), named after the class; null for
  // anything that is not a node.
  static kwSceneInfo* wrapBareRoot(Core::kwObject* root);
  // Takes a reference on the node (null allowed) and releases the previous.
  void setSceneGraph(kwNode* node);

  kwNode* _sceneGraph = nullptr;  // counted
  Core::kwObjectList* _texturesDeprecated = nullptr;
  kwGraphPathList* _cameras = nullptr;  // made with the info
  int64_t _animationBegin = 0;
  int64_t _animationEnd = 0;
  Math::kwVec3f _upVector{0.0f, 1.0f, 0.0f};
  kwNodeList* _sceneGraphList = nullptr;
};

// Checks a graph loaded from a file: entries closing a cycle or nested
// deeper than "Sg/@maxGraphDepth" are reported and cut; a graph whose
// shared children would make one walk meet more than "Sg/@maxGraphVisits"
// nodes (every path counted, as walks and weights go) is reported. True
// when the graph is sound.
inline constexpr int kDefaultMaxGraphDepth = 256;
inline constexpr int kDefaultMaxGraphVisits = 1 << 20;
bool kwCheckLoadedGraph(kwNode* root);

}  // namespace Sg
