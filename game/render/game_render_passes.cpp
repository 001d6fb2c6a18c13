/*
 * Refreshes the shader parameters of four render passes from scene objects that are reached
 * through handles. Activation puts the pass's attributes into its default render state list; after
 * that, beginTraverse resolves the handles anew, writes the attributes and then calls the base
 * beginTraverse, so the base traversal starts with this frame's values. A handle that does not
 * resolve leads to a neutral value, a skipped step or, for the projected shadow, a skipped draw.
 * The shared helpers pick the nearest point lights and check that a material's images are loaded
 * before an effect that samples them is turned on.
 */
#include "game/render/game_render_passes.h"

#include <cmath>

#include "components/model/model_component.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "game/render/render_tolerances.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/model/model.h"
#include "render/scene/scene_nodes.h"

namespace {

// Null both when the handle has no object and when the object is of another type, so the
// static_cast is reached only after the type check. The passes call it at each traversal instead
// of keeping the pointer, since the object behind a handle may be gone or replaced by the next
// frame.
template <class T>
T* resolved(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  return object != nullptr && object->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(object) : nullptr;
}

// Appends the attribute to the list once and marks it a read-only copy;
// its constants are looked up on the visual context.
void wire(Attrs::kwAttrList* list, Attrs::kwAttr* attr) {
  if (attr == nullptr) return;
  attr->_readOnlyCopy = true;
  // The find keeps a second activation from listing the same attribute twice.
  if (list != nullptr && list->find(attr) < 0) list->append(attr);
  Render::kwSynchronizePassAttr(attr);
}

// Marks an empty entry. A filled point-light position has w = 1, an empty one has w = 0, and its
// zero colour adds no light.
const Math::kwVec4f kZero{0.0f, 0.0f, 0.0f, 0.0f};

// The nearest four of `count` items by squared distance of position(i) to
// the centre, nearest first; ties keep their order. Skipped items (null
// position) take no place.
template <class PositionOf>
int nearestFour(int count, PositionOf positionOf, const Math::kwVec3f& centre, int out[4]) {
  float distance[4];
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const Math::kwVec3f* p = positionOf(i);
    if (p == nullptr) continue;
    const float dx = p->x - centre.x, dy = p->y - centre.y, dz = p->z - centre.z;
    const float d = dx * dx + dy * dy + dz * dz;
    // The negated test also turns away a NaN distance once four are kept. Equal distances fail it
    // too, so the earlier item stays.
    if (kept == 4 && !(d < distance[3])) continue;  // not nearer than four kept ones
    // Insertion from the back; with four kept, the start at slot 3 overwrites the farthest.
    // Squared distances 9, 4, 4, 1 give the indices 3, 1, 2, 0. A fifth of 2 then drops index 0
    // and moves both 4s back one slot, which gives 3, 4, 1, 2. The strict comparison is what keeps
    // ties in order.
    int at = kept < 4 ? kept : 3;
    while (at > 0 && distance[at - 1] > d) {
      distance[at] = distance[at - 1];
      out[at] = out[at - 1];
      --at;
    }
    distance[at] = d;
    out[at] = i;
    if (kept < 4) ++kept;
  }
  return kept;
}

// Fills the point-light attribute from the nearest four of the list to the
// centre; the remaining entries are zero.
void fillNearest(PointLightParametersAttr* attr, const Render::kwRenderPointLightList* lights,
                 const Math::kwVec3f& centre) {
  int kept[4];
  // A null light is skipped here and takes no slot, so the kept indices can be dereferenced below
  // without another check.
  const int count = nearestFour(
      lights->getCount(),
      [lights](int i) -> const Math::kwVec3f* {
        const Render::kwRenderPointLight* light = lights->getAt(i);
        return light != nullptr ? &light->_position : nullptr;
      },
      centre, kept);
  for (int i = 0; i < 4; ++i) {
    if (i < count) {
      gameSetPointLightEntry(attr, i, lights->getAt(kept[i]));
    } else {
      attr->_positions[i] = kZero;
      attr->_parameters[i] = kZero;
      attr->_colors[i] = kZero;
    }
  }
}

