/*
 * Lights a deferred frame additively. The shading pass wraps point and spot lights in a deferred
 * light whose model draws a volume, while the ambient pass keeps one directional light and feeds
 * its attribute to a full-screen draw. At the start of a traversal both passes recompute their
 * lights from the "main" camera, and the attribute's apply later writes the results as shader
 * constants. Constant names and indices are static, so one lookup serves every light. Volume
 * scenes have to be in place before addLight, because a light takes its volume at the moment it is
 * added.
 */
#include "render/passes/deferred_lighting.h"

#include <cmath>
#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/object/registration/class_registration.h"
#include "gfx/device/shader_constant_helper.h"
#include "gfx/device/visual_context.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"

using namespace Core;
using Render::kwRenderCamera;
using Render::kwRenderContext;
using Render::kwRenderLight;


namespace {
// The shader's constant name is the macro argument turned into text: kw_light_color fills
// _kw_light_colorName with "kw_light_color". A handle of -1 means the index has not been looked up
// yet.
#define KW_DL_SET_NAME(c, type, value) \
  kwDeferredLightAttr::_##c##Name.assign(#c); \
  kwDeferredLightAttr::_##c##Handle = -1;
// Resetting the handle along with the name keeps an index from outliving the name it was looked up
// by.
#define KW_DL_CLEAR_NAME(c, type, value) \
  kwDeferredLightAttr::_##c##Name.clear(); \
  kwDeferredLightAttr::_##c##Handle = -1;
void setDeferredLightNames() { KW_DL_CONSTANTS(KW_DL_SET_NAME) }
void clearDeferredLightNames() { KW_DL_CONSTANTS(KW_DL_CLEAR_NAME) }
#undef KW_DL_SET_NAME
#undef KW_DL_CLEAR_NAME
}  // namespace

// The names are filled by the post-registration callback, so a constant lookup made before
// registration would run with names that are still unassigned.
KW_REGISTER_CLASS(kwDeferredLightAttr, KW_FIELDS_kwDeferredLightAttr, kwPostRegistration{&setDeferredLightNames},
                  kwShutdownCallback{&clearDeferredLightNames})
KW_REGISTER_CLASS(kwDeferredLight, KW_FIELDS_kwDeferredLight)
KW_REGISTER_CLASS(kwDeferredLightList, KW_NO_FIELDS, kwHolds<kwDeferredLight>{})
KW_REGISTER_CLASS(kwDeferredLightPool, KW_NO_FIELDS, kwHolds<kwDeferredLight>{})
KW_REGISTER_CLASS(kwDeferredShadingRenderPass, KW_FIELDS_kwDeferredShadingRenderPass)
KW_REGISTER_CLASS(kwDeferredAmbientRenderPass, KW_FIELDS_kwDeferredAmbientRenderPass)

// ---- Light attribute ----

