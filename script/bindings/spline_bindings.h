#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/utils/spline.h"
#include "script/system/system_classes.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// Splines for scripts, in place: kwSplineBindings carries the natives of a
// spline as a list of points (bound to the engine's spline class),
// kwSplineEnumerator enumerates its points and kwSplinePointBindings the
// properties of one point (bound to the engine's spline point class).

namespace DotNet {

#define KW_FIELDS_kwSplineEnumerator(F)                                             \
  F(_list, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectList>()) \
  F(_index, ::Core::kwIntMetaField, ::Core::kwDefault(-1))

class kwSplineEnumerator : public IEnumerator {
  KW_CLASS(kwSplineEnumerator, IEnumerator, KW_FIELDS_kwSplineEnumerator)
  kwSplineEnumerator() = default;

  Core::kwObjectList* _list = nullptr;  // counted
  int _index = -1;
};

class kwSplineBindings : public Object {
  KW_CLASS(kwSplineBindings, Object, KW_NO_FIELDS)
};

class kwSplinePointBindings : public Object {
  KW_CLASS(kwSplinePointBindings, Object, KW_NO_FIELDS)
};

extern const NativeTable kkwSplineEnumeratorNatives;
extern const NativeTable kkwSplineBindingsNatives;
extern const NativeTable kkwSplinePointBindingsNatives;

}  // namespace DotNet