// Whether every image the pass's material binds by handle is there: a
// device that is not high-end loads and binds none of the look's images,
// and a unit bound to nothing reads whatever it last held.
bool materialImagesPresent(const Core::kwHandle& materialHandle) {
  auto* material = resolved<Sg::kwFxMaterial>(materialHandle);
  // With no material or no state list there is no image to miss, so the answer is true.
  if (material == nullptr || material->_renderState == nullptr) return true;
  const Attrs::kwAttrList* list = material->_renderState;
  for (int i = 0; i < list->getCount(); ++i) {
    Attrs::kwAttr* attr = list->getAt(i);
    if (attr == nullptr || !attr->isOfType(Attrs::kwTextureBindAttr2::getClassMetaSafe())) continue;
    const Attrs::kwTextureAttr2* texture = static_cast<Attrs::kwTextureBindAttr2*>(attr)->_texture;
    // Passes over binds that cannot be missing an image by handle: no texture, an image set
    // directly, or no image named at all. What remains names an image, and one that does not
    // resolve settles the answer.
    if (texture == nullptr || texture->_image != nullptr || texture->_imageHandle.isNull()) continue;
    if (texture->_imageHandle.getObject() == nullptr) return false;
  }
  return true;
}

Math::kwVec3f worldPositionOf(Entity* entity) { return entity->getPosition(TES_WORLD); }

}  // namespace

// Entries of out beyond the returned count are not written, so a caller must read no further than
// that count.
int gameNearestFour(const Math::kwVec3f* positions, int count, const Math::kwVec3f& centre, int out[4]) {
  return nearestFour(count, [positions](int i) { return &positions[i]; }, centre, out);
}

void gameSetPointLightEntry(PointLightParametersAttr* attr, int i, const Render::kwRenderPointLight* light) {
  attr->_positions[i] = Math::kwVec4f(light->_position.x, light->_position.y, light->_position.z, 1.0f);
  // The far end u is at least 1 and the near end m at most u - 1, so m - u is never zero, even for
  // a light whose two distances are equal or swapped.
  const float u = light->_attenuation.y > 1.0f ? light->_attenuation.y : 1.0f;
  const float m = u - 1.0f < light->_attenuation.x ? u - 1.0f : light->_attenuation.x;
  const float v = 1.0f / (m - u + kSmallestNormal);
  // The two values form the line v * distance - u * v, which is 1 at distance m and 0 at u. For
  // attenuation 200 and 1000, v is -0.00125 and the second value 1.25, so a distance of 600 gives
  // 0.5. Outside m to u the line leaves the range 0 to 1, so it relies on a clamp where it is
  // used.
  attr->_parameters[i] = Math::kwVec4f(v, -u * v, 0.0f, 0.0f);
  const float s = light->_intensity;
  attr->_colors[i] = Math::kwVec4f(s * light->_color.x, s * light->_color.y, s * light->_color.z, s * light->_color.w);
}

// ---- Composite ----

void CompositeSceneRenderPass::activate() {
  Render::kwFullScreenRenderPass::activate();
  Attrs::kwAttrList* list = getDefaultRenderStateList();
  wire(list, _settingsAttr);
  if (_overlayTextureAttr != nullptr) {
    // The texture and its bind attribute must carry the same unit, so both take it from
    // _overlayUnitID. The field's default of -1 means no unit.
    _overlayTextureAttr->_cachedUnitID = static_cast<int16_t>(_overlayUnitID);
    _overlayTextureAttr->_source = Gfx::KW_GFX_TEXTURE_SOURCE_IMAGE;
    _overlayTextureAttr->_magFilter = Gfx::KW_GFX_TEXTURE_FILTER_LINEAR;
    _overlayTextureAttr->_minFilter = Gfx::KW_GFX_TEXTURE_FILTER_LINEAR;
  }
  // Without a texture unit there is nothing to bind the overlay to.
  if (_overlayTextureBindAttr != nullptr && _overlayUnitID >= 0) {
    _overlayTextureBindAttr->_cachedUnitID = static_cast<int16_t>(_overlayUnitID);
    // The reference is exchanged while the field still holds the old texture. Storing the new
    // pointer first would lose the old one.
    Core::kwObjectReplaceRef(_overlayTextureBindAttr->_texture, _overlayTextureAttr);
    _overlayTextureBindAttr->_texture = _overlayTextureAttr;
    _overlayTextureBindAttr->_readOnlyCopy = true;
    if (list != nullptr && list->find(_overlayTextureBindAttr) < 0) list->append(_overlayTextureBindAttr);
  }
}

