#pragma once

// Splitting a text at delimiter characters into interned strings.

namespace Core {

class kwStringRefList;

// Empties the list, then appends the pieces of text between delimiters, in
// order. `delimiters` is a set of single characters. Empty pieces (between
// two delimiters, before a leading one or after a trailing one) are
// appended as "" unless skipEmpty is set. An empty text gives an empty
// list. 1 when memory is short (the list then holds the pieces so far).
int kwSplitString(const char* text, const char* delimiters, kwStringRefList* list, bool skipEmpty);

}  // namespace Core
