#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/native_tables.h"
#include "script/system/system_object.h"

// The scripts' bounding-volume operations: kwVolumeBindings serves every
// Math::kwVolume (the virtual operations and the type dispatch of the math
// library, and registering a script-defined volume class for dispatch),
// kwAABoxBindings the axis-aligned box's own tests, corners, bounds and
// extension. Each is the binding class of its engine class; neither keeps
// state.
//
// Arguments are checked: a volume, box, ray, sphere, plane, oriented box,
// hull, Vector3 or Matrix44 argument that is null or of another class makes
// the native do nothing or give its empty result (false, 0 or a null
// object). Vector3 arguments are read from either twin and written only into
// a Vector3.
//
// The several points of getCornersWrapped_Internal and extendByWrapped2_
// Internal travel in a script array of Vector3: the corners need an array of
// at least eight items (corner k into item k; items that are not a Vector3
// are passed over), the points an array of at least count items (items that
// are no vector are passed over). A shorter array, or no array, changes
// nothing.
//
// Registering a class that already has a type index leaves its index and
// its handlers as they are (a second registration of one class neither
// drops its handlers nor grows the lists).

class kwVolumeBindings : public DotNet::Object {
  KW_CLASS(kwVolumeBindings, DotNet::Object, KW_NO_FIELDS)
};

class kwAABoxBindings : public DotNet::Object {
  KW_CLASS(kwAABoxBindings, DotNet::Object, KW_NO_FIELDS)
};

namespace DotNet {

extern const NativeTable kVolumeBindingsNatives;
extern const NativeTable kAABoxBindingsNatives;

}  // namespace DotNet
