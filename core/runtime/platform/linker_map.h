#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/containers/typed_data_list.h"

// The linker map that names code addresses: text, one record per line.
//
// Lines are read byte by byte up to the end-of-line character (a byte 0xFF or
// the end of the input also ends a line) and cut at kMaxLinkerMapLine
// characters. Every line before the header line, the first that matches
//   #.+Address.+Size.+File.+Name
// is skipped; after it each line matching
//   0x(.+)\t0x(.+)\t\[.+\] (.+)$
// (hexadecimal address, tab, hexadecimal size, tab, a bracketed object-file
// number, blank, symbol name) is one record; other lines are skipped.
//
// Addresses and sizes are read as hexadecimal numbers of pointer width (a
// map of this host may name addresses beyond 32 bits).

namespace Core {

class kwStringRefList;

constexpr int kMaxLinkerMapLine = 1023;

// Reads up to size bytes; returns the number read (0 at the end).
using kwLinkerMapReadFunction = size_t (*)(void* user, void* buffer, size_t size);

// Empties the given lists (any may be null), then appends, in file order,
// each record's address, interned name and size. Returns 0, or 1 when the
// file cannot be opened for reading. The file is read through the engine's
// file object (kwCoreReadFile: a storage path such as "host:/app.map" once
// the storage services are installed, a host path before).
int kwParseLinkerMap(const char* fileName, kwTDataList<uintptr_t>* addresses, kwStringRefList* names,
                     kwTDataList<uintptr_t>* sizes);
// The same over a read callback.
int kwParseLinkerMapFrom(kwLinkerMapReadFunction read, void* user, kwTDataList<uintptr_t>* addresses,
                         kwStringRefList* names, kwTDataList<uintptr_t>* sizes);

}  // namespace Core
