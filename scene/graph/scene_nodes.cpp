/*
 * Registers the node, group and scene-info classes and implements appending to a group.
 */
#include "scene/graph/scene_nodes.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace Sg {

// A null child, or a group without a list, is ignored silently.
void kwGroup::addChild(kwNode* child) {
  if (_children != nullptr && child != nullptr) _children->append(child);
}

KW_REGISTER_CLASS(kwNode, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwGroup, KW_FIELDS_kwGroup)
KW_REGISTER_CLASS(kwSceneInfo, KW_FIELDS_kwSceneInfo)

}  // namespace Sg
