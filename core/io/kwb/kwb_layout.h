#pragma once

#include <cstddef>
#include <cstdint>

#include "core/io/kwb/kwb_format.h"
#include "core/io/kwb/kwb_stream.h"

// The sections of a KWB file image, located and framed.
//
// kwKWBLocateSections walks a whole file image in file order for its version
// and flags and records where each section lies. It checks the framing only:
// every size word and every header-given size fits in what is left of the
// file, section headers are at least as long as they say they are, the
// entry index holds exactly its count of shorts. What a section holds is
// checked by its decoder (kwb_sections.h).

namespace Core {

struct kwKWBLayout {
  kwKWBHeader header;
  int version = 0;
  bool swapped = false;

  // Thumbnails (version 12): the block count and the first three blocks.
  uint32_t thumbnailBlockCount = 0;
  kwKWBSpan thumbnailBlocks[kwKWBThumbnailBlocks];

  // Sections with their own header words included.
  kwKWBSpan strings;       // version 8 and later
  kwKWBSpan kinds;         // header word 8 bytes (no header of its own)
  kwKWBSpan alignments;    // versions 3 to 8
  kwKWBSpan classes;       // header word 2 bytes (no header of its own)
  kwKWBSpan externals;     // version 5 and later, external flag
  kwKWBSpan dependencies;  // dependencies flag
  kwKWBSpan handleNames;   // handle-names flag
  kwKWBSpan poolNames;     // pool-names flag: the name part
  kwKWBSpan poolIds;       // pool-names flag, version 10 and later: the id part
  kwKWBSpan entries;       // header word 0 bytes
  kwKWBSpan entryIndex;    // shared-entries flag
  kwKWBSpan objects;       // header word 4 bytes
  kwKWBSpan memory;        // header word 6 bytes

  bool hasInfoPlace = false;
  int32_t infoPlace = -1;
};

enum class kwKWBLocateResult : int {
  kOk = 0,
  kNotKWB,        // bad cookie or version above 12: no report
  kOldExternal,   // version 4 or older with the external flag
  kBadFraming,    // reported
};

// Locates the sections of the image (size bytes at data). fileName names
// the file in reports.
kwKWBLocateResult kwKWBLocateSections(const void* data, size_t size, const char* fileName, kwKWBLayout& layout);

}  // namespace Core
