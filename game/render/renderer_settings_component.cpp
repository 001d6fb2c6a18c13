/*
 * Loads the files a level names for its lookup tables, vignette and overlay, binds the images
 * under "system" names, and mirrors the look's numbers into a settings object published by name.
 * Initialization checks the numbers, fills the slots and the overlay, then publishes the entity
 * and light lists, which later steps fill in place. Each update then rebuilds the dynamic
 * entities, advances the wibble clock, steps the LUT cross-fade and moves the overlay. The field
 * change hooks run the same apply and copy methods as initialization. The _loaded names record
 * which files are held, so that a reload or deinitialization knows what to unload.
 */
#include "game/render/renderer_settings_component.h"

#include <cmath>

#include "components/light/light_components.h"
#include "components/model/model_component.h"
#include "core/io/file_path.h"
#include "core/io/objects/object_directory.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/report.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "framework/systems/data_loading.h"
#include "game/module/device_settings.h"
#include "game/render/game_materials.h"
#include "game/render/overlay_effect.h"
#include "game/render/render_tolerances.h"
#include "game/render/wind_manager_component.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"

using namespace Core;

namespace {

kwHandleName nameOf(const char* nameSpace, const char* name) { return kwHandleName(kwName(nameSpace), kwName(name)); }

// The object file of a name: its extension replaced by "kwz"; empty when
// the name is empty or no path.
kwStringRef objectFileOf(const kwStringRef& name) {
  // For example, a field holding "loosetextures:/luts/lut_identity_16.tga" names the source
  // picture, while the object file looked for is lut_identity_16 with the kwz extension.
  if (name.isEmpty()) return kwStringRef();
  kwFilePath* path = kwFilePath::instantiate(nullptr);
  if (path == nullptr) return kwStringRef();
  kwStringRef result;
  // Both calls must return 0; if either refuses, the result stays empty and the callers treat the
  // name as having no file. The path is released in both cases.
  if (path->set(name.c_str()) == 0 && path->setExtension("kwz") == 0) result = kwStringRef(path->getPath());
  kwObjectRelease(path);
  return result;
}

// Null means an empty name, a name that is no path, or a file that did not load; callers do not
// tell these apart.
kwObjectDirectory* loadFileOf(const kwStringRef& name) {
  const kwStringRef file = objectFileOf(name);
  if (file.isEmpty()) return nullptr;
  LoadingScope scope;
  return loadObjectDirectory(file.c_str(), nullptr, true);
}

// Takes the name as the field held it, not the object file: it goes through the same conversion as
// loading, so both reach the same file.
void unloadFileOf(const kwStringRef& name) {
  const kwStringRef file = objectFileOf(name);
  if (file.isEmpty()) return;
  LoadingScope scope;
  unloadObjectDirectory(file.c_str());
}

// The first object of the class in the directory, or null.
kwObject* firstOf(kwObjectDirectory* directory, kwMetaObject* meta) {
  // Accepting null here lets callers pass on the result of a load unchecked.
  if (directory == nullptr) return nullptr;
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    kwObject* object = directory->getObject(i);
    if (object != nullptr && object->isOfType(meta)) return object;
  }
  return nullptr;
}

// The handle stays empty when there is no object or no handle manager.
kwHandle handleOf(kwObject* object) {
  kwHandle handle;
  kwObjectHandleManager* manager = kwObjectHandleManager::findInstance();
  if (object == nullptr || manager == nullptr) return handle;
  manager->getHandleForObject(handle, object);
  // The handle is tested by resolving it: if it does not lead back to this very object, the object
  // has no usable handle yet and is added as a runtime one.
  if (handle.getObject() != object) manager->addRuntime(handle, object);
  return handle;
}

// With a null object nothing is bound, and whatever the name already led to stays.
void redirect(const char* nameSpace, const char* name, kwObject* object) {
  kwObjectHandleManager* manager = kwObjectHandleManager::findInstance();
  if (manager == nullptr || object == nullptr) return;
  handleOf(object);  // the alias needs the object's own handle
  kwHandle out;
  manager->addRedirect(out, object, nameOf(nameSpace, name));
}

void removeRedirect(const char* nameSpace, const char* name) {
  if (kwObjectHandleManager* manager = kwObjectHandleManager::findInstance()) {
    manager->removeRedirect(nameOf(nameSpace, name));
  }
}

