#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "render/traversal/common_traversal.h"

// The traversals of the render passes: common traversals that scene passes
// run over their scenes each frame, and the one shadow passes run. Their
// instances run as job-queue jobs of the kinds "kwRenderTraversal" and
// "kwRenderShadowTraversal", whose kernel takes the instance from the job
// data and runs its input.
//
// First form: the small-object threshold and job weights join with the
// passes that set them.

namespace Core {
struct jqJobType;
}

namespace Render {

// The job kinds of the render traversals (count word 1).
const Core::jqJobType* kwGetRenderTraversalJobType();
const Core::jqJobType* kwGetRenderShadowTraversalJobType();

class kwRenderTraversalInstance : public Sg::kwCommonTraversalInstance {
  KW_CLASS(kwRenderTraversalInstance, Sg::kwCommonTraversalInstance, KW_NO_FIELDS)
  kwRenderTraversalInstance() = default;
};

class kwRenderTraversal : public Sg::kwCommonTraversal {
  KW_CLASS(kwRenderTraversal, Sg::kwCommonTraversal, KW_NO_FIELDS)
  kwRenderTraversal() = default;
  Core::kwMetaObject* getInstanceMeta() const override { return kwRenderTraversalInstance::getClassMetaSafe(); }
  // Makes the stack manager and sorter it walks with where missing.
  void userInstantiate(bool fromFile) override;
  // The job kind for a render context's thread mode: "kwRenderTraversal"
  // when the mode has traversal jobs (bit 1) and this traversal is exactly
  // a kwRenderTraversal, else none (the walk stays on the calling thread).
  void chooseJobKind(int threadMode);
  void userRelease() override;
};

class kwRenderShadowTraversalInstance : public Sg::kwCommonTraversalInstance {
  KW_CLASS(kwRenderShadowTraversalInstance, Sg::kwCommonTraversalInstance, KW_NO_FIELDS)
  kwRenderShadowTraversalInstance() = default;
};

class kwRenderShadowTraversal : public kwRenderTraversal {
  KW_CLASS(kwRenderShadowTraversal, kwRenderTraversal, KW_NO_FIELDS)
  kwRenderShadowTraversal() = default;
  Core::kwMetaObject* getInstanceMeta() const override {
    return kwRenderShadowTraversalInstance::getClassMetaSafe();
  }
};

}  // namespace Render
