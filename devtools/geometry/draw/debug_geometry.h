#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/matrix44.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "script/system/system_object.h"

// The debug geometry of the scripts: three draw helpers that queue a
// sphere, a line or a box at once, and the script bindings of the helpers,
// of the render context's debug geometry manager and (through the record
// classes of debug_geometry_values.h) of the retained records.
//
// The helpers send their shape to the debug geometry manager of the
// current render context, always drawn with depth test, for a number of
// frames (0 and below draw in one frame, as 1 does); without a render
// context nothing is drawn. A shape the manager's vertex budget cannot take
// is dropped by the manager.
//
// Scripts are outside input: every native checks its object arguments (a
// null object, or one of another class than the native reads, makes the
// call do nothing), and set_RuntimeAllocationPool takes only a memory pool.
// Main thread only.

namespace Render {
class kwDebugGeometryManager;
}

class DebugGeometry : public Core::kwTSingleton<DebugGeometry> {
  KW_CLASS_VIA(DebugGeometry, Core::kwSingleton, Core::kwTSingleton<DebugGeometry>, KW_NO_FIELDS)
 public:
  explicit DebugGeometry(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // The manager the helpers draw through, or null.
  static Render::kwDebugGeometryManager* getManager();

  // A sphere of three circles (elevation -90 to 90 and azimuth 0 to 360 in
  // steps of 15 degrees, the identity matrix).
  static void drawSphere(const Math::kwVec3f& center, float radius, const Math::kwVec4f& color, int frames);
  // A line in one colour.
  static void drawLine(const Math::kwVec3f& start, const Math::kwVec3f& end, const Math::kwVec4f& color, int frames);
  // A box from min to max placed and turned by the matrix.
  static void drawAAbox(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwMatrix44f& matrix,
                        const Math::kwVec4f& color, int frames);
};

#define KW_DEBUG_GEOMETRY_BINDING_CLASS(Name)                            \
  class Name : public DotNet::Object {                                   \
    KW_CLASS_MEMBERS(Name, DotNet::Object, DotNet::Object, KW_NO_FIELDS) \
  };

// The natives of DebugGeometry.
KW_DEBUG_GEOMETRY_BINDING_CLASS(DebugGeometryBindings)
// The natives of the render context's debug geometry manager.
KW_DEBUG_GEOMETRY_BINDING_CLASS(DebugGeometryManagerBindings)

#undef KW_DEBUG_GEOMETRY_BINDING_CLASS

// Registers the debug geometry classes: the helpers and the two binding
// classes, and describes the records of the script-visible record classes
// member by member (their `_storage` field takes the record's field kind,
// each member at its offset in the instance). The framework's module step;
// running it again changes nothing.
void kwRegisterDebugGeometryClasses();
