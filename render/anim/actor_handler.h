#pragma once

#include <cstdint>

#include "render/scene/traversal.h"

// The actor in the common traversal: while its subtree is walked, the
// walk's bone and blend palettes are those of the actor's animation system,
// and the walk records an actor update (command 2: the actor and the walk's
// time in milliseconds) that its replay runs when "Anim/@enableInNodeActorUpdate"
// is set (else the animation system's owner updates it).

namespace Anim {

inline constexpr uint32_t kActorCmdUpdate = 2;

// The kwCommonTraversal handler of kwActor2 nodes.
int traverseActor(Sg::kwTraversalInstance* instance, Sg::kwNode* node);
// Command 2.
void replayActorUpdate(Sg::kwTraversalInstance* instance, Core::kwStream* stream);
// Adds traverseActor to an instance's own handler table (for instance
// classes that build one): the new length of `_nodeHandleVector`.
int installActorHandler(Sg::kwTraversalInstance* instance);
// The setting as read when kwActor2 registered.
bool isInNodeActorUpdateEnabled();
void setInNodeActorUpdateEnabled(bool on);

}  // namespace Anim
