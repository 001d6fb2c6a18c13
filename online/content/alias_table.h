#pragma once

#include <cstddef>

namespace loamfast {

// Some callers of the layer's services know them under other names than
// the ones they are built with. Each such name is one row of a table
// (the caller's name, then the service's own) and one forwarder of that
// name beside the table, which calls the own operation with the same arguments in
// the own order. A member operation's forwarder is a function taking the
// object first. Lookups go through lfFindOwnName.
struct lfServiceAlias {
  const char* callerName;
  const char* ownName;
};

// The own name of a caller's name in a table, or null when the table has
// no row for it.
template <size_t N>
constexpr const char* lfFindOwnName(const lfServiceAlias (&table)[N], const char* callerName) {
  if (!callerName) return nullptr;
  for (const lfServiceAlias& alias : table) {
    const char* a = alias.callerName;
    const char* b = callerName;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return alias.ownName;
  }
  return nullptr;
}

}  // namespace loamfast