// Every entity of the component's level, in sub-level order.
template <class Op>
void forEachEntity(Level* level, Op op) {
  // Levels and sub-levels without lists are skipped, and op is only called with an entity that is
  // not null, so callers need no check of their own.
  if (level == nullptr || level->_subLevelList == nullptr) return;
  for (int s = 0; s < level->_subLevelList->getCount(); ++s) {
    SubLevel* sub = (*level->_subLevelList)[s];
    if (sub == nullptr || sub->_entities == nullptr) continue;
    for (int e = 0; e < sub->_entities->getCount(); ++e) {
      if (auto* entity = static_cast<Entity*>(sub->_entities->getAt(e))) op(entity);
    }
  }
}

bool finite4(const Math::kwVec4f& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// A number that is not finite takes its default, reported.
void refuseFloat(const char* name, float& value, float fallback) {
  // Catches NaN and both infinities; a finite value is never clamped, however large or negative.
  if (std::isfinite(value)) return;
  kwReportWarning("RendererSettingsComponent: %s is not a finite number; %g is used.", name,
                  static_cast<double>(fallback));
  value = fallback;
}
void refuseColour(const char* name, Math::kwVec4f& value, const Math::kwVec4f& fallback) {
  if (finite4(value)) return;
  kwReportWarning("RendererSettingsComponent: %s is not finite; (%g, %g, %g, %g) is used.", name,
                  static_cast<double>(fallback.x), static_cast<double>(fallback.y), static_cast<double>(fallback.z),
                  static_cast<double>(fallback.w));
  value = fallback;
}

}  // namespace

// The hooks are plain functions because a field stores a bare function pointer taking a kwObject.
// The cast is unchecked, so only fields of RendererSettingsComponent may carry them.
void rendererSettingsCopy(kwObject* component) { static_cast<RendererSettingsComponent*>(component)->copyNumbers(); }
void rendererSettingsLUT1(kwObject* component) { static_cast<RendererSettingsComponent*>(component)->applyColorLUT1(); }
void rendererSettingsLUT2(kwObject* component) { static_cast<RendererSettingsComponent*>(component)->applyColorLUT2(); }
void rendererSettingsVignette(kwObject* component) {
  static_cast<RendererSettingsComponent*>(component)->applyVignette();
}
void rendererSettingsOverlay(kwObject* component) {
  static_cast<RendererSettingsComponent*>(component)->applyOverlay();
}

bool RendererSettingsComponent::isHighEndDevice() {
  if (_highEndQuery != nullptr) return _highEndQuery();
  const Wyl3DeviceSettings* settings = Wyl3GameData::getDeviceSettings();
  return settings != nullptr && Wyl3DeviceSettings::isHighEndDevice(settings);
}

// The repairs are written to the component's own fields, so later copies start from finite values.
// The fallbacks repeat the defaults in the header's field list; change the two together.
void RendererSettingsComponent::refuseNonFinite() {
  refuseColour("_ambientLightColor", _ambientLightColor, Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f));
  refuseFloat("_lutBlendFactor", _lutBlendFactor, 0.0f);
  refuseFloat("_vignetteScale", _vignetteScale, 1.0f);
  refuseFloat("_bloomScale", _bloomScale, 1.0f);
  refuseFloat("_skyboxParallax", _skyboxParallax, 0.1f);
  refuseColour("_shadowColor", _shadowColor, Math::kwVec4f(0.5f, 0.5f, 0.5f, 1.0f));
  // The plane may be shared: a plane that is not finite is left as it is
  // and not used.
  if (_shadowPlane != nullptr) {
    const Math::kwVec3f& n = _shadowPlane->_norm;
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z) || !std::isfinite(_shadowPlane->_offset)) {
      kwReportWarning("RendererSettingsComponent: _shadowPlane is not finite; no plane is used.");
      // Drops only this component's reference. The pointer is now null, so copyNumbers hands the
      // settings object no plane either.
      kwObjectReleaseAndClear(_shadowPlane);
    }
  }
}

void RendererSettingsComponent::copyNumbers() {
  // Runs even without a settings object, so the component's fields are repaired either way.
  refuseNonFinite();
  if (_settings == nullptr) return;
  _settings->_ambientLightColor = _ambientLightColor;
  _settings->_lutBlendFactor = _lutBlendFactor;
  _settings->_vignetteScale = _vignetteScale;
  _settings->_bloomScale = _bloomScale;
  _settings->_skyboxParallax = _skyboxParallax;
  _settings->_shadowColor = _shadowColor;
  // Both plane pointers are counted, so the references are exchanged while the settings object
  // still holds its old pointer; the new one is stored afterwards.
  kwObjectReplaceRef(_settings->_shadowPlane, _shadowPlane);
  _settings->_shadowPlane = _shadowPlane;
}

