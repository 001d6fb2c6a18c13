#pragma once

#include <cstdint>

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/vec3.h"
#include "render/attrs/attr.h"
#include "render/attrs/matrix_attrs.h"

// View-space light records: lights a walk hands to its frame's display
// list. A walk (a job instance included) records command 0 with a set of
// records and an object whose matrix places them; the main thread replays
// it when the instance is finalized: the object and then every record join
// the sorter's display list ahead of the flattened packages, and each
// record's position and direction are brought into view space by the
// object's matrix times the traversal's `_viewMatrixInverse`. A record of
// type 1 (point) takes only the position, type 0 (directional) only the
// direction, every other type both.
//
// Applying a record sets nothing on the device: it rides in the frame's
// list so that it lives as long as the frame, and the passes that own a set
// read its view-space values after the walk. The set and the object belong
// to whoever records the command and must outlive the frame's drawing.

namespace Core {
class kwStream;
}

namespace Sg {

class kwTraversalInstance;

enum kwViewSpaceLightType : int32_t {
  kViewSpaceLightDirectional = 0,
  kViewSpaceLightPoint = 1,
  kViewSpaceLightSpot = 2,
};

// Command 0 of the common traversal.
inline constexpr uint32_t kCommonCmdViewSpaceLights = 0;

#define KW_FIELDS_kwViewSpaceLightRecord(F)                                                       \
  F(_type, ::Core::kwIntMetaField)                                                                \
  F(_position, ::Math::kwVec3fMetaField)                                                          \
  F(_direction, ::Math::kwVec3fMetaField, ::Core::kwDefault(::Math::kwVec3f(0.0f, 0.0f, -1.0f))) \
  F(_viewPosition, ::Math::kwVec3fMetaField, ::Core::kwNotPersistent())                           \
  F(_viewDirection, ::Math::kwVec3fMetaField, ::Core::kwNotPersistent())

class kwViewSpaceLightRecord : public Attrs::kwAttr {
  KW_CLASS(kwViewSpaceLightRecord, Attrs::kwAttr, KW_FIELDS_kwViewSpaceLightRecord)
  kwViewSpaceLightRecord() = default;

  int32_t _type = kViewSpaceLightDirectional;
  Math::kwVec3f _position{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _direction{0.0f, 0.0f, -1.0f};
  Math::kwVec3f _viewPosition{0.0f, 0.0f, 0.0f};   // written by the replay
  Math::kwVec3f _viewDirection{0.0f, 0.0f, -1.0f};  // written by the replay
};

// Records command 0 into the instance's command stream; false when the
// stream ran out of memory. Entries of the set that are not light records
// are passed over by the replay.
bool kwWriteViewSpaceLightsCommand(kwTraversalInstance* instance, Attrs::kwAttrList* set,
                                   Attrs::kwModelViewMatrixAttr* placement);

// Command 0 as the traversal replays it (main thread).
void kwReplayViewSpaceLights(kwTraversalInstance* instance, Core::kwStream* stream);

}  // namespace Sg