void CompositeSceneRenderPass::beginTraverse(Render::kwRenderContext* context) {
  // The settings are resolved at each traversal, so a newly published object takes effect at the
  // next frame without another activation.
  if (auto* settings = resolved<RendererSettingsData>(_settingsData)) {
    if (_settingsAttr != nullptr) {
      _settingsAttr->_bloomScale = settings->_bloomScale;
      // Without its image the vignette darkens nothing.
      _settingsAttr->_vignetteScale = materialImagesPresent(_material) ? settings->_vignetteScale : 0.0f;
      _settingsAttr->_overlayTransform = settings->_overlayTransform;
      _settingsAttr->_overlayTransparency = settings->_overlayTransparency;
    }
    if (_overlayTextureAttr != nullptr) {
      _overlayTextureAttr->_imageHandle = settings->_overlayImage;
      _overlayTextureAttr->_wrapS = settings->_overlayTextureWrapU;
      _overlayTextureAttr->_wrapT = settings->_overlayTextureWrapV;
    }
  } else if (_settingsAttr != nullptr) {
    // No level publishes its look: the graded scene shows as it is.
    _settingsAttr->_vignetteScale = 0.0f;
    _settingsAttr->_overlayTransparency = 0.0f;
  }
  Render::kwFullScreenRenderPass::beginTraverse(context);
}

// ---- LUT blend ----

void LUTBlendRenderPass::userInstantiate(bool fromFile) {
  Render::kwFullScreenRenderPass::userInstantiate(fromFile);
  // Adds the attribute as early as possible. The state list may still be null here, in which case
  // activate() adds it later; the find in both places keeps it single.
  if (_settingsAttr == nullptr) return;
  _settingsAttr->_readOnlyCopy = true;
  Attrs::kwAttrList* list = getDefaultRenderStateList();
  if (list != nullptr && list->find(_settingsAttr) < 0) list->append(_settingsAttr);
}

void LUTBlendRenderPass::activate() {
  Render::kwFullScreenRenderPass::activate();
  wire(getDefaultRenderStateList(), _settingsAttr);
}

void LUTBlendRenderPass::beginTraverse(Render::kwRenderContext* context) {
  if (auto* settings = resolved<RendererSettingsData>(_settingsData)) {
    if (_settingsAttr != nullptr) {
      // One missing image switches off the whole blend, because the shader would otherwise sample
      // a table unit that holds something else.
      _settingsAttr->_lutBlendFactor = materialImagesPresent(_material) ? settings->_lutBlendFactor : kLutBlendNoTables;
    }
  } else if (_settingsAttr != nullptr) {
    // No level publishes its tables: the scene passes through ungraded.
    _settingsAttr->_lutBlendFactor = kLutBlendNoTables;
  }
  // A handle of -1 means that the constant has not been looked up, so the look-up is tried again
  // at each traversal until it succeeds. Without it the blend factor would not reach the shader.
  if (_settingsAttr != nullptr && _settingsAttr->_lut_blend_factorHandle == -1) {
    Render::kwSynchronizePassAttr(_settingsAttr);
  }
  Render::kwFullScreenRenderPass::beginTraverse(context);
}

// ---- Projective shadow ----

void ProjectiveShadowRenderPass::activate() {
  Render::kwSceneRenderPass::activate();
  wire(getDefaultRenderStateList(), _projectiveShadowParamatersAttr);
  _shadowTransform = getExtraNode<Sg::kwTransform>();
}