void RendererSettingsComponent::applyColorLUT1() { loadSlot("ColorLUT1", _colorLUTName1, _loadedColorLut1); }
void RendererSettingsComponent::applyColorLUT2() { loadSlot("ColorLUT2", _colorLUTName2, _loadedColorLut2); }
void RendererSettingsComponent::applyVignette() { loadSlot("Vignette", _vignetteName, _loadedVignette); }
void RendererSettingsComponent::applyOverlay() {
  if (isHighEndDevice()) loadOverlay();
}

void RendererSettingsComponent::loadSlot(const char* slot, const kwStringRef& name, kwStringRef& loaded) {
  // On other devices nothing is loaded and the loaded name is left alone, so there is no file to
  // unload later.
  if (!isHighEndDevice()) return;
  const kwStringRef newName = name;  // the field may change under a reload
  if (!newName.isEmpty()) {
    kwObjectDirectory* directory = loadFileOf(newName);
    kwObject* image = firstOf(directory, Gfx::kwImage2::getClassMetaSafe());
    if (image != nullptr) {
      // The slot is rebound only once an image is in hand, so a file without one does not disturb
      // the current binding.
      removeRedirect("system", slot);
      redirect("system", slot, image);
    } else if (directory != nullptr) {
      kwReportWarning("RendererSettingsComponent: the %s file '%s' holds no image; the slot is left as it was.", slot,
                      objectFileOf(newName).c_str());
    }
  }
  if (!loaded.isEmpty()) unloadFileOf(loaded);
  loaded = newName;
}

void RendererSettingsComponent::loadOverlay() {
  // The published overlay is reset first, so every early return below leaves it with zero opacity
  // and no image.
  kwObjectReleaseAndClear(_overlayEffect);
  if (_settings != nullptr) {
    _settings->_overlayTransparency = 0.0f;
    _settings->_overlayTransform = Sg::kDiffuseIdentity;
    _settings->_overlayImage = kwHandle();
  }
  // The name already loaded keeps its file: the effect is taken again
  // from it rather than left off.
  kwObjectDirectory* directory = nullptr;
  if (!_loadedOverlay.isEmpty() && _loadedOverlay == _overlayName) {
    const kwStringRef file = objectFileOf(_loadedOverlay);
    // The file is already held under this name, so its directory is only looked up, not loaded a
    // second time.
    directory = file.isEmpty() ? nullptr : findObjectDirectory(file.c_str());
  } else {
    if (!_loadedOverlay.isEmpty()) unloadFileOf(_loadedOverlay);
    // Cleared before the load: if that fails, deinitialization has nothing to unload and the next
    // call tries again. An empty overlay name also ends here, which turns the overlay off.
    _loadedOverlay = kwStringRef();
    directory = loadFileOf(_overlayName);
    if (directory == nullptr) return;
    _loadedOverlay = _overlayName;
  }
  auto* effect = static_cast<OverlayEffect*>(firstOf(directory, OverlayEffect::getClassMetaSafe()));
  if (effect == nullptr) {
    if (directory != nullptr) {
      kwReportWarning("RendererSettingsComponent: the overlay file '%s' holds no OverlayEffect; no overlay is drawn.",
                      objectFileOf(_loadedOverlay).c_str());
    }
    return;
  }
  // The component keeps its own reference to the effect, given back at the next reload or at
  // deinitialization.
  kwObjectAddRef(effect);
  _overlayEffect = effect;
  if (Entity* entity = getEntity()) {
    Component* wind = entity->getComponent(WindManagerComponent::getClassMetaSafe());
    effect->_windManager = wind != nullptr ? handleOf(wind) : kwHandle();
  }
  // Must come before the copy below, since it refreshes the image handle that is published there.
  effect->prepare();
  if (_settings != nullptr) {
    // Wrap modes and image are published once per load. Opacity and transform follow in onUpdate,
    // so a fresh overlay stays invisible until its first update.
    _settings->_overlayTextureWrapU = effect->_textureWrapU;
    _settings->_overlayTextureWrapV = effect->_textureWrapV;
    _settings->_overlayImage = effect->_imageHandle;
  }
}

