#pragma once

#include "core/object/containers/string_ref_list.h"

// The string table of an object file's directory: the file's strings kept
// sorted by kwStrcmp (the empty reference first), each once. A binary
// record saves a string as its position here. Positions move while strings
// are inserted (a string that sorts first takes position 0 and moves every
// other one up), so the writers fill the table completely before writing
// any record.
//
// These are the directory's operations over its `_stringTable`; the
// directory implements kwDirectoryServices' string calls with them.

namespace Core {

// The position of text in table: the existing one when present, else the
// position it was inserted at; -1 when the list could not grow.
int kwStringTableAdd(kwStringRefList& table, const kwStringRef& text);

// Entry index with a new reference; the empty reference for an index
// outside the table.
void kwStringTableGet(kwStringRef& out, const kwStringRefList& table, int index);

}  // namespace Core
