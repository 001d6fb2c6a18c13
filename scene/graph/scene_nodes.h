#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"

// The scene graph's nodes as the framework's utilities walk them: a named
// node, a group holding child nodes in order, and a scene file's info.
//
// First form: names and children only; the scene graph part completes the
// nodes (transforms, bounds, attributes, drawing).

namespace Sg {

class kwNode : public Core::kwNamedObject {
  KW_CLASS(kwNode, Core::kwNamedObject, KW_NO_FIELDS)
  kwNode() = default;
};

#define KW_FIELDS_kwGroup(F) \
  F(_children, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectList>(), ::Core::kwConstruct())

class kwGroup : public kwNode {
  KW_CLASS(kwGroup, kwNode, KW_FIELDS_kwGroup)
  kwGroup() = default;

  int getChildCount() const { return _children != nullptr ? _children->getCount() : 0; }
  kwNode* getChild(int i) const { return static_cast<kwNode*>(_children->getAt(i)); }
  // Appends a child (the list holds a reference).
  void addChild(kwNode* child);

  Core::kwObjectList* _children = nullptr;  // counted; made with the group
};

// What an object file of a scene holds about it: the root of its graph.
#define KW_FIELDS_kwSceneInfo(F) F(_sceneGraph, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwNode>())

class kwSceneInfo : public Core::kwObject {
  KW_CLASS(kwSceneInfo, Core::kwObject, KW_FIELDS_kwSceneInfo)
  kwSceneInfo() = default;

  kwNode* _sceneGraph = nullptr;  // counted
};

}  // namespace Sg