void RendererSettingsComponent::onInitialize() {
  kwObjectHandleManager* manager = kwObjectHandleManager::findInstance();
  // The name is taken only while it is free; a later component keeps its settings object
  // unpublished.
  if (manager != nullptr && _settings != nullptr &&
      manager->find(nameOf("system", "RendererSettings")) == nullptr) {
    kwHandle out;
    manager->add(out, _settings, nameOf("system", "RendererSettings"), false);
  }
  // The steps below copy single numbers before copyNumbers runs, so the check has to come first.
  refuseNonFinite();
  if (_settings != nullptr) _settings->_ambientLightColor = _ambientLightColor;
  applyColorLUT1();
  applyColorLUT2();
  if (_settings != nullptr) _settings->_lutBlendFactor = _lutBlendFactor;
  applyVignette();
  if (_settings != nullptr) _settings->_vignetteScale = _vignetteScale;
  if (isHighEndDevice()) loadOverlay();
  copyNumbers();
  // These names lead to the list objects themselves, so later filling and emptying needs no new
  // binding.
  redirect("entities", "dynamic", _dynamicEntities);
  redirect("lights", "dynamicPoints", _dynamicPointLights);
  redirect("lights", "points", _pointLights);
  if (_wibbleTimeParametersAttr != nullptr) {
    _wibbleTimeParametersAttr->_time = 0.0f;
    // Each update advances the clock in place while a draw thread may still
    // apply the frame before: the frame's queue records a copy of it.
    _wibbleTimeParametersAttr->_readOnlyCopy = true;
  }
}

void RendererSettingsComponent::onPostInitialize() {
  if (_overlayEffect == nullptr) return;
  Entity* entity = getEntity();
  Component* wind = entity != nullptr ? entity->getComponent(WindManagerComponent::getClassMetaSafe()) : nullptr;
  // Repeats the lookup made while loading, so a wind manager not found then is picked up now; with
  // none, the handle is cleared.
  _overlayEffect->_windManager = wind != nullptr ? handleOf(wind) : kwHandle();
}

void RendererSettingsComponent::onStart() {
  // Both lists are needed, because an animated light goes into both: three point lights, one of
  // them animated, give three entries in _pointLights and one in _dynamicPointLights.
  if (_pointLights == nullptr || _dynamicPointLights == nullptr) return;
  forEachEntity(getLevel(), [this](Entity* entity) {
    auto* light = static_cast<PointLightComponent*>(entity->getComponent(PointLightComponent::getClassMetaSafe()));
    // The component's light may be of another type, so it is checked before it joins a list of
    // point lights.
    if (light == nullptr || light->_light == nullptr ||
        !light->_light->isOfType(Render::kwRenderPointLight::getClassMetaSafe())) {
      return;
    }
    _pointLights->append(light->_light);
    if (entity->getComponent(LightAnimatorComponent::getClassMetaSafe()) != nullptr) {
      _dynamicPointLights->append(light->_light);
    }
  });
}

void RendererSettingsComponent::onDeinitialize() {
  removeRedirect("system", "ColorLUT1");
  removeRedirect("system", "ColorLUT2");
  removeRedirect("system", "Vignette");
  // Only the name this component bound: the first component's binding
  // stays when a later one goes.
  if (kwObjectHandleManager* manager = kwObjectHandleManager::findInstance()) {
    if (_settings != nullptr && manager->find(nameOf("system", "RendererSettings")) == _settings) {
      manager->removeName(nameOf("system", "RendererSettings"));
    }
  }
  removeRedirect("entities", "dynamic");
  removeRedirect("lights", "dynamicPoints");
  removeRedirect("lights", "points");
  if (_dynamicEntities != nullptr) _dynamicEntities->setCount(0);
  if (_dynamicPointLights != nullptr) _dynamicPointLights->removeAll();
  if (_pointLights != nullptr) _pointLights->removeAll();
  // The effect came from the overlay file, so its reference goes before that file is unloaded.
  kwObjectReleaseAndClear(_overlayEffect);
  for (kwStringRef* loaded : {&_loadedColorLut1, &_loadedColorLut2, &_loadedOverlay, &_loadedVignette}) {
    // Each name is emptied after its unload, so a second deinitialization, such as after
    // onDisabled, does not unload the file twice.
    if (!loaded->isEmpty()) unloadFileOf(*loaded);
    *loaded = kwStringRef();
  }
}

// Only records the request; updateCrossFade picks it up when no fade is running.
void RendererSettingsComponent::blendToLUT(const char* path, float seconds) {
  _queuedLUTBlendTime = seconds;
  _queuedLUTFilePath = kwStringRef(path != nullptr ? path : "");
}

