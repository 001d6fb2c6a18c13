#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The scripts' view of the memory system: a class without fields whose
// natives dump and report the pools and read what a pool holds.
//
//   dumpPools_Internal()            the pool dump (writes nothing here)
//   printReport_Internal()          one line per registered pool
//   startLeakTracking_Internal()    nothing
//   stopLeakTracking_Internal()     nothing
//   getMemoryUse_Internal(kind)     total allocated bytes of the pool of a
//                                   kind (0 temporary, 1 image, 2 geometry,
//                                   3 audio); -1 for other kinds
class Memory : public DotNet::Object {
  KW_CLASS_MEMBERS(Memory, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