void ProjectiveShadowRenderPass::beginTraverse(Render::kwRenderContext* context) {
  auto* settings = resolved<RendererSettingsData>(_settingsData);
  auto* light = resolved<Render::kwRenderDirectionalLight>(_shadowLight);
  // Grey stands in when no settings are published. With settings, the published shadow colour is
  // used if the light resolves and has the tested flag bit set, and white otherwise.
  Math::kwVec4f color(0.5f, 0.5f, 0.5f, 1.0f);
  if (settings != nullptr) {
    color = light != nullptr && (light->_flags & 2u) != 0 ? settings->_shadowColor : Math::kwVec4f(1, 1, 1, 1);
  }
  if (_projectiveShadowParamatersAttr != nullptr) _projectiveShadowParamatersAttr->_shadowColor = color;
  Math::kwVec3f n(0.0f, 0.0f, 1.0f);
  float d = 0.0f;
  if (settings != nullptr && settings->_shadowPlane != nullptr) {
    const Math::kwVec3f& a = settings->_shadowPlane->_norm;
    // The tiny addend keeps the length above zero. A zero normal thus stays (0, 0, 0) instead of
    // becoming NaN, and the nl test below then skips the frame.
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + kSmallestNormal);
    n = Math::kwVec3f(a.x / length, a.y / length, a.z / length);
    d = settings->_shadowPlane->_offset;
  }
  const Math::kwVec3f L = light != nullptr ? Math::kwVec3f(light->_direction.x, light->_direction.y, light->_direction.z)
                                           : Math::kwVec3f(0.0f, 0.0f, 0.0f);
  const float nl = n.x * L.x + n.y * L.y + n.z * L.z;
  // No light, or one along the plane: the projection has no finite form.
  _drawThisFrame = light != nullptr && std::fabs(nl) > kNearZero && std::isfinite(nl) && std::isfinite(d);
  // The base traversal is not started for a skipped frame, and endTraverse() relies on the flag to
  // leave out the matching end.
  if (!_drawThisFrame) return;
  // Slides a point p along the light onto the plane n.p = d: p' = p + k * (n.p - d) * L. With n =
  // (0, 0, 1), d = 0 and L = (0.6, 0, -0.8), k is 1.25 and the point (0, 0, 8) lands on (6, 0, 0).
  // Reversing L also reverses k, so the light's sign does not matter.
  const float k = -1.0f / nl;
  const float nv[3] = {n.x, n.y, n.z};
  const float lv[3] = {L.x, L.y, L.z};
  Math::kwMatrix44f M;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) M.m[i][j] = (i == j ? 1.0f : 0.0f) + k * nv[i] * lv[j];
    M.m[i][3] = 0.0f;
  }
  // The bottom row holds the translation, as points are row vectors here. It carries the plane
  // offset and is zero for a plane through the origin.
  M.m[3][0] = -k * d * L.x;
  M.m[3][1] = -k * d * L.y;
  M.m[3][2] = -k * d * L.z;
  M.m[3][3] = 1.0f;
  if (_shadowTransform != nullptr) _shadowTransform->setMatrix(M);
  Render::kwSceneRenderPass::beginTraverse(context);
}

void ProjectiveShadowRenderPass::endTraverse(Render::kwRenderContext* context) {
  // The base end must be paired with a base begin, which did not run for a skipped frame.
  if (!_drawThisFrame) return;
  Render::kwSceneRenderPass::endTraverse(context);
}

// ---- Scene ----

void Wyl3SceneRenderPass::activate() {
  Render::kwForwardLitRenderPass::activate();
  Attrs::kwAttrList* list = getDefaultRenderStateList();
  wire(list, _directionalLightParamatersAttr);
  wire(list, _pointLightParametersAttr);
  wire(list, _ambientLightParametersAttr);
  wire(list, _skyboxParallaxParametersAttr);
}