// Writes the component's field as well as the published one; otherwise the next copyNumbers would
// put the old factor back in the middle of a fade.
void RendererSettingsComponent::setBlendFactor(float factor) {
  _lutBlendFactor = factor;
  if (_settings != nullptr) _settings->_lutBlendFactor = factor;
}

// Fades alternate between the two slots: an upward fade loads slot 2 and raises the factor from 0
// to 1, the next loads slot 1 and lowers it from 1 to 0. Each new table thus enters the slot that
// has no weight at that moment.
void RendererSettingsComponent::updateCrossFade(float seconds) {
  float total = _totalBlendDuration + seconds;
  const float period = kwTimeArithmetic::getWrapPeriod();
  if (total >= period) total -= period;
  _totalBlendDuration = total;
  if (!_blending) {
    if (!_queuedLUTFilePath.isEmpty() && !(_queuedLUTFilePath == _colorLUTName2)) {
      // Reset after this frame's step was added, so the first frame shows the start of the fade. A
      // 2 second upward fade with 0.5 second steps gives 0, 0.25, 0.5, 0.75, 1.
      _totalBlendDuration = 0.0f;
      _targetBlendDuration = _queuedLUTBlendTime;
      _blending = true;
      if (_blendUp) {
        _colorLUTName2 = _queuedLUTFilePath;
        applyColorLUT2();
        setBlendFactor(0.0f);
      } else {
        _colorLUTName1 = _queuedLUTFilePath;
        applyColorLUT1();
        setBlendFactor(1.0f);
      }
    }
    // Cleared whether or not the request started a fade. This sits inside the idle branch, so a
    // request made during a fade is kept until that fade ends.
    _queuedLUTFilePath = kwStringRef();
  }
  if (!_blending) return;
  // A fade of no length switches at once.
  if (!(_targetBlendDuration > 0.0f)) {
    setBlendFactor(_blendUp ? 1.0f : 0.0f);
    _blending = false;
    _blendUp = !_blendUp;
    return;
  }
  const float duration = _targetBlendDuration;
  const float elapsed = _totalBlendDuration;
  bool ended;
  if (_blendUp) {
    const float factor = std::fmin(1.0f, elapsed / duration);
    setBlendFactor(factor);
    ended = std::fabs(factor - 1.0f) <= kNearZero;
  } else {
    // Elapsed time is capped at the duration, so a long frame ends at exactly 0: with 2 seconds in
    // all, 0.5 elapsed gives 0.75 and 3 elapsed gives 0.
    const float factor = std::fmax(0.0f, (duration - std::fmin(duration, elapsed)) / duration);
    setBlendFactor(factor);
    ended = std::fabs(factor) <= kNearZero;
  }
  if (ended) {
    _blending = false;
    // Flipping the direction makes the next fade load the other slot, not the one now showing.
    _blendUp = !_blendUp;
  }
}

void RendererSettingsComponent::onUpdate(float seconds) {
  if (_dynamicEntities != nullptr) {
    // The list is rebuilt from scratch on every update, so entities that have gone or lost their
    // model drop out by themselves.
    _dynamicEntities->setCount(0);
    forEachEntity(getLevel(), [this](Entity* entity) {
      if (entity->getFlag(kEntityStatic)) return;
      if (entity->getComponent(ModelComponent::getClassMetaSafe()) == nullptr) return;
      _dynamicEntities->append(handleOf(entity));
    });
  }
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  if (_wibbleTimeParametersAttr != nullptr) {
    _wibbleTimeParametersAttr->_time += seconds;
    if (context != nullptr) context->addPreRenderAttr(_wibbleTimeParametersAttr);
  }
  updateCrossFade(seconds);
  if (_overlayEffect != nullptr) {
    // Looked up by name on every update, so no camera pointer is kept between frames; without a
    // context the effect is updated with null.
    Render::kwRenderCamera* camera = context != nullptr ? context->getCamera(_overlayCameraName.c_str()) : nullptr;
    _overlayEffect->update(seconds, camera);
    if (_settings != nullptr) {
      // Read after the effect's update, so the passes get this frame's opacity and transform.
      _settings->_overlayTransparency = _overlayEffect->_transparency;
      _settings->_overlayTransform = _overlayEffect->_transform;
    }
  }
}

// The registrations use the field lists from the header, so a new field is added to the list there
// as well as to the class.
KW_REGISTER_CLASS(RendererSettingsData, KW_FIELDS_RendererSettingsData)
KW_REGISTER_CLASS(RendererSettingsComponent, KW_FIELDS_RendererSettingsComponent,
                  kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
