/*
 * Extracts symbol addresses, sizes and names from a linker map read one byte at a time.
 * kwParseLinkerMap opens the file through kwCoreReadFile, whose callback parseOpenFile passes the
 * reader on to kwParseLinkerMapFrom. That function skips lines up to the symbol header, then
 * matches each later line against the record pattern. Each output list may be null and is then
 * left out.
 */
#include "core/runtime/platform/linker_map.h"

#include <cstdio>
#include <cstdlib>

#include "core/object/containers/string_ref_list.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/regular_expression.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

// Reads one line into buffer (cut at kMaxLinkerMapLine characters, the
// rest of the line dropped); false when the read gave nothing at all.
bool readLine(kwLinkerMapReadFunction read, void* user, char (&buffer)[kMaxLinkerMapLine + 1]) {
  int length = 0;
  bool any = false;
  for (;;) {
    unsigned char c = 0;
    if (read(user, &c, 1) != 1) break;
    any = true;
    // A 0xFF byte ends the line just as a newline does.
    if (c == '\n' || c == 0xFF) break;
    if (length < kMaxLinkerMapLine) buffer[length++] = static_cast<char>(c);
  }
  buffer[length] = '\0';
  // A blank line still counts as read, so it doesn't end the caller's loop; a last line without a
  // newline is returned too.
  return any;
}

uintptr_t hexOf(const char* text) { return static_cast<uintptr_t>(std::strtoull(text, nullptr, 16)); }

// Carries the three output lists through the single user pointer of the file callback.
struct Lists {
  kwTDataList<uintptr_t>* addresses;
  kwStringRefList* names;
  kwTDataList<uintptr_t>* sizes;
};

int parseOpenFile(kwFileReadFunction read, void* file, void* user) {
  const Lists* lists = static_cast<const Lists*>(user);
  return kwParseLinkerMapFrom(read, file, lists->addresses, lists->names, lists->sizes);
}

}  // namespace

int kwParseLinkerMapFrom(kwLinkerMapReadFunction read, void* user, kwTDataList<uintptr_t>* addresses,
                         kwStringRefList* names, kwTDataList<uintptr_t>* sizes) {
  if (read == nullptr) return 1;
  // Old entries are dropped before the patterns compile, so the lists are empty even when that
  // fails and 1 is returned.
  if (addresses != nullptr) addresses->setCount(0);
  if (names != nullptr) names->setCount(0);
  if (sizes != nullptr) sizes->setCount(0);

  kwRegularExpression header;
  kwRegularExpression record;
  if (header.compile("#.+Address.+Size.+File.+Name") == nullptr ||
      record.compile("0x(.+)\t0x(.+)\t\\[.+\\] (.+)$") == nullptr) {
    return 1;
  }
  char line[kMaxLinkerMapLine + 1];
  // As large as the line, so a submatch, being part of it, fits whole.
  char group[kMaxLinkerMapLine + 1];
  bool inSymbols = false;
  while (readLine(read, user, line)) {
    if (!inSymbols) {
      inSymbols = header.isMatch(line);
      continue;
    }
    // Lines of another shape are skipped. "0x1000\t0x40\t[  1] _main" yields submatches "1000",
    // "40" and "_main", the first two read as hexadecimal without their 0x.
    if (record.match(line) == nullptr) continue;
    if (addresses != nullptr && record.getSubmatch(group, line, sizeof group, 0, 0) == 0) addresses->append(hexOf(group));
    if (sizes != nullptr && record.getSubmatch(group, line, sizeof group, 0, 1) == 0) sizes->append(hexOf(group));
    if (names != nullptr && record.getSubmatch(group, line, sizeof group, 0, 2) == 0) names->append(group);
  }
  // 0 means the input was read to its end, not that symbols were found: without a header line the
  // lists stay empty.
  return 0;
}

int kwParseLinkerMap(const char* fileName, kwTDataList<uintptr_t>* addresses, kwStringRefList* names,
                     kwTDataList<uintptr_t>* sizes) {
  Lists lists{addresses, names, sizes};
  if (kwCoreReadFile(fileName, &parseOpenFile, &lists) != 0) {
    kwReportWarning("Symbols: cannot open the linker map \"%s\".", fileName != nullptr ? fileName : "");
    return 1;
  }
  return 0;
}

}  // namespace Core
