/*
 * Works out how an overlay image is placed and how strongly it shows, from its own settings, the
 * camera and the wind. prepare() looks up the image and builds the fixed texture transform;
 * update() starts from that transform and adds camera parallax and wind scroll, then combines the
 * fades into the transparency. Both depend on _imageSize, whose z and w turn texels into texture
 * coordinates, so the image has to be refreshed before the transform is built. The wind scroll is
 * the one part that update() carries from call to call.
 */
#include "game/render/overlay_effect.h"

#include <cmath>

#include "core/io/file_path.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "game/render/render_tolerances.h"
#include "game/render/wind_manager_component.h"
#include "render/camera/render_camera.h"

namespace {

// Radians per degree, pi / 180.
constexpr float kDegrees = 0.017453292f;

// (value - range.x) / (range.y - range.x) clamped to [0, 1]; equal ends
// make a step at that end.
float fadeOf(float value, const Math::kwVec2f& range) {
  const float span = range.y - range.x;
  // Also covers a span that is infinite or NaN, where the division would give no usable ratio.
  if (span == 0.0f || !std::isfinite(span)) return value >= range.y ? 1.0f : 0.0f;
  // A range may run backwards: with (1800, 480) a value of 1140 gives -660 / -1320 = 0.5, and the
  // fade grows as the value falls. The negated test below turns a NaN into 0.
  const float k = (value - range.x) / span;
  if (!(k > 0.0f)) return 0.0f;
  return k > 1.0f ? 1.0f : k;
}

float scaleOf(float component) { return component == 0.0f ? 1.0f : component; }

}  // namespace

// The cast is unchecked, so the caller must pass an OverlayEffect.
void overlayEffectPrepare(Core::kwObject* effect) { static_cast<OverlayEffect*>(effect)->prepare(); }
void overlayEffectTransform(Core::kwObject* effect) { static_cast<OverlayEffect*>(effect)->updateTextureTransform(); }

void OverlayEffect::prepare() {
  // Comes first because the transform is built with the image size set here.
  refreshImage();
  updateTextureTransform();
}

void OverlayEffect::refreshImage() {
  // Cleared up front, so each early return below leaves the overlay without an image. _imageSize
  // keeps its previous value in that case.
  _imageHandle = Core::kwHandle();
  if (_textureName.isEmpty()) return;
  Core::kwFilePath* path = Core::kwFilePath::instantiate(nullptr);
  if (path == nullptr) return;
  Core::kwHandle handle;
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  // The image is looked up by the file part of the path alone, so directories in _textureName do
  // not tell two images apart.
  if (path->set(_textureName.c_str()) == 0 && handles != nullptr && path->getFile()[0] != '\0') {
    handles->getHandleForName(handle, Core::kwHandleName(Core::kwName(path->getFile()), Core::kwName("image")));
  }
  Core::kwObjectRelease(path);
  Core::kwObject* object = handle.getObject();
  if (object == nullptr || !object->isOfType(Gfx::kwImage2::getClassMetaSafe())) return;
  auto* image = static_cast<Gfx::kwImage2*>(object);
  if (image->_width == 0 || image->_height == 0) return;  // no texels to measure by
  const float w = static_cast<float>(image->_width);
  const float h = static_cast<float>(image->_height);
  // A 512 by 256 image gives (512, 256, 1/512, 1/256).
  _imageSize = Math::kwVec4f(w, h, 1.0f / w, 1.0f / h);
  _imageHandle = handle;
}

void OverlayEffect::updateTextureTransform() {
  Math::kwMatrix44f scale;
  // The matrix acts on texture coordinates, so the scale is inverted: a scale of 2 halves the
  // coordinates and shows the image twice as large.
  scale.makeScale(Math::kwVec3f(1.0f / scaleOf(_textureScale.x), 1.0f / scaleOf(_textureScale.y), 1.0f));
  Math::kwMatrix44f rotation;
  rotation.makeRotation(_textureRotationAngle * kDegrees, Math::kwVec3f(0.0f, 0.0f, 1.0f));
  Math::kwMatrix44f translation;
  // The offset is in texels: 64 on a 512-wide image becomes -0.125. The y sign is opposite to x,
  // as in the parallax and wind steps of update().
  translation.makeTranslation(
      Math::kwVec3f(-_textureOffset.x * _imageSize.z, _textureOffset.y * _imageSize.w, 0.0f));
  Math::kwMatrix44f sr;
  sr.multiply(scale, rotation);
  _textureTransform.multiply(sr, translation);
}

