#pragma once

#include "script/system/native_tables.h"

// The natives of the script classes Entity and ExternalEntity, attached to
// their own metas when those classes register.
extern const DotNet::NativeTable kEntityNatives;
extern const DotNet::NativeTable kExternalEntityNatives;
