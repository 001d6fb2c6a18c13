#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "scene/graph/scene_nodes.h"

// A drawable model over a scene node.
//
// First form: the node only; the render context part completes the model
// (materials, passes, drawing).

namespace Render {

#define KW_FIELDS_kwModel(F) F(_node, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwNode>())

class kwModel : public Core::kwObject {
  KW_CLASS(kwModel, Core::kwObject, KW_FIELDS_kwModel)
  kwModel() = default;

  // The model's node (the model holds a reference; null clears it).
  void setNode(Sg::kwNode* node);
  Sg::kwNode* getNode() const { return _node; }

  Sg::kwNode* _node = nullptr;  // counted
};

}  // namespace Render
