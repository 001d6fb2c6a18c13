#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "script/system/native_tables.h"
#include "core/utils/spline.h"
#include "script/system/system_classes.h"

// Splines for scripts: a spline (Utils::kwSpline) is worked on in place as a
// list of its points, a point (Utils::kwSplinePoint) through its
// properties, and an enumerator walks the points. Both engine classes are
// bound to their binding classes, so a script value holding a spline or a
// point runs these natives with the engine object in slot 0.
//
// Every native tests what it is given: a null spline or point, an index
// outside the list or a negative count reads the out-of-list value (a null
// object, 0, 0.0) and writes nothing.

namespace DotNet {

// The points of the spline in slot 0, as the object-list natives.
class kwSplineBindings : public Object {
  KW_CLASS(kwSplineBindings, Object, KW_NO_FIELDS)
};

// The properties of the point in slot 0. Position and rotation come as new
// read-only vectors (copies); the three measures are read and written as
// they are (the spline's length is not recomputed).
class kwSplinePointBindings : public Object {
  KW_CLASS(kwSplinePointBindings, Object, KW_NO_FIELDS)
};

#define KW_FIELDS_kwSplineEnumerator(F)                                               \
  F(_list, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectList>()) \
  F(_index, ::Core::kwIntMetaField, ::Core::kwDefault(-1))

// Walks the points of a spline; keeps the spline alive through `_list`.
class kwSplineEnumerator : public IEnumerator {
  KW_CLASS(kwSplineEnumerator, IEnumerator, KW_FIELDS_kwSplineEnumerator)

  Core::kwObjectList* _list = nullptr;  // counted: the spline
  int32_t _index = -1;                  // -1 before the first MoveNext
};

// The native name tables, in registration order.
extern const NativeTable kkwSplineEnumeratorNatives;
extern const NativeTable kkwSplineBindingsNatives;
extern const NativeTable kkwSplinePointBindingsNatives;

}  // namespace DotNet