void Wyl3SceneRenderPass::beginTraverse(Render::kwRenderContext* context) {
  // Directional lights: sun, secondary, tertiary.
  if (DirectionalLightParametersAttr* attr = _directionalLightParamatersAttr) {
    const Core::kwHandle* handles[3] = {&_sunLightHandle, &_secondaryLightHandle, &_tertiaryLightHandle};
    for (int i = 0; i < 3; ++i) {
      auto* light = resolved<Render::kwRenderDirectionalLight>(*handles[i]);
      // The slot is cleared rather than left alone, so a light that is gone does not keep shining
      // with its last values. The order of the slots stays fixed.
      if (light == nullptr) {
        attr->_directions[i] = kZero;
        attr->_colors[i] = kZero;
        continue;
      }
      const Math::kwVec4f& v = light->_direction;
      // The attribute takes the reverse of the light's own direction.
      attr->_directions[i] = Math::kwVec4f(-v.x, -v.y, -v.z, -v.w);
      const float s = light->_intensity;
      attr->_colors[i] =
          Math::kwVec4f(s * light->_color.x, s * light->_color.y, s * light->_color.z, s * light->_color.w);
    }
  }
  auto* entities = resolved<EntityHandleList>(_dynamicEntities);
  // Dynamic point lights around the centre of the moving entities.
  if (auto* dynamicLights = resolved<Render::kwRenderPointLightList>(_dynamicPointLights)) {
    Math::kwVec3f centre(0.0f, 0.0f, 0.0f);
    int n = 0;
    for (int i = 0; entities != nullptr && i < entities->getCount(); ++i) {
      auto* entity = resolved<Entity>((*entities)[i]);
      if (entity == nullptr) continue;
      const Math::kwVec3f p = worldPositionOf(entity);
      centre = Math::kwVec3f(centre.x + p.x, centre.y + p.y, centre.z + p.z);
      ++n;
    }
    // The average counts resolved entities only: two at x = 0 and x = 100 give 50. With none, the
    // centre stays at the origin and the division by zero is avoided.
    if (n > 0) centre = Math::kwVec3f(centre.x / n, centre.y / n, centre.z / n);
    if (_pointLightParametersAttr != nullptr) fillNearest(_pointLightParametersAttr, dynamicLights, centre);
  }
  // Each moving model's own nearest four.
  if (auto* pointLights = resolved<Render::kwRenderPointLightList>(_pointLights)) {
    for (int i = 0; entities != nullptr && i < entities->getCount(); ++i) {
      auto* entity = resolved<Entity>((*entities)[i]);
      if (entity == nullptr) continue;
      auto* model = static_cast<ModelComponent*>(entity->getComponent(ModelComponent::getClassMetaSafe()));
      if (model == nullptr || model->_model == nullptr || model->_model->_transform == nullptr) continue;
      Attrs::kwAttrList* list = model->_model->_transform->_attributes;
      if (list == nullptr) continue;
      PointLightParametersAttr* attr = nullptr;
      // Looks for a point-light attribute of unit 0 already on the model's transform. One made in
      // an earlier frame is found here and refilled, so the list does not grow from frame to
      // frame.
      for (int a = 0; a < list->getCount(); ++a) {
        Attrs::kwAttr* candidate = (*list)[a];
        if (candidate != nullptr && candidate->isOfType(PointLightParametersAttr::getClassMetaSafe()) &&
            candidate->_cachedUnitID == 0) {
          attr = static_cast<PointLightParametersAttr*>(candidate);
          break;
        }
      }
      if (attr == nullptr) {
        attr = static_cast<PointLightParametersAttr*>(
            PointLightParametersAttr::getClassMetaSafe()->createInstance(model->_model->getMemoryPool()));
        if (attr == nullptr) continue;
        attr->_cachedUnitID = 0;
        list->append(attr);
        // Drops the creation reference; the list's own reference keeps the attribute alive from
        // here on.
        Core::kwObjectRelease(attr);
      }
      fillNearest(attr, pointLights, worldPositionOf(entity));
    }
  }
  auto* settings = resolved<RendererSettingsData>(_settingsData);
  if (settings != nullptr && _ambientLightParametersAttr != nullptr) {
    _ambientLightParametersAttr->_color = settings->_ambientLightColor;
  }
  Render::kwRenderCamera* camera = context != nullptr ? context->getCamera(_cameraName.c_str()) : nullptr;
  if (camera != nullptr && _skyboxParallaxParametersAttr != nullptr) {
    // Scales the translation row of the view matrix, so the sky shifts by a fraction of the
    // camera's movement. At 0.1 a translation of 1000 counts as 100; at 0 the sky would stay fixed
    // around the camera.
    const float p = settings != nullptr ? settings->_skyboxParallax : 0.1f;
    Math::kwMatrix44f V = camera->_viewMatrix;
    V.m[3][0] *= p;
    V.m[3][1] *= p;
    V.m[3][2] *= p;
    Math::kwMatrix44f P = camera->_projectionMatrix;
    // Copies the w column into the z column and lowers its last term by 1, so clip z comes out as
    // w - 1. The depth is then 1 - 1/w, for example 0.999 at w = 1000, which keeps the sky just
    // inside a far limit of 1 whatever its distance.
    for (int r = 0; r < 3; ++r) P.m[r][2] = P.m[r][3];
    P.m[3][2] = P.m[3][3] - 1.0f;
    _skyboxParallaxParametersAttr->_viewProjMatrix.multiply(V, P);
  }
  Render::kwForwardLitRenderPass::beginTraverse(context);
}

// The registered fields are those in the header's KW_FIELDS lists. A member left out there, such
// as _drawThisFrame, is plain runtime state.
KW_REGISTER_CLASS(Wyl3SceneRenderPass, KW_FIELDS_Wyl3SceneRenderPass)
KW_REGISTER_CLASS(ProjectiveShadowRenderPass, KW_FIELDS_ProjectiveShadowRenderPass)
KW_REGISTER_CLASS(LUTBlendRenderPass, KW_FIELDS_LUTBlendRenderPass)
KW_REGISTER_CLASS(CompositeSceneRenderPass, KW_FIELDS_CompositeSceneRenderPass)
