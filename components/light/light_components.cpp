/*
 * Keeps a render light in step with each light component. The component owns the light, creates it
 * on initialize, and adds it to or removes it from the render layer as it is enabled or disabled,
 * with a flag recording which state holds. Updates copy colour and intensity first, then the
 * derived class adds position, direction and its own values, and animators on the same entity
 * adjust the result last. Named lights are also published under a namespace and name, which has to
 * be withdrawn before either the name or the light goes away.
 */
#include "components/light/light_components.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/component/transform_component.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/inherited_field_replacement.h"
#include "framework/entity/entity.h"
#include "framework/systems/kilnworks_systems.h"
#include "framework/systems/render_layer.h"

KW_REGISTER_CLASS(LightComponent, KW_FIELDS_LightComponent, ::Core::kwAbstract{},
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(DirectionalLightComponent, KW_FIELDS_DirectionalLightComponent)
KW_REGISTER_CLASS(EnvironmentLightComponent, KW_NO_FIELDS)
KW_REGISTER_CLASS(PointLightComponent, KW_FIELDS_PointLightComponent)
KW_REGISTER_CLASS(SpotLightComponent, KW_FIELDS_SpotLightComponent)
KW_REGISTER_CLASS(NamedDirectionalLightComponent, KW_FIELDS_NamedDirectionalLightComponent)
namespace {

// The sun's inherited name defaults to "sun".
void sunNameStep(Core::kwMetaObject* meta) {
  static Core::kwMetaField* cell = nullptr;
  // Swaps in a field of the sun's own, so the new default does not alter _name on other named
  // directional lights.
  Core::kwReplaceInheritedField<Core::kwStringMetaField>(meta, "_name", &cell,
                                                         [](Core::kwStringMetaField* field) { field->setDefault("sun"); });
}

}  // namespace

KW_REGISTER_CLASS(SunComponent, KW_FIELDS_SunComponent, Core::kwClassStep{&sunNameStep})
KW_REGISTER_CLASS(LightAnimatorComponent, KW_NO_FIELDS, ::Core::kwAbstract{})
KW_REGISTER_CLASS(FlickerLightComponent, KW_FIELDS_FlickerLightComponent)

// ---- LightComponent ----

void LightComponent::userRelease() {
  // The light has to leave the renderer before its reference is dropped, because removal passes
  // the _light pointer and the layer would otherwise be left with a released light.
  if (_light != nullptr && _addedToRenderer) removeFromRenderer();
  Core::kwObjectReleaseAndClear(_light);
  Component::userRelease();
}

// Creates the new light before releasing the old one. It does not touch the render layer, so an
// added light must be removed beforehand; onInitialize meets this by creating one when _light is
// null.
void LightComponent::replaceLight(Core::kwMetaObject* lightClass) {
  Core::kwObject* made = lightClass != nullptr ? lightClass->createInstance(getMemoryPool()) : nullptr;
  Core::kwObjectRelease(_light);
  _light = made != nullptr ? dynamic_cast<Render::kwRenderLight*>(made) : nullptr;
  // When the class made something that is not a render light, the cast gives null and the object
  // is released here, so it does not leak and _light stays null.
  if (_light == nullptr) Core::kwObjectRelease(made);
}

// Callers check that _light exists and is not yet added, since neither is tested here and a second
// call would add the same light twice.
void LightComponent::addToRenderer() {
  getRenderLayer().addLight(_light);
  _addedToRenderer = true;
}

void LightComponent::removeFromRenderer() {
  // Rendering is brought to an end before the light leaves the layer, as userRelease may drop the
  // light straight afterwards.
  KilnworksSystems::finishRendering();
  getRenderLayer().removeLight(_light);
  _addedToRenderer = false;
}

void LightComponent::onInitialize() {
  // Also handles a repeated initialize: an added light is taken out, brought up to date and added
  // again, so it enters the layer with current values. An existing light is kept, not recreated.
  if (_light != nullptr && _addedToRenderer) removeFromRenderer();
  if (_light == nullptr) createLight();
  updateLight();
  if (_light != nullptr && !_addedToRenderer) addToRenderer();
}

void LightComponent::onDeinitialize() {
  if (_light != nullptr && _addedToRenderer) removeFromRenderer();
}

void LightComponent::onDisabled() {
  if (_light != nullptr && _addedToRenderer) removeFromRenderer();
}

void LightComponent::onEnabled() {
  // Before onInitialize has created a light this does nothing, and the flag keeps a repeated
  // enable from adding it twice.
  if (_light != nullptr && !_addedToRenderer) addToRenderer();
}

void LightComponent::updateLight() {
  if (_light == nullptr) return;
  _light->_color = _color;
  _light->_intensity = _intensity;
}

void LightComponent::onUpdate(float seconds) {
  Entity* entity = getEntity();
  if (_light == nullptr || entity == nullptr) return;
  // Resets the light to the component's own values before the animators run, so last frame's
  // animation does not build up. It also precedes the list allocation, so the light is current
  // even when that fails.
  updateLight();
  ComponentList* animators = ComponentList::instantiateFromPool(getMemoryPool());
  if (animators == nullptr) return;
  entity->getComponents(LightAnimatorComponent::getClassMetaSafe(), animators);
  for (int i = 0; i < animators->getCount(); ++i) {
    if (auto* animator = dynamic_cast<LightAnimatorComponent*>(animators->getAt(i))) {
      animator->animateLight(this, _light, seconds);
    }
  }
  Core::kwObjectRelease(animators);
}

void LightComponent::onSystemUpdate(float) {
  if (_light != nullptr && getEntity() != nullptr) updateLight();
}

// ---- Directional, environment, point and spot lights ----

namespace {

// The entity's +Y in world space (the light's direction), or +Y without a
// transform.
Math::kwVec3f worldY(const Entity* entity) {
  if (entity == nullptr || entity->_transformComponent == nullptr) return Math::kwVec3f(0.0f, 1.0f, 0.0f);
  return entity->_transformComponent->getTransformedY(TES_LOCAL);
}

Math::kwVec3f worldPosition(const Entity* entity) {
  return entity != nullptr ? entity->getPosition(TES_WORLD) : Math::kwVec3f(0.0f, 0.0f, 0.0f);
}

}  // namespace

void DirectionalLightComponent::castsShadowsField(Core::kwBoolMetaField* field) {
  // The callback does for the reflected field what setCastsShadows does after its assignment: a
  // valid component passes the new value on to its light.
  field->setInvFunction([](Core::kwObject* object) {
    auto* self = static_cast<DirectionalLightComponent*>(object);
    if (self->isValid()) self->updateLight();
  });
}

void DirectionalLightComponent::createLight() { replaceLight(Render::kwRenderDirectionalLight::getClassMetaSafe()); }

void DirectionalLightComponent::onPostInitialize() {
  if (isValid()) updateLight();
}

void DirectionalLightComponent::setCastsShadows(bool on) {
  _castsShadows = on;
  if (isValid()) updateLight();
}

// The base runs first for colour and intensity. The cast then guards the rest, and gives null for
// a missing light as well as for one of another type.
void DirectionalLightComponent::updateLight() {
  LightComponent::updateLight();
  auto* light = dynamic_cast<Render::kwRenderDirectionalLight*>(_light);
  if (light == nullptr) return;
  const Math::kwVec3f d = worldY(getEntity());
  light->_direction = Math::kwVec4f(d.x, d.y, d.z, 0.0f);
  light->_position = worldPosition(getEntity());
  light->setCastsShadows(_castsShadows);
}

void EnvironmentLightComponent::createLight() { replaceLight(Render::kwRenderEnvironmentLight::getClassMetaSafe()); }

void PointLightComponent::createLight() { replaceLight(Render::kwRenderPointLight::getClassMetaSafe()); }

void PointLightComponent::updateLight() {
  LightComponent::updateLight();
  auto* light = dynamic_cast<Render::kwRenderPointLight*>(_light);
  if (light == nullptr) return;
  light->_attenuation = _attenuation;
  light->_position = worldPosition(getEntity());
}

void SpotLightComponent::createLight() { replaceLight(Render::kwRenderSpotLight::getClassMetaSafe()); }

void SpotLightComponent::updateLight() {
  LightComponent::updateLight();
  auto* light = dynamic_cast<Render::kwRenderSpotLight*>(_light);
  if (light == nullptr) return;
  light->_position = worldPosition(getEntity());
  light->_attenuation = _attenuation;
  light->_falloff = _falloff;
  const Math::kwVec3f d = worldY(getEntity());
  light->_direction = Math::kwVec4f(d.x, d.y, d.z, 0.0f);
}

// ---- Named directional lights ----

namespace {

// This list and publishedNames run in parallel: entry i of both describes the same component, so
// they must grow and shrink together. The pointers are not counted, which is why userRelease
// unpublishes first.
std::vector<NamedDirectionalLightComponent*>& published() {
  static std::vector<NamedDirectionalLightComponent*> list;
  return list;
}

std::vector<std::string>& publishedNames() {
  static std::vector<std::string> names;
  return names;
}

Core::kwHandleName handleNameOf(const Core::kwStringRef& nameSpace, const Core::kwStringRef& name) {
  return Core::kwHandleName(Core::kwName(nameSpace.c_str()), Core::kwName(name.c_str()));
}

}  // namespace

// Call this while _name, _namespace and _light still have the values used for publishing: the
// redirect is looked up by the current names, and a null light ends the method before it is
// removed.
void NamedDirectionalLightComponent::unpublish() {
  auto& list = published();
  auto found = std::find(list.begin(), list.end(), this);
  if (found != list.end()) {
    // The name goes first because its index is computed from found, which erasing from the
    // component list would invalidate.
    publishedNames().erase(publishedNames().begin() + (found - list.begin()));
    list.erase(found);
  }
  if (_light == nullptr || _name.isEmpty() || _namespace.isEmpty()) return;
  if (Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance()) {
    manager->removeRedirect(handleNameOf(_namespace, _name));
  }
}

// May be called repeatedly, as when onEnabled follows onInitialize: the redirect is added again
// but the lists gain a single entry. Namespace "level" and name "sun" are listed as "level.sun".
// With either part empty nothing is published.
void NamedDirectionalLightComponent::publish() {
  if (_light == nullptr || _name.isEmpty() || _namespace.isEmpty()) return;
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance();
  if (manager == nullptr) return;
  Core::kwHandle alias;
  manager->addRedirect(alias, _light, handleNameOf(_namespace, _name));
  _light->_name = _name;
  if (std::find(published().begin(), published().end(), this) == published().end()) {
    published().push_back(this);
    publishedNames().push_back(std::string(_namespace.c_str()) + "." + _name.c_str());
  }
}

int NamedDirectionalLightComponent::getPublishedCount() { return static_cast<int>(published().size()); }

// Gives null for an index out of range. The text belongs to the list, so the pointer holds until a
// light is next published or unpublished.
const char* NamedDirectionalLightComponent::getPublishedName(int index) {
  return index >= 0 && index < getPublishedCount() ? publishedNames()[static_cast<size_t>(index)].c_str() : nullptr;
}

void NamedDirectionalLightComponent::userRelease() {
  unpublish();
  DirectionalLightComponent::userRelease();
}

void NamedDirectionalLightComponent::onInitialize() {
  unpublish();
  // Although the base version is named outright, the createLight and updateLight calls inside it
  // are still virtual, so a directional light is made and filled in.
  LightComponent::onInitialize();
  publish();
}

void NamedDirectionalLightComponent::onDeinitialize() {
  unpublish();
  DirectionalLightComponent::onDeinitialize();
}

void NamedDirectionalLightComponent::onEnabled() {
  DirectionalLightComponent::onEnabled();
  publish();
}

void NamedDirectionalLightComponent::onDisabled() {
  unpublish();
  DirectionalLightComponent::onDisabled();
}

// Unpublish, change, publish: this order removes the redirect under the old name. Null is taken as
// an empty name, which leaves the light unpublished.
void NamedDirectionalLightComponent::setName(const char* name) {
  unpublish();
  _name = Core::kwStringRef(name != nullptr ? name : "");
  publish();
}

void NamedDirectionalLightComponent::setNamespace(const char* nameSpace) {
  unpublish();
  _namespace = Core::kwStringRef(nameSpace != nullptr ? nameSpace : "");
  publish();
}

// ---- The sun ----

SunComponent::SunComponent(Core::kwMemoryPool* pool) : NamedDirectionalLightComponent(pool) {
  // Matches the reflected default set in sunNameStep. The two must stay equal, or an untouched sun
  // would seem to have a changed name.
  _name = Core::kwStringRef("sun");
}

Math::kwVec4f SunComponent::scatteredColor(const Math::kwVec4f& color, const Math::kwVec3f& direction,
                                           float turbidity) {
  // The sun's zenith angle from the light's direction (pointing down at
  // noon), the relative optical air mass after Kasten, then the Rayleigh
  // and aerosol transmittances at 0.65, 0.57 and 0.475 micrometres.
  double c = std::fabs(static_cast<double>(-direction.z));
  // Rounding in the direction can push c just above 1, where acos would give NaN and spoil the
  // colour.
  if (c > 1.0) c = 1.0;
  const double zenith = std::acos(c) * 180.0 / 3.14159265358979323846;
  // Overhead, c is 1 and m is about 1; at the horizon, c is 0, zenith is 90 and m is about 36.5.
  // The Rayleigh factor then falls from 0.95 to 0.16 for red but from 0.83 to about 0.001 for
  // blue, which reddens a low sun.
  const double m = 1.0 / (c + 0.15 * std::pow(93.885 - zenith, -1.253));
  const double rayleigh[3] = {5.798472, 9.909018, 20.849232};
  const double aerosol[3] = {1.7507037, 2.076647, 2.6320753};
  const double beta = 0.04608366 * static_cast<double>(turbidity) - 0.04586026;
  float t[3];
  for (int i = 0; i < 3; ++i) {
    const double tR = std::exp(-0.008735 * m * rayleigh[i]);
    const double tA = std::exp(-m * beta * aerosol[i]);
    t[i] = static_cast<float>(tA * tR);
  }
  return Math::kwVec4f(color.x * t[0], color.y * t[1], color.z * t[2], 1.0f);
}

void SunComponent::updateLight() {
  // Must come first: it sets the direction used below and restores the unscattered colour. Without
  // that reset, scattering would be applied again to its own result and the sun would darken with
  // each update.
  NamedDirectionalLightComponent::updateLight();
  if (!_enableColorScattering || _light == nullptr) return;
  auto* light = dynamic_cast<Render::kwRenderDirectionalLight*>(_light);
  if (light == nullptr) return;
  light->_color = scatteredColor(light->_color,
                                 Math::kwVec3f(light->_direction.x, light->_direction.y, light->_direction.z),
                                 _scatteringTurbitity);
}

// ---- Flicker ----

void FlickerLightComponent::animateLight(LightComponent* owner, Render::kwRenderLight* light, float seconds) {
  if (owner == nullptr || light == nullptr) return;
  // A period that is not positive (damaged data) would make the intensity
  // non-finite: the pulse stays at its start.
  if (!(_pulsePeriod > 0.0f)) {
    light->_intensity = owner->_intensity + _pulseAmount;
    return;
  }
  _t += seconds;
  if (_pulsetype == kFlickerPulse) {
    // The chance of no restart shrinks with the time step: for 0.016 seconds and a period of 1, p
    // is about 0.969, so r has to exceed that to restart the pulse. Being exponential, the chance
    // over a second does not depend on the frame rate.
    const float p = std::exp(-(2.0f * seconds / _pulsePeriod));
    const float r = _rng._cachedFloat - 1.0f;
    Utils::kwRandomStep(_rng);
    if (p < r) _t = 0.0f;
  }
  // Starts from the owner's intensity, not the light's, so pulses do not accumulate. With
  // intensity 1, amount 0.5 and period 2, the light has 1.5 at time 0, 1 at time 1 and 0.5 at time
  // 2; a full swing there and back takes two periods.
  light->_intensity = owner->_intensity + std::cos(_t * 3.14159265f / _pulsePeriod) * _pulseAmount;
}
