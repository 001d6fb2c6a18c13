#pragma once

#include <cstddef>
#include <cstdint>

#include "core/io/kwb/kwb_format.h"
#include "core/io/kwb/kwb_stream.h"

// Decoders and builders of the KWB sections, as plain structures.
//
// Each decoder takes a section located by kwKWBLocateSections, checks all of
// it (counts against the bytes there are, every text ends inside the
// section, every position names something earlier or inside its table) and
// calls the visitor once per item. A failure is reported (with the file's
// name) and gives 1; the visitor may also return 1 to stop, which gives 1.
// Builders append a section to a write buffer in the buffer's byte order.

namespace Core {

// One field record of the class table: kind (position in the field-kind
// table), field index (position in the class's field list counted from the
// root object class's first field) and size.
struct kwKWBFieldRecord {
  uint16_t kind = 0;
  uint16_t fieldIndex = 0;
  uint16_t size = 0;
};

// One class of the class table, decoded.
struct kwKWBClassRecord {
  const char* name = nullptr;
  int fieldCount = 0;     // word 3
  int parent = -1;        // word 4: an earlier record, or -1
  int positionCount = 0;  // word 5
  const uint8_t* fieldBytes = nullptr;  // fieldCount records of 6 bytes
  bool swapped = false;

  kwKWBFieldRecord field(int j) const;
};

// One class to build: name, parent position, position count and fields.
struct kwKWBClassDesc {
  const char* name = nullptr;
  int parent = -1;
  int positionCount = 0;
  const kwKWBFieldRecord* fields = nullptr;
  int fieldCount = 0;
};

// The visitors (the context pointer comes first).
using kwKWBTextVisitor = int (*)(void* context, int index, const char* text);
using kwKWBClassVisitor = int (*)(void* context, int index, const kwKWBClassRecord& record);
using kwKWBPairVisitor = int (*)(void* context, int index, const char* first, const char* second);
using kwKWBHandleVisitor = int (*)(void* context, int index, uint32_t hash, const char* name);
using kwKWBPoolVisitor = int (*)(void* context, int index, int fileId, const char* name);

// String table: count from its header; a length of 0 gives the empty text.
int kwKWBDecodeStrings(kwKWBSpan section, bool swap, const char* fileName, kwKWBTextVisitor visitor, void* context,
                       int* count = nullptr);
void kwKWBBuildStrings(kwKWBWriteBuffer& out, const char* const* texts, int count);

// Field-kind table: count records of three words, then the names.
int kwKWBDecodeKinds(kwKWBSpan section, int count, bool swap, const char* fileName, kwKWBTextVisitor visitor,
                     void* context);
void kwKWBBuildKinds(kwKWBWriteBuffer& out, const char* const* names, int count);

// Alignment table (versions 3 to 8): the count of alignments.
int kwKWBDecodeAlignments(kwKWBSpan section, bool swap, const char* fileName, int& count);

// Class table: count records of 24 bytes, then per class its name block and
// its field records. A parent position must name an earlier record.
int kwKWBDecodeClasses(kwKWBSpan section, int count, bool swap, const char* fileName, kwKWBClassVisitor visitor,
                       void* context);
void kwKWBBuildClasses(kwKWBWriteBuffer& out, const kwKWBClassDesc* classes, int count);
// Name block length: the name with its zero, rounded up to even.
uint32_t kwKWBNameBlockLength(const char* name);

// External directories: names.
int kwKWBDecodeExternals(kwKWBSpan section, bool swap, const char* fileName, kwKWBTextVisitor visitor, void* context);
void kwKWBBuildExternals(kwKWBWriteBuffer& out, const char* const* names, int count);

// Dependencies: (directory name, path) pairs.
int kwKWBDecodeDependencies(kwKWBSpan section, bool swap, const char* fileName, kwKWBPairVisitor visitor,
                            void* context);
void kwKWBBuildDependencies(kwKWBWriteBuffer& out, const char* const* names, const char* const* paths, int count);

// Handle names: hashes, then the names.
int kwKWBDecodeHandleNames(kwKWBSpan section, bool swap, const char* fileName, kwKWBHandleVisitor visitor,
                           void* context);
void kwKWBBuildHandleNames(kwKWBWriteBuffer& out, const uint32_t* hashes, const char* const* names, int count);

// Memory-pool names: the name part and (version 10 and later) the id part;
// before version 10 a pool's file id is its position.
int kwKWBDecodePools(kwKWBSpan names, kwKWBSpan ids, int version, bool swap, const char* fileName,
                     kwKWBPoolVisitor visitor, void* context);
void kwKWBBuildPools(kwKWBWriteBuffer& nameOut, kwKWBWriteBuffer& idOut, const char* const* names, const int* ids,
                     int count);

// Entry index: one short per directory entry naming a shared record; every
// short must be below recordCount. Visits (position, record).
using kwKWBIndexVisitor = int (*)(void* context, int position, int record);
int kwKWBDecodeEntryIndex(kwKWBSpan section, int recordCount, bool swap, const char* fileName,
                          kwKWBIndexVisitor visitor, void* context, int* count = nullptr);
void kwKWBBuildEntryIndex(kwKWBWriteBuffer& out, const uint16_t* records, int count);

// The record header of an entry or object record at the front of a cursor:
// class position and size, checked (size at least 8 and inside what is
// left). 1 with a report when it is not a record.
int kwKWBPeekRecord(const kwKWBCursor& at, const char* fileName, const char* section, int& classIndex, int& size);

}  // namespace Core
