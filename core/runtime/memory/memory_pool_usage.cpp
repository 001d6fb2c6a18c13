/*
 * Prints a usage line for each pool in the context's table. Unnamed pools are printed as the table
 * is walked, while named ones are gathered in a temporary array, sorted by name and printed
 * afterwards. Nothing is printed without an active context.
 */
#include <strings.h>

#include <algorithm>

#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

void printPoolLine(const char* name, const kwMemoryPool* pool) {
  // Shifting by 10 rounds down to whole kB, so 1536 bytes show as 1 kB.
  kwOutput("%20s: Size: %9d (%6d kB)  Allocated: %9d (%6d kB)  Peak: %9d (%6d kB)  Free: %6d kB\n", name,
           static_cast<int>(pool->_size), static_cast<int>(pool->_size >> 10), static_cast<int>(pool->_totalAllocated),
           static_cast<int>(pool->_totalAllocated >> 10), static_cast<int>(pool->_peakTotalAllocated),
           static_cast<int>(pool->_peakTotalAllocated >> 10), static_cast<int>(pool->getAvailableBytes() >> 10));
}

// Pool names compared without regard to case; the string helpers' kwStricmp
// takes the place of strcasecmp once it exists.
bool namesAscending(const kwMemoryPool* a, const kwMemoryPool* b) { return strcasecmp(a->getName(), b->getName()) < 0; }

}  // namespace

void kwPrintMemoryPoolUsage() {
  kwMemoryContext* context = kwMemoryContext::get();
  if (context == nullptr || !context->isActive()) return;
  kwCountedPoolArray named;
  named.create(kwGetMemoryPool(kwPoolIdTemporary), 16);
  const kwPoolIndexTable& table = context->getPoolTable();
  for (int i = 0; i < table.size(); ++i) {
    // A slot given back keeps its old pointer, so the in-use test must come before get.
    if (!table.inUse(i)) continue;
    kwMemoryPool* pool = table.get(i);
    if (pool->getName()[0] == '\0') {
      printPoolLine("(null)", pool);
    } else if (named.append(pool) != 0) {
      printPoolLine(pool->getName(), pool);  // no room in the list: print it now
    }
  }
  // A stable sort keeps pools whose names differ only in case in table order.
  std::stable_sort(named.data(), named.data() + named.count(), namesAscending);
  for (int i = 0; i < named.count(); ++i) printPoolLine(named.get(i)->getName(), named.get(i));
  named.release();
}

int kwAlwaysTrue(const char* /*filePath*/) { return 1; }

}  // namespace Core
