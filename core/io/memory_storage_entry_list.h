#pragma once

#include "core/io/memory_storage_entry.h"
#include "core/object/containers/object_list.h"

// The reflected list of the memory device's entries (each element one
// counted reference).

namespace Core {

KW_TYPED_OBJECT_LIST(kwMemoryStorageEntryList, kwMemoryStorageEntry)

}  // namespace Core
