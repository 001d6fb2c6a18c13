/*
 * Adds to and reads from a sorted string list; reading an index outside it clears the output
 * instead of keeping its old text.
 */
#include "core/object/fields/string_table.h"

#include "core/object/containers/sorted_insert.h"

namespace Core {

int kwStringTableAdd(kwStringRefList& table, const kwStringRef& text) { return kwSortedInsertUnique(table, text); }

void kwStringTableGet(kwStringRef& out, const kwStringRefList& table, int index) {
  if (index < 0 || index >= table.getCount()) {
    out = kwStringRef();
    return;
  }
  out = table[index];
}

}  // namespace Core
