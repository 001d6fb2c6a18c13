#include "framework/systems_level/level_systems.h"

#include "framework/level/level.h"
#include "math/vec4.h"

KW_REGISTER_CLASS(GameSystem, KW_FIELDS_GameSystem)
KW_REGISTER_CLASS(PhysicsSystem, KW_FIELDS_PhysicsSystem)
KW_REGISTER_CLASS(CameraSystem, KW_FIELDS_CameraSystem)
KW_REGISTER_CLASS(UISystem, KW_NO_FIELDS)
KW_REGISTER_CLASS(VfxSystem, KW_FIELDS_VfxSystem)
KW_REGISTER_CLASS(AISystem, KW_NO_FIELDS)
KW_REGISTER_CLASS(LightMappedModelSystem, KW_FIELDS_LightMappedModelSystem)
KW_REGISTER_CLASS(QuerySystem, KW_FIELDS_QuerySystem)

Math::kwMatrix44f CameraSystem::_currentViewProjMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

void CameraSystem::publish(const Math::kwMatrix44f& viewProj, const Math::kwVec2f& viewportSize) {
  _currentViewProjMatrix = viewProj;
  _currentViewportSize = viewportSize;
  _currentScreenMid = Math::kwVec2f(viewportSize.x * 0.5f, viewportSize.y * 0.5f);
  _currentInvScreenMid = Math::kwVec2f(_currentScreenMid.x != 0.0f ? 1.0f / _currentScreenMid.x : 0.0f,
                                       _currentScreenMid.y != 0.0f ? 1.0f / _currentScreenMid.y : 0.0f);
}

void CameraSystem::resetPublished() {
  _currentViewProjMatrix.makeIdentity();
  _currentViewportSize = _currentScreenMid = _currentInvScreenMid = Math::kwVec2f(0.0f, 0.0f);
  _currentIsOrtho = false;
}

Math::kwVec2f CameraSystem::worldToScreen(const Math::kwVec3f& p) {
  Math::kwVec4f q;
  _currentViewProjMatrix.transformPoint(p, q);
  const float w = q.w != 0.0f ? q.w : 1.0f;
  const Math::kwVec2f& mid = _currentScreenMid;
  return Math::kwVec2f(mid.x + (q.x / w) * mid.x, _currentViewportSize.y - (mid.y + (q.y / w) * mid.y));
}
