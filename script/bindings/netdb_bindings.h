#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// The network database for scripts: integer and string records per user
// and key, kept by the engine's network database. Every native answers a
// kwResult as a 32-bit integer (0 success, 1 failure); the readers write
// their by-reference argument back in every case, unchanged on failure.

namespace DotNet {

class NetDatabase : public Object {
  KW_CLASS(NetDatabase, Object, KW_NO_FIELDS)
};

extern const NativeTable kNetDatabaseNatives;

}  // namespace DotNet
