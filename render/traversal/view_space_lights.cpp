/*
 * Carries a set of light records from a walk to the frame's display list in two halves. The write
 * half puts a command id and two raw pointers into the instance's stream, and the replay half must
 * read those pointers back in the same order. The pointers take no reference here, so both objects
 * must still exist when the replay runs.
 */
#include "render/traversal/view_space_lights.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/vec4.h"
#include "render/traversal/common_traversal.h"
#include "render/traversal/sorter.h"

namespace Sg {

KW_REGISTER_CLASS(kwViewSpaceLightRecord, KW_FIELDS_kwViewSpaceLightRecord)

bool kwWriteViewSpaceLightsCommand(kwTraversalInstance* instance, Attrs::kwAttrList* set,
                                   Attrs::kwModelViewMatrixAttr* placement) {
  return instance != nullptr && instance->writeCommand(kCommonCmdViewSpaceLights) && instance->writePointer(set) &&
         instance->writePointer(placement);
}

void kwReplayViewSpaceLights(kwTraversalInstance* instance, Core::kwStream* stream) {
  void* set = nullptr;
  void* placement = nullptr;
  // Both pointers are taken off the stream before the traversal is checked, so a dropped replay
  // still consumes the command's data.
  if (!kwTraversalInstance::readPointer(stream, &set) || !kwTraversalInstance::readPointer(stream, &placement)) return;
  kwTraversal* traversal = instance != nullptr ? instance->_traversal : nullptr;
  if (traversal == nullptr || !traversal->isOfType(kwCommonTraversal::getClassMetaSafe())) return;
  auto* common = static_cast<kwCommonTraversal*>(traversal);
  // The sorter the walk was drawing into when it recorded the command.
  kwSorter* sorter = common->_sorter;
  // The instance's own sorter wins when it has one; otherwise the traversal's is used.
  if (instance->isOfType(kwCommonTraversalInstance::getClassMetaSafe())) {
    if (kwSorter* own = static_cast<kwCommonTraversalInstance*>(instance)->_sorter) sorter = own;
  }
  Attrs::kwNonRefCountedAttrList* contents =
      sorter != nullptr && sorter->_dlist != nullptr ? sorter->_dlist->_contents : nullptr;
  auto* object = static_cast<Attrs::kwModelViewMatrixAttr*>(placement);
  if (contents != nullptr && object != nullptr) contents->append(object);
  Math::kwMatrix44f toView;
  // Without a placement the records are transformed by kwAttrIdentity and the view matrix alone.
  toView.multiply(object != nullptr ? object->_m : Attrs::kwAttrIdentity, common->_viewMatrixInverse);
  auto* records = static_cast<Attrs::kwAttrList*>(set);
  const int count = records != nullptr ? records->getCount() : 0;
  for (int i = 0; i < count; ++i) {
    Attrs::kwAttr* entry = records->getAt(i);
    if (entry == nullptr || !entry->isOfType(kwViewSpaceLightRecord::getClassMetaSafe())) continue;
    auto* record = static_cast<kwViewSpaceLightRecord*>(entry);
    if (contents != nullptr) contents->append(record);
    if (record->_type != kViewSpaceLightDirectional) {
      Math::kwVec4f at;
      toView.transformPoint(record->_position, at);
      // A zero or non-finite w counts as 1: (2, 4, 6, 2) gives (1, 2, 3), while (2, 4, 6, 0) stays
      // (2, 4, 6).
      const float w = at.w != 0.0f && std::isfinite(at.w) ? at.w : 1.0f;
      record->_viewPosition = Math::kwVec3f(at.x / w, at.y / w, at.z / w);
    }
    if (record->_type != kViewSpaceLightPoint) toView.transformVector(record->_direction, record->_viewDirection);
  }
}

}  // namespace Sg
