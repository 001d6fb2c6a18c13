#pragma once

#include <cstddef>

// Wildcard patterns as regular expressions.

namespace Core {

// Writes the expression for a wildcard pattern: "^", then "*" as ".*", "?" as
// ".?" (zero or one character), "." as "\." and every other character as it
// is (other expression characters are not escaped), then "$"; cut to size - 1
// characters and terminated. 1 for a null pattern or destination or size 0.
int kwWildcardToRegex(const char* pattern, char* destination, size_t size);

}  // namespace Core
