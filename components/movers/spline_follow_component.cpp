/*
 * Turns a progress value into a place on a curve: onUpdate divides _progress by the share of one
 * span, takes the whole part as the starting control point and the fraction as the position within
 * the span, and blends four neighbouring points through catmullRom. The straight segments built by
 * onInitialize serve the path length and the debug lines. Movement reads the control points
 * directly, so a point moved later shifts the path but not the stored segments or _length.
 */
#include "components/movers/spline_follow_component.h"

#include "components/movers/mover_bindings.h"
#include "script/vm/script_meta_object.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

#include "core/object/meta/meta_field.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "framework/entity/entity.h"
#include "math/meta/list_elements.h"
#include "math/quaternion.h"
#include "render/context/render_context.h"
#include "render/debug/debug_records.h"

using Segment = SplineFollowComponent::SplineSegment;

void SplineFollowComponent::SplineSegmentMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  // Names and offsets are listed by hand, so a field added to SplineSegment stays unknown to
  // reflection until it gets an entry here.
  addMember(Core::kwFloatMetaField::getClassMetaSafe(), "_length", offsetof(Segment, _length));
  addMember(Core::kwIntMetaField::getClassMetaSafe(), "_startControlPoint", offsetof(Segment, _startControlPoint));
  addMember(Core::kwIntMetaField::getClassMetaSafe(), "_endControlPoint", offsetof(Segment, _endControlPoint));
  addMember(Core::kwFloatMetaField::getClassMetaSafe(), "_startProgress", offsetof(Segment, _startProgress));
  addMember(Core::kwFloatMetaField::getClassMetaSafe(), "_endProgress", offsetof(Segment, _endProgress));
  addMember(Math::kwVec3fMetaField::getClassMetaSafe(), "_startPos", offsetof(Segment, _startPos));
  addMember(Math::kwVec3fMetaField::getClassMetaSafe(), "_endPos", offsetof(Segment, _endPos));
}

KW_REGISTER_CLASS_NAMED(SplineFollowComponent::SplineSegmentMetaField, "SplineFollowComponent::SplineSegmentMetaField",
                        KW_NO_FIELDS)
KW_REGISTER_CLASS_NAMED(SplineFollowComponent::SplineSegmentList, "SplineFollowComponent::SplineSegmentList",
                        KW_NO_FIELDS,
                        Core::kwClassStep{&Math::kwOverrideListElements<SplineFollowComponent::SplineSegmentList,
                                                                        SplineFollowComponent::SplineSegmentMetaField, -1>})
KW_REGISTER_CLASS(SplineControlPoint, KW_FIELDS_SplineControlPoint, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachSplineControlPointNatives})
KW_REGISTER_CLASS(SplineControlPointList, KW_NO_FIELDS, Core::kwHolds<SplineControlPoint>{})
KW_REGISTER_CLASS(SplineFollowComponent, KW_FIELDS_SplineFollowComponent)

Math::kwVec3f SplineFollowComponent::catmullRom(const Math::kwVec3f& p0, const Math::kwVec3f& p1,
                                                const Math::kwVec3f& p2, const Math::kwVec3f& p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  // At t = 0 only 2b survives, giving b; at t = 1 the terms cancel to c, so adjoining spans meet.
  // At t = 0.5 the weights are -1/16, 9/16, 9/16 and -1/16: the values 0, 1, 2, 2 give 1.5625.
  auto axis = [&](float a, float b, float c, float d) {
    return 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t2 + (3.0f * b - a - 3.0f * c + d) * t3);
  };
  return Math::kwVec3f(axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y), axis(p0.z, p1.z, p2.z, p3.z));
}

// Null means either an index outside the list or an empty entry, so callers test the result and
// not just the index.
SplineControlPoint* SplineFollowComponent::getPoint(int index) const {
  if (_controlPoints == nullptr || index < 0 || index >= _controlPoints->getCount()) return nullptr;
  return _controlPoints->getAt(index);
}

const Segment* SplineFollowComponent::getSegment(int index) const {
  if (_splineSegments == nullptr || index < 0 || index >= _splineSegments->getCount()) return nullptr;
  return &_splineSegments->getData()[index];
}

