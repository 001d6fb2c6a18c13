#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "render/scene/scene_nodes.h"

// Walking and naming scene-graph nodes.
//
// kwGraphIterator walks a tree depth first in pre-order with explicit
// stacks (the path of nodes from the root and the child index taken at each
// level), keeping only nodes with a given name (with or without case) and,
// through the "OfType" calls, only nodes of exactly one class. It holds no
// references: the tree must not change while it is walked. Each begin
// resets it.
//
// kwGraphPath names a node by the chain of nodes leading to it, root first,
// with a centre and a length; scene infos keep their camera paths in a
// kwGraphPathList. Paths are data of object files only.

namespace Sg {

#define KW_FIELDS_kwGraphIterator(F)                                                                              \
  F(_currentPath, kwObjectRefMetaField, kwRefersTo<::Sg::kwNonRefCountedNodeList>(), kwConstruct(), kwReconstruct()) \
  F(_currentIndices, kwObjectRefMetaField, kwRefersTo<::Core::kwIntList>(), kwConstruct(), kwReconstruct())       \
  F(_matchName, kwStringMetaField)                                                                                \
  F(_matchNameCaseSensitive, kwBoolMetaField, kwDefault(true))

class kwGraphIterator : public Core::kwObject {
  KW_CLASS(kwGraphIterator, Core::kwObject, KW_FIELDS_kwGraphIterator)
  kwGraphIterator() = default;

  // The first node (the root, or the first below it matching the name
  // filter); null when none.
  kwNode* begin(kwNode* root);
  // The next node in pre-order; null when the walk is over.
  kwNode* next();
  // As begin and next, keeping only nodes whose class is exactly meta.
  kwNode* beginOfType(kwNode* root, const Core::kwMetaObject* meta);
  kwNode* nextOfType(const Core::kwMetaObject* meta);
  bool isValid() const { return _currentPath != nullptr && _currentPath->getCount() > 0; }
  bool matchesName(const kwNode* node) const;

  kwNonRefCountedNodeList* _currentPath = nullptr;  // made with the iterator
  Core::kwIntList* _currentIndices = nullptr;       // made with the iterator
  Core::kwStringRef _matchName;
  bool _matchNameCaseSensitive = true;

 private:
  kwNode* last() const { return _currentPath->getAt(_currentPath->getCount() - 1); }
  void popPath() { _currentPath->remove(_currentPath->getCount() - 1); }
  int popIndex();
};

#define KW_FIELDS_kwGraphPath(F)                                                                       \
  F(_path, kwObjectRefMetaField, kwRefersTo<::Sg::kwNodeList>(), kwConstruct(), kwReconstruct())        \
  F(_center, ::Math::kwVec3fMetaField)                                                                 \
  F(_length, kwFloatMetaField, kwDefault(1.0f))

class kwGraphPath : public Core::kwObject {
  KW_CLASS(kwGraphPath, Core::kwObject, KW_FIELDS_kwGraphPath)
  kwGraphPath() = default;

  kwNodeList* _path = nullptr;  // made with the path; root first
  Math::kwVec3f _center{0.0f, 0.0f, 0.0f};
  float _length = 1.0f;
};

class kwGraphPathList : public Core::kwTObjectList<kwGraphPath> {
  KW_CLASS_VIA(kwGraphPathList, ::Core::kwObjectList, ::Core::kwTObjectList<kwGraphPath>, KW_NO_FIELDS)
  explicit kwGraphPathList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwGraphPath>(pool) {}
};

}  // namespace Sg
