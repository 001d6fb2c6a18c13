#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "render/traversal/common_traversal.h"

// The traversals of the render passes: common traversals that scene passes
// run over their scenes each frame, and the one shadow passes run.
//
// First form: walks run on the calling thread; the job kind that cuts them
// into jobs joins with the traversal job scheduler, and the small-object
// threshold and job weights with the passes that set them.

namespace Render {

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