void SplineFollowComponent::onInitialize() {
  _progress = 0.0f;
  const int n = getPointCount();
  if (_splineSegments == nullptr) return;
  // Emptying the list first lets a second initialisation replace the old samples instead of adding
  // to them.
  _splineSegments->setCount(0);
  _splineSegments->setCapacity(10 * n);
  _length = 0.0f;
  if (n < 2) return;
  float total = 0.0f;
  for (int i = 0; i < n; ++i) {
    // The neighbours wrap, so the last span runs back to point 0: with n = 4 and i = 3 the four
    // points are 2, 3, 0 and 1.
    const SplineControlPoint* p0 = getPoint(i == 0 ? n - 1 : i - 1);
    const SplineControlPoint* p1 = getPoint(i);
    const SplineControlPoint* p2 = getPoint((i + 1) % n);
    const SplineControlPoint* p3 = getPoint((i + 2) % n);
    // With four or more points, one null entry drops the four spans that use it; the rest still
    // count towards the length.
    if (p0 == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr) continue;
    Math::kwVec3f start = p1->_position;
    for (int j = 1; j <= 10; ++j) {
      const float t = static_cast<float>(j) / 10.0f;
      // The tenth piece ends on p2 itself, not on a computed value, so rounding leaves no gap
      // before the next span's start.
      const Math::kwVec3f end = j == 10 ? p2->_position : catmullRom(p0->_position, p1->_position, p2->_position, p3->_position, t);
      Segment segment;
      const float dx = start.x - end.x, dy = start.y - end.y, dz = start.z - end.z;
      segment._length = std::sqrt(dx * dx + dy * dy + dz * dz + FLT_MIN);
      segment._startControlPoint = i;
      segment._endControlPoint = i + 1;
      segment._startProgress = static_cast<float>(j - 1) / 10.0f;
      segment._endProgress = t;
      segment._startPos = start;
      segment._endPos = end;
      _splineSegments->append(segment);
      total += segment._length;
      start = end;
    }
  }
  _length = total;
}

namespace {

// floor(u) as an integer, saturating (NaN gives 0).
int32_t floorToInt(float u) {
  const float f = std::floor(u);
  if (!(f == f)) return 0;
  // The literal rounds up to 2147483648 as a float, so whatever passes this test fits; converting
  // a float outside the int32 range is undefined.
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

Math::kwVec3f normalised(const Math::kwVec3f& v) {
  // FLT_MIN keeps the divisor above zero, so a zero vector comes back as zero and not as NaN.
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + FLT_MIN);
  return Math::kwVec3f(v.x / length, v.y / length, v.z / length);
}

}  // namespace

