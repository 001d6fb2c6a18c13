#include "render/passes/render_traversal.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "render/scene/attr_stack_manager.h"
#include "render/traversal/sorter.h"

namespace Render {

void kwRenderTraversal::userInstantiate(bool fromFile) {
  Sg::kwCommonTraversal::userInstantiate(fromFile);
  if (_attrStackManager == nullptr) {
    _attrStackManager = static_cast<Sg::kwAttrStackManager*>(
        Sg::kwAttrStackManager::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  if (_sorter == nullptr) {
    _sorter = static_cast<Sg::kwSorter*>(Sg::kwSorter::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  setVisualContext(nullptr);
}

void kwRenderTraversal::userRelease() {
  Sg::kwCommonTraversal::userRelease();
  Core::kwObjectReleaseAndClear(_sorter);
  Core::kwObjectReleaseAndClear(_attrStackManager);
}

KW_REGISTER_CLASS(kwRenderTraversalInstance, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwRenderTraversal, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwRenderShadowTraversalInstance, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwRenderShadowTraversal, KW_NO_FIELDS)

}  // namespace Render