void OverlayEffect::update(float seconds, Render::kwRenderCamera* camera) {
  float wx = 0.0f, wy = 0.0f;
  if (Core::kwObject* object = _windManager.getObject()) {
    if (object->isOfType(WindManagerComponent::getClassMetaSafe())) {
      wx = static_cast<WindManagerComponent*>(object)->_wind.x;
      wy = static_cast<WindManagerComponent*>(object)->_wind.y;
    }
  }
  // Restarts from the prepared transform, so this frame's parallax replaces the last one instead
  // of adding to it.
  _transform = _textureTransform;
  _transparency = 1.0f;
  if (camera != nullptr) {
    const Math::kwVec3f pos = camera->_pos;
    const Math::kwVec3f v(camera->_lookAtPos.x - pos.x, camera->_lookAtPos.y - pos.y, camera->_lookAtPos.z - pos.z);
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + kSmallestNormal);
    const Math::kwVec3f d(v.x / length, v.y / length, v.z / length);
    // Falls back to the point straight below or above the camera when the view runs level, or when
    // the look-at point equals the position and d is zero.
    Math::kwVec3f ground(pos.x, pos.y, 0.0f);
    if (std::fabs(d.z) > kNearZero) {
      // Follows the view line to height 0: from z = 1000 with d.z = -0.8, t is 1250.
      const float t = -pos.z / d.z;
      ground = Math::kwVec3f(pos.x + d.x * t, pos.y + d.y * t, pos.z + d.z * t);
    }
    const Math::kwMatrix44f& view = camera->_viewMatrix;
    // Uses the rotation part of the view matrix alone. With the translation included, a point on
    // the view line would come out at x = y = 0 and there would be no parallax.
    const float gx = ground.x * view.m[0][0] + ground.y * view.m[1][0] + ground.z * view.m[2][0];
    const float gy = ground.x * view.m[0][1] + ground.y * view.m[1][1] + ground.z * view.m[2][1];
    _transform.preTranslation(
        Math::kwVec3f(gx * _parallax * _imageSize.z, -gy * _parallax * _imageSize.w, 0.0f));
    if (_enableDistanceFadeIn) _transparency *= fadeOf(pos.z, _distanceFadeInRange);
  }
  if (_enableWindSpeedFadeIn) {
    _transparency *= fadeOf(std::sqrt(wx * wx + wy * wy + kSmallestNormal), _windSpeedFadeInRange);
  }
  // Maps the combined fade onto the range: with (0.1, 0.5) a fade of 0.5 gives 0.3. With no fade
  // active the result is the range's y.
  _transparency = _transparencyRange.x + _transparency * (_transparencyRange.y - _transparencyRange.x);
  // Wind counts as texels per second: 128 over half a second on a 512-wide image moves x by
  // -0.125.
  _accumulatedTranslation.x -= seconds * wx * _imageSize.z;
  _accumulatedTranslation.y += seconds * wy * _imageSize.w;
  _transform.preTranslation(Math::kwVec3f(_accumulatedTranslation.x, _accumulatedTranslation.y, 0.0f));
}

void OverlayEffect::onFileLoaded() {
  Core::kwNamedObject::onFileLoaded();
  // The stored zero is left as it is; scaleOf() replaces it when the transform is built.
  if (_textureScale.x == 0.0f || _textureScale.y == 0.0f) {
    Core::kwReportWarning("OverlayEffect %s: a texture scale of 0 counts as 1.", getName().c_str());
  }
  const float checks[] = {_textureOffset.x,      _textureOffset.y,      _textureScale.x,        _textureScale.y,
                          _textureRotationAngle, _transparencyRange.x,  _transparencyRange.y,   _parallax,
                          _distanceFadeInRange.x, _distanceFadeInRange.y, _windSpeedFadeInRange.x,
                          _windSpeedFadeInRange.y};
  for (float value : checks) {
    // One bad value resets the whole group and ends the loop, so the error is reported once. Left
    // in place, it would spread through the matrices or the transparency.
    if (std::isfinite(value)) continue;
    Core::kwReportError("OverlayEffect %s: a non-finite setting; the overlay's defaults are used.",
                        getName().c_str());
    _textureOffset = Math::kwVec2f(0.0f, 0.0f);
    _textureScale = Math::kwVec2f(1.0f, 1.0f);
    _textureRotationAngle = 0.0f;
    _transparencyRange = Math::kwVec2f(0.0f, 1.0f);
    _parallax = 0.0f;
    _distanceFadeInRange = Math::kwVec2f(480.0f, 1800.0f);
    _windSpeedFadeInRange = Math::kwVec2f(0.0f, 2000.0f);
    break;
  }
}

KW_REGISTER_CLASS(OverlayEffect, KW_FIELDS_OverlayEffect)
