#pragma once

#include "core/object/containers/object_list.h"
#include "math/volume.h"

namespace Math {

// A list of volumes (not itself a volume): an object list whose element
// type is kwVolume. It holds one reference to each element. Registering the
// list registers kwVolume right after it.
class kwVolumeList : public Core::kwTObjectList<kwVolume> {
  KW_CLASS_VIA(kwVolumeList, Core::kwObjectList, Core::kwTObjectList<kwVolume>, KW_NO_FIELDS)
  explicit kwVolumeList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwVolume>(pool) {}
};

}  // namespace Math