void kwDeferredLightAttr::apply(Gfx::kwVisualContext* vc) {
  Gfx::kwShaderConstantHelper* helper = vc != nullptr ? vc->_shaderConstantHelper : nullptr;
  // Without a context or helper nothing is written and the handles stay as they were.
  if (helper == nullptr) return;
  // The indices kept by synchronizeDefault; one never looked up (the class
  // registered after the context made its defaults) is looked up here.
#define KW_DL_WRITE(c, type, value)                                      \
  if (_##c##Handle == -1) _##c##Handle = helper->getConstantIndex(_##c##Name); \
  helper->setConstant<type>(_##c##Handle, value);
  // Expands to one lookup-if-needed and one write per constant. A handle that is still -1 after
  // its lookup is tried again on the next apply.
  KW_DL_CONSTANTS(KW_DL_WRITE)
#undef KW_DL_WRITE
}

// Unlike apply, this looks the indices up unconditionally, replacing whatever the static handles
// held, and then writes this object's current values as the defaults. Later apply calls on any
// light reuse those handles.
void kwDeferredLightAttr::synchronizeDefault(Gfx::kwVisualContext* vc) {
  Gfx::kwShaderConstantHelper* helper = vc != nullptr ? vc->_shaderConstantHelper : nullptr;
  if (helper == nullptr) return;
#define KW_DL_LOOK_UP(c, type, value)                  \
  _##c##Handle = helper->getConstantIndex(_##c##Name); \
  helper->setConstant<type>(_##c##Handle, value);
  KW_DL_CONSTANTS(KW_DL_LOOK_UP)
#undef KW_DL_LOOK_UP
}

// ---- Deferred light ----

kwDeferredLight* kwDeferredLight::create(kwMemoryPool* pool) {
  // The caller owns the reference that comes with the new instance and must release it once a list
  // or slot holds the light; addLight does this. The result can be null.
  return static_cast<kwDeferredLight*>(kwDeferredLight::getClassMetaSafe()->createInstance(pool));
}

// Builds the tree that the model draws: an attribute set with the volume group below it. The
// attributes are shared by pointer between this object and the set, so update() changes what is
// drawn by writing to the members, without touching the tree again.
void kwDeferredLight::userInstantiate(bool fromFile) {
  if (_lightAttr != nullptr) _lightAttr->_readOnlyCopy = true;
  auto* set = static_cast<Sg::kwAttrSet*>(Sg::kwAttrSet::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (set != nullptr) {
    if (_sceneGraphNode != nullptr) set->appendChild(_sceneGraphNode);
    if (set->_attributes != nullptr) {
      // The casts give the list one common element type; null entries are skipped below.
      for (Attrs::kwAttr* attr : {static_cast<Attrs::kwAttr*>(_lightAttr), static_cast<Attrs::kwAttr*>(_depthStateAttr),
                                  static_cast<Attrs::kwAttr*>(_depthFunctionAttr),
                                  static_cast<Attrs::kwAttr*>(_depthWriteStateAttr),
                                  static_cast<Attrs::kwAttr*>(_cullFaceAttr)}) {
        if (attr != nullptr) set->_attributes->append(attr);
      }
    }
    if (_model != nullptr) {
      _model->setNode(set);
      _model->_flags = 16;
    }
    set->release();  // the model holds it
  }
  // The model's root transform places the volume.
  if (_model != nullptr && _model->_transform != nullptr) _model->_transform->_matrix = Render::kwIdentity44f;
  // The volume may test against the scene's depth but must not write its own, or its surface would
  // hide volumes drawn behind it later.
  if (_depthWriteStateAttr != nullptr) _depthWriteStateAttr->_enabled = false;
  kwObject::userInstantiate(fromFile);
}

// The reference points into the model's transform, so its contents change with the next update()
// and it must not be kept longer than the light. Without a model or transform it refers to the
// shared identity matrix.
const Math::kwMatrix44f& kwDeferredLight::getVolumeMatrix() const {
  return _model != nullptr && _model->_transform != nullptr ? _model->_transform->_matrix : Render::kwIdentity44f;
}

// The group holds at most one volume: the old children go first, and null leaves it empty. The
// shading pass hands the same scene node to its lights of one kind, so changing that node affects
// them all; per-light placement belongs in the model's transform.
void kwDeferredLight::setVolume(Sg::kwNode* node) {
  if (_sceneGraphNode == nullptr) return;
  _sceneGraphNode->removeAllChildren();
  if (node != nullptr) _sceneGraphNode->appendChild(node);
}

namespace {

// Rejects infinities as well as NaNs, because either would spread through the matrix and the
// constants. The fields checked depend on the light's type; a light of none of the three types
// passes on position, intensity and colour alone.
bool finiteLight(const kwRenderLight& light) {
  auto finite4 = [](const Math::kwVec4f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
  };
  if (!std::isfinite(light._position.x) || !std::isfinite(light._position.y) || !std::isfinite(light._position.z) ||
      !std::isfinite(light._intensity) || !finite4(light._color)) {
    return false;
  }
  if (light.isOfType(Render::kwRenderPointLight::getClassMetaSafe())) {
    const auto& p = static_cast<const Render::kwRenderPointLight&>(light);
    return std::isfinite(p._attenuation.x) && std::isfinite(p._attenuation.y);
  }
  if (light.isOfType(Render::kwRenderSpotLight::getClassMetaSafe())) {
    const auto& s = static_cast<const Render::kwRenderSpotLight&>(light);
    return finite4(s._direction) && std::isfinite(s._attenuation.x) && std::isfinite(s._attenuation.y) &&
           std::isfinite(s._falloff.x) && std::isfinite(s._falloff.y);
  }
  if (light.isOfType(Render::kwRenderDirectionalLight::getClassMetaSafe())) {
    return finite4(static_cast<const Render::kwRenderDirectionalLight&>(light)._direction);
  }
  return true;
}

}  // namespace

// With no render context the camera is null, which update(camera) treats like a disabled light.
void kwDeferredLight::update() {
  kwRenderContext* context = kwRenderContext::findInstance();
  update(context != nullptr ? context->getCamera("main") : nullptr);
}

// Derives everything the volume draw needs from the light and camera: the matrix first, then the
// constants, then depth and cull state. The results land in the shared attributes and the model's
// transform, so this has to run before the traversal that draws them.
void kwDeferredLight::update(kwRenderCamera* camera) {
  if (_lightAttr == nullptr) return;
  kwDeferredLightAttr& a = *_lightAttr;
  kwRenderLight* L = _renderLight;
  const Math::kwVec4f zero(0.0f, 0.0f, 0.0f, 0.0f);
  // A spot light without a direction, or a light holding a NaN, draws as a
  // disabled light.
  bool usable = camera != nullptr && L != nullptr && (L->_flags & 1u) != 0 && finiteLight(*L);
  // The rotation below divides by the direction's length, so a zero vector has to be caught here.
  // Directional lights are not normalised and need no such test.
  if (usable && L->isOfType(Render::kwRenderSpotLight::getClassMetaSafe())) {
    const Math::kwVec4f& d = static_cast<Render::kwRenderSpotLight*>(L)->_direction;
    usable = d.dot3(d) > 0.0f;
  }
  // Zeroes the vectors and leaves the rest alone: the type flags, volume matrix, depth and cull
  // state keep the values of the last successful update, and the model stays in the context.
  if (!usable) {
    a._lightViewDirection = a._lightViewPosition = a._lightDirection = zero;
    a._lightPosition = a._lightColor = a._lightProps = zero;
    return;
  }
  Math::kwMatrix44f M = Render::kwIdentity44f;
  M.m[3][0] = L->_position.x;
  M.m[3][1] = L->_position.y;
  M.m[3][2] = L->_position.z;
  Math::kwVec4f d = zero;
  float start = 0.0f, end = 0.0f, falloffStart = 0.0f, falloffEnd = 0.0f, range2 = 0.0f;
  if (L->isOfType(Render::kwRenderPointLight::getClassMetaSafe())) {
    const auto* p = static_cast<Render::kwRenderPointLight*>(L);
    a._pointLight = true;
    start = p->_attenuation.x;
    end = p->_attenuation.y;
    // The unit sphere scaled by the attenuation end reaches exactly as far as the light. With end
    // = 10 the scale is 10 and range2 is 100.
    M.m[0][0] = M.m[1][1] = M.m[2][2] = end;
    range2 = end * end;
  } else if (L->isOfType(Render::kwRenderSpotLight::getClassMetaSafe())) {
    const auto* s = static_cast<Render::kwRenderSpotLight*>(L);
    a._spotLight = true;
    d = s->_direction;
    start = s->_attenuation.x;
    end = s->_attenuation.y;
    falloffStart = s->_falloff.x;
    falloffEnd = s->_falloff.y;
    const Math::kwVec3f to(d.x, d.y, d.z);
    const float len = std::sqrt(to.dot(to));
    Math::kwMatrix44f R = Render::kwIdentity44f;
    // Turns the cone's axis, -z in the volume's own space, onto the light's direction. The length
    // is nonzero because of the test above.
    R.makeRotation(Math::kwVec3f(0.0f, 0.0f, -1.0f), to * (1.0f / len));
    // Translation sits in row 3, so the left factor acts first: the rotation goes in front of the
    // move, and the scale further down goes in front of both. Another order would scale the
    // light's position or skew the cone.
    M.multiply(R, M);
    // The falloff end is used as a half-angle in degrees. With end = 10 and falloffEnd = 45 the
    // tangent is 1, so the unit cone becomes 10 long with a base radius of 10.
    const float w = end * std::tan(falloffEnd * 0.017453292f);
    Math::kwMatrix44f S = Render::kwIdentity44f;
    S.m[0][0] = w;
    S.m[1][1] = w;
    S.m[2][2] = end;
    M.multiply(S, M);
    // The squared distance from apex to rim of a cone with a 45 degree half-angle: for end = 10 it
    // is 100 + 100 = 200. The inside test is thus a sphere around the apex, and a camera beside
    // the cone can count as inside.
    range2 = 2.0f * end * end;
  } else if (L->isOfType(Render::kwRenderDirectionalLight::getClassMetaSafe())) {
    a._dirLight = true;
    d = static_cast<Render::kwRenderDirectionalLight*>(L)->_direction;
  }
  if (_model != nullptr && _model->_transform != nullptr) _model->_transform->_matrix = M;

  // These clamps keep the divisors below away from zero by holding the start at least one unit
  // under the end. A start of 12 with an end of 10 becomes 9; a directional light, with both at 0,
  // gets end 1 and start 0.
  const float endP = end > 1.0f ? end : 1.0f;
  const float startP = std::min(start, endP - 1.0f);
  const float falloffEndP = falloffEnd > 1.0f ? falloffEnd : 1.0f;
  const float falloffStartP = std::min(falloffStart, falloffEndP - 1.0f);
  const float cosStart = std::cos(falloffStartP * 0.017453292f);
  const float cosEnd = std::cos(falloffEndP * 0.017453292f);

  // Vectors are rows multiplied from the left, so row 3 of the view matrix is its translation. The
  // position includes that row.
  const Math::kwMatrix44f& V = camera->_viewMatrix;
  const Math::kwVec3f& pos = L->_position;
  a._lightPosition = Math::kwVec4f(pos.x, pos.y, pos.z, 0.0f);
  a._lightDirection = d;
  for (int k = 0; k < 4; ++k) {
    (&a._lightViewPosition.x)[k] = V.m[3][k] + pos.x * V.m[0][k] + pos.y * V.m[1][k] + pos.z * V.m[2][k];
  }
  // A direction must not move with the camera, so the translation row is left out and w is copied
  // unchanged.
  for (int k = 0; k < 3; ++k) {
    (&a._lightViewDirection.x)[k] = d.x * V.m[0][k] + d.y * V.m[1][k] + d.z * V.m[2][k];
  }
  a._lightViewDirection.w = d.w;
  const float i = L->_intensity;
  a._lightColor = Math::kwVec4f(L->_color.x * i, L->_color.y * i, L->_color.z * i, L->_color.w * i);
  const float span = endP - startP;
  const float cone = cosEnd - cosStart;
  // Packs two linear ramps as scale and offset, each 0 at its start and 1 at its end. Attenuation
  // 2 to 10 gives 0.125 and -0.25: distance 2 maps to 0 and distance 10 to 1. The second pair does
  // the same over the cosine of the angle; for 30 to 45 degrees it is about -6.29 and 5.45,
  // negative because the cosine falls as the angle grows.
  a._lightProps = Math::kwVec4f(1.0f / span, -startP / span, 1.0f / cone, -cosStart / cone);

  // The volume's depth and culling: from outside its front faces, from
  // inside (the boundary counts as inside) its back faces without a depth
  // test.
  const float dx = camera->_pos.x - pos.x, dy = camera->_pos.y - pos.y, dz = camera->_pos.z - pos.z;
  // Compares squared distances, which avoids a square root. From inside, the front faces lie
  // behind or around the camera, so the back faces are what still covers the lit pixels.
  const bool outside = dx * dx + dy * dy + dz * dz > range2;
  if (_depthStateAttr != nullptr) _depthStateAttr->_enabled = outside;
  if (_depthFunctionAttr != nullptr) {
    _depthFunctionAttr->_func = outside ? Gfx::KW_GFX_DEPTH_TEST_FUNCTION_LEQUAL : Gfx::KW_GFX_DEPTH_TEST_FUNCTION_ALWAYS;
  }
  if (_cullFaceAttr != nullptr) {
    _cullFaceAttr->_mode = outside ? Gfx::KW_GFX_CULL_FACE_MODE_BACK : Gfx::KW_GFX_CULL_FACE_MODE_FRONT;
    _cullFaceAttr->_enabled = true;
  }
}

// ---- Shading pass ----

namespace {

// Finds the pass's override attribute of type T for a unit, or creates it. Reusing an existing one
// means repeated activation does not pile up duplicates. The returned pointer is not counted for
// the caller: the list owns the attribute. Null means that creation failed.
template <class T>
T* overrideAttr(Render::kwSceneRenderPass* pass, int unit) {
  Attrs::kwAttrList* list = pass->_overrideRenderState;
  if (list == nullptr) {
    list = static_cast<Attrs::kwAttrList*>(Attrs::kwAttrList::getClassMetaSafe()->createInstance(pass->getMemoryPool()));
    // The pass's pointer takes over the creation reference, so there is no release here, unlike
    // for the attribute below, which the list holds.
    pass->_overrideRenderState = list;
    if (list == nullptr) return nullptr;
  }
  for (int i = 0; i < list->getCount(); ++i) {
    Attrs::kwAttr* attr = list->getAt(i);
    if (attr != nullptr && attr->isOfType(T::getClassMetaSafe()) && attr->_cachedUnitID == unit) return static_cast<T*>(attr);
  }
  auto* attr = static_cast<T*>(T::getClassMetaSafe()->createInstance(pass->getMemoryPool()));
  if (attr == nullptr) return nullptr;
  attr->_cachedUnitID = static_cast<int16_t>(unit);
  list->append(attr);
  attr->release();
  return attr;
}

// One times source plus one times destination: a light of 0.3 over a frame value of 0.2 leaves
// 0.5. Being a sum, the result does not depend on the order in which lights are drawn.
void additiveBlending(Render::kwSceneRenderPass* pass) {
  if (auto* state = overrideAttr<Attrs::kwBlendStateAttr>(pass, 0)) state->_enabled = true;
  if (auto* function = overrideAttr<Attrs::kwBlendFunctionAttr>(pass, 0)) {
    function->_src = Gfx::KW_GFX_BLENDING_FUNCTION_ONE;
    function->_dst = Gfx::KW_GFX_BLENDING_FUNCTION_ONE;
    function->_eq = Gfx::KW_GFX_BLENDING_EQUATION_ADD;
  }
}

// The counts are handled while the slot still has the old pointer; the assignment has to follow.
// Passing null empties the slot, as deactivate does.
void setCounted(Sg::kwNode*& slot, Sg::kwNode* node) {
  kwObjectReplaceRef(slot, node);
  slot = node;
}

}  // namespace

// Affects lights added afterwards; those already added keep the volume they were given.
// Deactivation drops both scenes, so they must be handed over again before the pass is reused this
// way.
void kwDeferredShadingRenderPass::setVolumeScenes(Sg::kwNode* point, Sg::kwNode* spot) {
  setCounted(_pointLightSceneGraph, point);
  setCounted(_spotLightSceneGraph, spot);
}

namespace {

// The scene graph of the first scene info of a loaded volume file (the
// ".kwb" form of the name when the name itself is not loaded); nothing is
// loaded here.
Sg::kwNode* findVolume(const Core::kwStringRef& fileName) {
  Core::kwObjectStreamManager* manager = Core::kwObjectStreamManager::getInstance();
  if (manager == nullptr || fileName.isEmpty()) return nullptr;
  const std::string name = fileName.c_str();
  Core::kwObjectDirectory* directory = manager->findByPath(name.c_str());
  if (directory == nullptr) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/:");
    // The dot has to come after the last separator, so that one in a folder name is not taken for
    // an extension. "models-shared:/sphere.kwz" becomes "models-shared:/sphere.kwb".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      directory = manager->findByPath((name.substr(0, dot) + ".kwb").c_str());
    }
  }
  if (directory == nullptr) return nullptr;
  kwObject* info = directory->getObjectByType(Sg::kwSceneInfo::getClassMetaSafe(), 0);
  Sg::kwNode* scene = info != nullptr ? static_cast<Sg::kwSceneInfo*>(info)->_sceneGraph : nullptr;
  directory->release();  // the manager keeps the directory and so the scene
  // The pointer is returned without a reference of its own; activate takes one through setCounted.
  return scene;
}

}  // namespace

void kwDeferredShadingRenderPass::activate() {
  // Volumes handed over by setVolumeScenes stay when their files are not
  // loaded.
  if (Sg::kwNode* point = findVolume(_pointLightFileName)) setCounted(_pointLightSceneGraph, point);
  if (Sg::kwNode* spot = findVolume(_spotLightFileName)) setCounted(_spotLightSceneGraph, spot);
  additiveBlending(this);
  kwSceneRenderPass::activate();
}

// Directional lights are left to the ambient pass. There is no check for duplicates: adding a
// light twice makes two entries, and removeLight takes away one per call.
void kwDeferredShadingRenderPass::addLight(kwRenderLight* light) {
  if (light == nullptr || light->isOfType(Render::kwRenderDirectionalLight::getClassMetaSafe())) return;
  if (_deferredLights == nullptr) return;
  kwDeferredLight* deferred = kwDeferredLight::create(getMemoryPool());
  if (deferred == nullptr) return;
  kwObjectReplaceRef(deferred->_renderLight, light);
  deferred->_renderLight = light;
  _deferredLights->append(deferred);
  deferred->release();  // the list holds it
  // The model is drawn through the render context rather than by this pass directly, so it must be
  // taken out again in removeLight.
  if (kwRenderContext* context = kwRenderContext::findInstance(); context != nullptr && deferred->_model != nullptr) {
    context->addModel(deferred->_model);
  }
  // A light enters its kind's list only if that kind's volume is present. Otherwise it has a
  // deferred light with an empty volume group and is found through _deferredLights alone.
  if (_pointLightSceneGraph != nullptr && light->isOfType(Render::kwRenderPointLight::getClassMetaSafe())) {
    if (_pointLights != nullptr) _pointLights->append(light);
    deferred->setVolume(_pointLightSceneGraph);
  } else if (_spotLightSceneGraph != nullptr && light->isOfType(Render::kwRenderSpotLight::getClassMetaSafe())) {
    if (_spotLights != nullptr) _spotLights->append(light);
    deferred->setVolume(_spotLightSceneGraph);
  }
}

void kwDeferredShadingRenderPass::removeLight(kwRenderLight* light) {
  if (light == nullptr || _deferredLights == nullptr) return;
  for (int i = 0; i < _deferredLights->getCount(); ++i) {
    kwDeferredLight* deferred = _deferredLights->getAt(i);
    if (deferred == nullptr || deferred->_renderLight != light) continue;
    if (kwRenderContext* context = kwRenderContext::findInstance(); context != nullptr && deferred->_model != nullptr) {
      // This comes before the entry is removed, since the list may hold the last reference to the
      // deferred light and its model.
      context->removeModel(deferred->_model);
    }
    _deferredLights->remove(i);
    Render::kwRenderLightList* kinds = light->isOfType(Render::kwRenderPointLight::getClassMetaSafe()) ? _pointLights
                                       : light->isOfType(Render::kwRenderSpotLight::getClassMetaSafe()) ? _spotLights
                                                                                                          : nullptr;
    if (kinds != nullptr) {
      // The light may be absent here if it was added while its kind had no volume.
      const int at = kinds->find(light);
      if (at >= 0) kinds->remove(at);
    }
    return;
  }
}

void kwDeferredShadingRenderPass::deactivate() {
  // Each removal shortens the lists; a light whose entry stays is dropped
  // from its list so the loops end.
  auto drain = [&](Render::kwRenderLightList* list) {
    while (list != nullptr && list->getCount() > 0) {
      const int before = list->getCount();
      removeLight(list->getAt(0));
      if (list->getCount() == before) list->remove(0);
    }
  };
  drain(_pointLights);
  drain(_spotLights);
  // Picks up what the kind lists did not contain, such as lights added without a volume. A null
  // entry makes removeLight return at once, and the count check then drops it.
  while (_deferredLights != nullptr && _deferredLights->getCount() > 0) {
    const int before = _deferredLights->getCount();
    kwDeferredLight* first = _deferredLights->getAt(0);
    removeLight(first != nullptr ? first->_renderLight : nullptr);
    if (_deferredLights->getCount() == before) _deferredLights->remove(0);
  }
  setVolumeScenes(nullptr, nullptr);
}

void kwDeferredShadingRenderPass::beginTraverse(kwRenderContext* context) {
  kwRenderCamera* camera = context != nullptr ? context->getCamera("main") : nullptr;
  if (_deferredLights != nullptr) {
    for (int i = 0; i < _deferredLights->getCount(); ++i) {
      if (kwDeferredLight* light = _deferredLights->getAt(i)) light->update(camera);
    }
  }
  // The base traversal comes last so that it sees this frame's matrices and constants; camera or
  // light movement since the previous frame has been taken in by then.
  kwSceneRenderPass::beginTraverse(context);
}

// ---- Ambient pass ----

void kwDeferredAmbientRenderPass::activate() {
  additiveBlending(this);
  if (_inverseViewShaderConstant != nullptr) _inverseViewShaderConstant->setName("kw_scene_matrix_view_inverse");
  if (_reconstructionConstant != nullptr) _reconstructionConstant->setName("kw_reconstruction_constants");
  addShaderParameter(_inverseViewShaderConstant);
  addShaderParameter(_reconstructionConstant);
  Attrs::kwAttrList* list = getDefaultRenderStateList();
  // The list shares the light's attribute object, so later updates reach it without appending
  // again, and the find keeps a second activation from adding it twice. The light's volume model
  // is not used by this pass.
  if (_deferredLight != nullptr && _deferredLight->_lightAttr != nullptr && list != nullptr &&
      list->find(_deferredLight->_lightAttr) < 0) {
    list->append(_deferredLight->_lightAttr);
  }
  kwFullScreenRenderPass::activate();
}

// There is room for one directional light: a later one replaces the earlier, whose reference is
// given up.
void kwDeferredAmbientRenderPass::addLight(kwRenderLight* light) {
  if (_deferredLight == nullptr || light == nullptr ||
      !light->isOfType(Render::kwRenderDirectionalLight::getClassMetaSafe())) {
    return;
  }
  kwObjectReplaceRef(_deferredLight->_renderLight, light);
  _deferredLight->_renderLight = light;
}

// A light that has already been replaced is ignored. After removal the next update finds no light
// and writes zero vectors.
void kwDeferredAmbientRenderPass::removeLight(kwRenderLight* light) {
  if (_deferredLight != nullptr && light != nullptr && _deferredLight->_renderLight == light) {
    kwObjectReleaseAndClear(_deferredLight->_renderLight);
  }
}

void kwDeferredAmbientRenderPass::beginTraverse(kwRenderContext* context) {
  // Two cameras can be involved: the one named by _sceneCameraName supplies the reconstruction
  // constant and inverse view matrix, while the light's view-space vectors come from "main". If
  // the named camera is missing, those two constants keep their previous values.
  kwRenderCamera* camera = context != nullptr ? context->getCamera(_sceneCameraName.c_str()) : nullptr;
  if (_deferredLight != nullptr) _deferredLight->update(context != nullptr ? context->getCamera("main") : nullptr);
  if (camera != nullptr) {
    if (_reconstructionConstant != nullptr) {
      _reconstructionConstant->_data = calculateViewspaceReconstructionConstant(camera, 1.0f);
    }
    if (_inverseViewShaderConstant != nullptr) _inverseViewShaderConstant->_data.invert(camera->_viewMatrix);
  }
  kwFullScreenRenderPass::beginTraverse(context);
}
