#pragma once

#include "core/io/kwx/kwx_unresolved_entry.h"
#include "core/object/containers/typed_data_list.h"

// kwKWXUnresolvedEntryList: a data list of the text reader's unresolved-entry
// records (kwKWXUnresolvedEntry). Registered with parent kwDataList; its
// "_data" is re-registered with elements of kind
// kwKWXUnresolvedEntryMetaField (the record member by member) and destructed
// with the list. The records point into the document being read, so the
// list owns none of the texts and none of the objects it names.

namespace Core {

KW_TYPED_DATA_LIST(kwKWXUnresolvedEntryList, kwKWXUnresolvedEntry)

}  // namespace Core
