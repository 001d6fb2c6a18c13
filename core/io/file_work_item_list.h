#pragma once

#include "core/io/file_work_item.h"
#include "core/object/containers/object_list.h"

// The reflected list of file work items (each element one counted
// reference): a device's work list and its scheduler's queue. The holders
// bound it by its capacity, which they set once and never let it grow past.

namespace Core {

KW_TYPED_OBJECT_LIST(kwFileWorkItemList, kwFileWorkItem)

}  // namespace Core
