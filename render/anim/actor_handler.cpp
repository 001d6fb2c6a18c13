/*
 * Gives kwActor2 nodes their behaviour in the common traversal. Registering the class runs
 * setUpActor, which reads the setting and connects both the node handler and the replay function.
 * Recording and replay are separate: traverseActor writes the actor pointer and the time into the
 * command stream, and replayActorUpdate reads them back in that order. The setting is tested at
 * replay, so it also decides over updates recorded earlier.
 */
#include "render/anim/actor_handler.h"

#include <atomic>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/settings/registry.h"
#include "math/saturating_int.h"
#include "render/anim/animation_combiner.h"
#include "render/traversal/common_traversal.h"

namespace Anim {

namespace {

std::atomic<bool> inNodeActorUpdate{false};

void setUpActor() {
  bool on = false;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) {
    registry->getBool("Anim/@enableInNodeActorUpdate", on);
  }
  inNodeActorUpdate.store(on, std::memory_order_relaxed);
  Sg::kwTraversal::registerNodeHandler(kwActor2::getClassMetaSafe(), &traverseActor,
                                       Sg::kwCommonTraversal::getClassMetaSafe());
  Sg::kwTraversal::setCommandFunction(static_cast<int>(kActorCmdUpdate), &replayActorUpdate);
}

}  // namespace

KW_REGISTER_CLASS(kwActor2, KW_FIELDS_kwActor2, Core::kwPostRegistration{&setUpActor})

bool isInNodeActorUpdateEnabled() { return inNodeActorUpdate.load(std::memory_order_relaxed); }
void setInNodeActorUpdateEnabled(bool on) { inNodeActorUpdate.store(on, std::memory_order_relaxed); }

int traverseActor(Sg::kwTraversalInstance* instance, Sg::kwNode* node) {
  auto* actor = static_cast<kwActor2*>(node);
  kwAnimationSystem2* system = actor->_animationSystem;
  Sg::kwCommonTraversalInstance* common = nullptr;
  if (instance->isOfType(Sg::kwCommonTraversalInstance::getClassMetaSafe())) {
    common = static_cast<Sg::kwCommonTraversalInstance*>(instance);
  }
  // Without an animation system, or in another kind of walk, there is nothing to swap: the
  // children keep the palettes in force and no update is recorded.
  if (system == nullptr || common == nullptr) return instance->traverseChildren(actor->_childList);

  // The bone palette's length travels with it, so that bone selections
  // beneath never index past this system's matrices.
  const Math::kwMatrix44f* bones = common->_boneMatrixPalette;
  const Math::kwMatrix44f* blend = common->_blendMatrixPalette;
  const int blendLength = common->_blendMatrixPaletteLength;
  const int boneLength = common->_boneMatrixPaletteLength;
  // Must precede the getters below, so that the walk takes the palette pointers as they stand
  // after the allocation.
  if (system->hasSkeleton()) system->allocateDynamicPalettes();
  common->_boneMatrixPalette = system->getBoneMatrices();
  common->_blendMatrixPalette = system->getBlendMatrices();
  common->_blendMatrixPaletteLength = system->getBlendMatrices() != nullptr ? system->getBlendMatrixCount() : 0;
  common->_boneMatrixPaletteLength = system->getBoneMatrices() != nullptr ? system->getBoneMatrixCount() : 0;
  const int32_t ms = Math::kwSaturatingInt32(common->_time * 1000.0f);
  // Recorded before the children are walked, so the update stands in the stream ahead of whatever
  // the subtree records. A time of 1.5 seconds goes in as 1500.
  if (common->writeCommand(kActorCmdUpdate)) {
    if (common->writePointer(actor)) common->writeWord(static_cast<uint32_t>(ms));
  }
  const int result = common->traverseChildren(actor->_childList);
  // Nodes walked after this actor must see the enclosing palettes again; nested actors unwind one
  // level at a time.
  common->_boneMatrixPalette = bones;
  common->_blendMatrixPalette = blend;
  common->_blendMatrixPaletteLength = blendLength;
  common->_boneMatrixPaletteLength = boneLength;
  return result;
}

void replayActorUpdate(Sg::kwTraversalInstance* /*instance*/, Core::kwStream* stream) {
  void* actor = nullptr;
  uint32_t ms = 0;
  // Both operands are read before the setting is tested, because they are in the stream either way
  // and would otherwise be left for the next command.
  if (!Sg::kwTraversalInstance::readPointer(stream, &actor) || !Sg::kwTraversalInstance::readWord(stream, &ms)) return;
  if (!isInNodeActorUpdateEnabled() || actor == nullptr) return;
  kwAnimationSystem2* system = static_cast<kwActor2*>(actor)->_animationSystem;
  if (system != nullptr) system->update(static_cast<int32_t>(ms));
}

int installActorHandler(Sg::kwTraversalInstance* instance) {
  instance->registerFunction(kwActor2::_classMeta, &traverseActor, Sg::kwCommonTraversal::getClassMetaSafe());
  return instance->_nodeHandleVector.getCount();
}

}  // namespace Anim
