#pragma once

#include <cstdint>

#include "components/component/component.h"
#include "core/object/containers/data_list.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/registration/framework_enums.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "script/system/system_object.h"

// The spline follower moves its entity along a uniform Catmull-Rom spline
// through a list of control points, orienting it from the points' angles,
// along the direction of travel, or not at all. Progress runs on a timer
// or is set by scripts; the path restarts, loops or stops at its end. On
// initialisation the closed curve is sampled into ten straight pieces per
// span, whose lengths give the path length; a debug-menu switch draws them
// as red lines. Main thread only.

enum SplineRepeatMode : int { RESTART = 0, LOOP = 1, ONCE = 2 };
enum SplineOrientationMode : int { NONE = 0, CONTROL_POINTS = 1, ALONG_SPLINE = 2 };
enum SplineProgressMode : int { TIMED = 0, TRACKING = 1, MANUAL = 2 };

#define KW_FIELDS_SplineControlPoint(F) \
  F(_position, Math::kwVec3fMetaField)  \
  F(_rotationAngles, Math::kwVec3fMetaField)

class SplineControlPoint : public DotNet::Object {
  KW_CLASS_MEMBERS(SplineControlPoint, DotNet::Object, DotNet::Object, KW_FIELDS_SplineControlPoint)
 public:
  Math::kwVec3f _position{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _rotationAngles{0.0f, 0.0f, 0.0f};
};

// Entries may be null.
class SplineControlPointList : public Core::kwTObjectList<SplineControlPoint> {
  KW_CLASS_VIA(SplineControlPointList, Core::kwObjectList, Core::kwTObjectList<SplineControlPoint>, KW_NO_FIELDS)
  explicit SplineControlPointList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<SplineControlPoint>(pool) {}
};

#define KW_FIELDS_SplineFollowComponent(F)                                                                       \
  F(_repeatMode, Core::kwEnumMetaField, Core::kwEnumOf{&getSplineRepeatModeMetaEnum}, Core::kwDefault<int>(LOOP)) \
  F(_orientationMode, Core::kwEnumMetaField, Core::kwEnumOf{&getSplineOrientationModeMetaEnum},                   \
    Core::kwDefault<int>(CONTROL_POINTS))                                                                         \
  F(_progressMode, Core::kwEnumMetaField, Core::kwEnumOf{&getSplineProgressModeMetaEnum}, Core::kwDefault<int>(TIMED)) \
  F(_time, Core::kwFloatMetaField, Core::kwDefault(10.0f))                                                        \
  F(_controlPoints, Core::kwObjectRefMetaField, Core::kwRefersTo<SplineControlPointList>(), Core::kwConstruct(),  \
    Core::kwReconstruct())                                                                                        \
  F(_debugSplines, Core::kwStaticMetaField,                                                                       \
    Core::kwFieldStep<Core::kwStaticMetaField>{&Core::kwStaticStorage<&SplineFollowComponent::_debugSplines,      \
                                                                      &SplineFollowComponent::_classMeta,         \
                                                                      Core::kwBoolMetaField>})                    \
  F(_progress, Core::kwFloatMetaField)                                                                            \
  F(_increment, Core::kwFloatMetaField)                                                                           \
  F(_length, Core::kwFloatMetaField)                                                                              \
  F(_splineSegments, Core::kwObjectRefMetaField, Core::kwRefersTo<SplineFollowComponent::SplineSegmentList>(),    \
    Core::kwConstruct(), Core::kwReconstruct(), Core::kwNotPersistent())

class SplineFollowComponent : public Component {
 public:
  // One straight piece of the sampled curve.
  struct SplineSegment {
    float _length = 0.0f;
    int32_t _startControlPoint = 0;
    int32_t _endControlPoint = 0;  // start + 1, not wrapped
    float _startProgress = 0.0f;
    float _endProgress = 0.0f;
    Math::kwVec3f _startPos{0.0f, 0.0f, 0.0f};
    Math::kwVec3f _endPos{0.0f, 0.0f, 0.0f};
  };
  // The reflected description of a segment record (its seven fields).
  class SplineSegmentMetaField : public Core::kwCompoundMetaField {
    KW_FIELD_KIND(SplineSegmentMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
    SplineSegmentMetaField() = default;
    int getTypeSize() const override { return static_cast<int>(sizeof(SplineSegment)); }
    void userInstantiate(bool fromFile) override;
  };
  class SplineSegmentList : public Core::kwTDataList<SplineSegment> {
    KW_CLASS_VIA(SplineSegmentList, Core::kwDataList, Core::kwTDataList<SplineSegment>, KW_NO_FIELDS)
    explicit SplineSegmentList(Core::kwMemoryPool* pool = nullptr) : Core::kwTDataList<SplineSegment>(pool) {}
    inline static ::Core::kwMetaField* _dataMetaField = nullptr;
  };

  KW_CLASS(SplineFollowComponent, Component, KW_FIELDS_SplineFollowComponent)
  explicit SplineFollowComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  // Resets the progress and samples the closed curve.
  void onInitialize() override;
  // Advances, places and orients the entity, then draws when asked.
  void onUpdate(float seconds) override;
  void onSystemUpdate(float) override { drawDebug(); }

  // The uniform Catmull-Rom point of the span from p1 to p2 at t.
  static Math::kwVec3f catmullRom(const Math::kwVec3f& p0, const Math::kwVec3f& p1, const Math::kwVec3f& p2,
                                  const Math::kwVec3f& p3, float t);
  int getPointCount() const { return _controlPoints != nullptr ? _controlPoints->getCount() : 0; }
  SplineControlPoint* getPoint(int index) const;
  int getSegmentCount() const { return _splineSegments != nullptr ? _splineSegments->getCount() : 0; }
  const SplineSegment* getSegment(int index) const;

  // The debug-menu paths that switch the drawing on and off.
  static constexpr const char* kEnableDebugPath = "Pyrewell/Components/SplineFollow/Enable Debug";
  static constexpr const char* kDisableDebugPath = "Pyrewell/Components/SplineFollow/Disable Debug";

  int _repeatMode = LOOP;
  int _orientationMode = CONTROL_POINTS;
  int _progressMode = TIMED;
  float _time = 10.0f;
  SplineControlPointList* _controlPoints = nullptr;  // counted, made with the component
  static inline bool _debugSplines = false;         // every follower's
  float _progress = 0.0f;
  float _increment = 0.0f;
  float _length = 0.0f;
  SplineSegmentList* _splineSegments = nullptr;  // counted, made with the component

 private:
  void drawDebug();
};
