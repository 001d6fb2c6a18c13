/*
 * Puts the light, effect, attach, spawner and mover classes, with their script bindings, into the
 * framework's class list. One macro list names the classes, and the install function expands it
 * into a call per name.
 */
#include "components/light/game_components.h"

#include "components/attach/attach_component.h"
#include "components/effect/effect_component.h"
#include "components/effect/effect_component_bindings.h"
#include "components/light/light_component_bindings.h"
#include "components/light/light_components.h"
#include "components/movers/mover_bindings.h"
#include "components/movers/mover_components.h"
#include "components/movers/spline_follow_component.h"
#include "components/spawner/spawner_component.h"
#include "framework/registration/framework_classes.h"

// To add a class, include its header above and enter it here. Abstract bases such as
// LightComponent are listed too, since lookups by class need them as well.
#define KW_GAME_COMPONENT_CLASSES(X)                                                                          \
  X(SplineFollowComponentBindings) X(SnapToMouseComponentBindings) X(LookAtComponentBindings)                 \
  X(FollowComponentBindings) X(FlyComponentBindings) X(SunComponentBindings)                                   \
  X(NamedDirectionalLightComponentBindings) X(DirectionalLightComponentBindings) X(SpotLightComponentBindings) \
  X(PointLightComponentBindings) X(SpawnerComponentBindings) X(EffectComponentBindings)                        \
  X(AttachComponentBindings) X(EffectComponent) X(EffectComponentItemList) X(EffectComponentItem)             \
  X(SplineFollowComponent) X(SplineControlPointList) X(SplineControlPoint) X(SnapToMouseComponent)            \
  X(LookAtComponent) X(FollowComponent) X(FlyComponent) X(SunComponent) X(SpotLightComponent)                 \
  X(PointLightComponent) X(NamedDirectionalLightComponent) X(LightComponent) X(LightAnimatorComponent)        \
  X(FlickerLightComponent) X(EnvironmentLightComponent) X(DirectionalLightComponent) X(SpawnerComponent)      \
  X(SpawnEntityMessage) X(AttachComponent)

void installGameComponentClasses() {
// The one token becomes both the text name and the C++ class, so the two cannot drift apart. The
// getter is passed by address and is not called here.
#define KW_INSTALL_GAME_COMPONENT(name) installFrameworkClass(#name, &name::getClassMetaSafe);
  KW_GAME_COMPONENT_CLASSES(KW_INSTALL_GAME_COMPONENT)
#undef KW_INSTALL_GAME_COMPONENT
}
