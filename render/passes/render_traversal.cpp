#include "render/passes/render_traversal.h"

#include <cstring>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/threads/job_batch.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/traversal_job_scheduler.h"
#include "render/traversal/sorter.h"

namespace Render {

namespace {

// The job data is the instance's address.
void runTraversalJob(Core::jqBatch* batch) {
  Sg::kwTraversalJobData data{};
  std::memcpy(&data, batch->data, sizeof data);
  Sg::kwRunTraversalJob(data.instance, nullptr);
}

Core::jqJobType& renderTraversalJob() {
  static Core::jqJobType kind("kwRenderTraversal", 1, &runTraversalJob);
  return kind;
}

Core::jqJobType& renderShadowTraversalJob() {
  static Core::jqJobType kind("kwRenderShadowTraversal", 1, &runTraversalJob);
  return kind;
}

}  // namespace

const Core::jqJobType* kwGetRenderTraversalJobType() { return &renderTraversalJob(); }

const Core::jqJobType* kwGetRenderShadowTraversalJobType() { return &renderShadowTraversalJob(); }

void kwRenderTraversal::chooseJobKind(int threadMode) {
  constexpr int kTraversalJobsBit = 2;
  const bool exact = getMeta() == kwRenderTraversal::getClassMetaSafe();
  _jobModule = exact && (threadMode & kTraversalJobsBit) != 0 ? kwGetRenderTraversalJobType() : nullptr;
}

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