void SplineFollowComponent::onUpdate(float seconds) {
  const int n = getPointCount();
  Entity* entity = getEntity();
  if (n >= 3 && entity != nullptr) {
    // With _time at 10, half a second adds about 0.05. The small addend avoids a division by zero
    // when _time is 0.
    if (_progressMode == TIMED) _progress += seconds / (_time + 0.00001f);
    float base = 1.0f;
    switch (_repeatMode) {
      case RESTART:
        if (_progress >= 1.0f) _progress = 0.0f;
        // An open path runs from point 1 to point n - 2, the outer points only shaping the curve,
        // which leaves n - 3 spans. Five points make a span 0.5 of the progress. Three give an
        // infinite increment and u = 1, and the bound below then places nothing.
        _increment = 1.0f / static_cast<float>(n - 3);
        break;
      case LOOP:
        // The closed curve has n spans and starts at point 0. _progress may grow past 1: with n =
        // 4, 1.125 gives u = 4.5, which wraps to point 0 at t = 0.5.
        base = 0.0f;
        _increment = 1.0f / static_cast<float>(n);
        break;
      case ONCE:
        // With five points, progress 1 gives u = 3, which fails the bound below, so the entity
        // stays where the last update put it.
        if (_progress >= 1.0f) _progress = 1.0f;
        _increment = 1.0f / static_cast<float>(n - 3);
        break;
      default:
        break;
    }
    const float u = base + _progress / _increment;
    const int32_t whole = floorToInt(u);
    const float t = u - static_cast<float>(whole);
    // A progress or increment that is not finite (a zero time or an unknown
    // mode from a damaged file) places nothing.
    if (std::isfinite(u) && (whole + 2 < n || _repeatMode == LOOP)) {
      // A negative progress (set by a script) wraps into the list too.
      const int64_t g = ((static_cast<int64_t>(whole) % n) + n) % n;
      // With n = 4 and progress -0.125 in LOOP, whole is -1, t is 0.5 and g is 3. Adding n before
      // taking 1 away keeps the index from going negative when g is 0.
      const SplineControlPoint* p0 = getPoint(static_cast<int>((g + n - 1) % n));
      const SplineControlPoint* p1 = getPoint(static_cast<int>(g));
      const SplineControlPoint* p2 = getPoint(static_cast<int>((g + 1) % n));
      const SplineControlPoint* p3 = getPoint(static_cast<int>((g + 2) % n));
      if (p0 != nullptr && p1 != nullptr && p2 != nullptr && p3 != nullptr) {
        const Math::kwVec3f pos = catmullRom(p0->_position, p1->_position, p2->_position, p3->_position, t);
        entity->setPosition(pos, TES_PARENT);
        if (_orientationMode == CONTROL_POINTS) {
          // Angles blend axis by axis as plain numbers without wrap-around: 350, 350, 10, 10 gives
          // 180 at t = 0.5.
          entity->setRotationAngles(
              catmullRom(p0->_rotationAngles, p1->_rotationAngles, p2->_rotationAngles, p3->_rotationAngles, t),
              TES_PARENT);
        } else if (_orientationMode == ALONG_SPLINE) {
          Math::kwVec3f dir;
          // The direction is the difference of two samples 0.01 apart. Near the span's end it
          // looks backwards, so t never passes 1 and the same four points serve.
          if (t < 0.99f) {
            const Math::kwVec3f ahead = catmullRom(p0->_position, p1->_position, p2->_position, p3->_position, t + 0.01f);
            dir = Math::kwVec3f(ahead.x - pos.x, ahead.y - pos.y, ahead.z - pos.z);
          } else {
            const Math::kwVec3f back = catmullRom(p0->_position, p1->_position, p2->_position, p3->_position, t - 0.01f);
            dir = Math::kwVec3f(pos.x - back.x, pos.y - back.y, pos.z - back.z);
          }
          dir = normalised(dir);
          Math::kwVec3f forward, up, right;
          if (entity->_transformComponent != nullptr) {
            entity->_transformComponent->getAxes(forward, up, right);
            // The turn is relative: it goes from the current forward axis to dir and is applied to
            // the entity's present orientation, so it builds on earlier rotation.
            Math::kwQuaternionf q;
            q.setRotation(normalised(forward), dir);
            entity->rotate(q);
          }
        }
      }
    }
  }
  drawDebug();
}

void SplineFollowComponent::drawDebug() {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  // The flag is shared, so a click seen by one follower switches the drawing for the others too.
  // An enabling click falls through and draws in the same call; without a gui the state stays as
  // it is.
  if (!_debugSplines) {
    Gui::kwGuiMenuOptionWidget* enable = gui != nullptr ? gui->menu(kEnableDebugPath) : nullptr;
    if (enable == nullptr || !enable->get_Clicked(true)) return;
    _debugSplines = true;
  } else {
    Gui::kwGuiMenuOptionWidget* disable = gui != nullptr ? gui->menu(kDisableDebugPath) : nullptr;
    if (disable != nullptr && disable->get_Clicked(true)) {
      _debugSplines = false;
      return;
    }
  }
  Render::kwRenderContext* render = Render::kwRenderContext::findInstance();
  if (render == nullptr) return;
  for (int i = 0; i < getSegmentCount(); ++i) {
    const Segment* segment = getSegment(i);
    Render::kwDebugLine line;
    line._v0 = segment->_startPos;
    line._v1 = segment->_endPos;
    line._color0 = Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f);
    line._color1 = Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f);
    render->getDebugGeometryManager()->addLine(line, 0);
  }
}
