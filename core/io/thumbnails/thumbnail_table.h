#pragma once

#include <cstddef>
#include <cstdint>

// The thumbnail table: named data blobs that an object file carries beside
// its objects (a preview image, a reference name, a type tag).
//
// A small C-style structure with its own allocation callback, so that the
// same table can live in any memory pool. Storage is three blocks:
//   0: the entry records, count x 12 bytes (value, name offset, data offset;
//      three 32-bit words each);
//   1: the name blob, every entry's name with its zero byte, in entry order;
//   2: the data blob, the entries' data back to back, in entry order.
// An entry's data length is the next entry's data offset minus its own (the
// data size minus its own for the last entry). Names are unique and compared
// exactly; setting a name that exists replaces its entry.
//
// The header lives in host memory (native pointers); only the three blocks
// are stored in files, exactly as they lie in memory.

namespace Core {

// (user data, block or null, new size) -> the new block; a null block
// allocates, size 0 frees the block and gives null.
using kwThumbnailAllocFunction = void* (*)(void* userData, void* block, size_t size);

struct ThumbnailEntry {
  int32_t value;
  int32_t nameOffset;
  int32_t dataOffset;
};
static_assert(sizeof(ThumbnailEntry) == 12, "an entry record is three 32-bit words in files");

struct ThumbnailTable {
  kwThumbnailAllocFunction callback;
  void* userData;
  int32_t count;
  ThumbnailEntry* entries;
  int32_t nameSize;
  char* names;
  int32_t dataSize;
  uint8_t* data;
};

constexpr int kwThumbnailBlockCount = 3;
constexpr int kwThumbnailEntryBytes = static_cast<int>(sizeof(ThumbnailEntry));
// The value of an absent name.
constexpr int32_t kwThumbnailNoValue = 0x7FFFFFFF;

// Allocates and clears the header through the callback; null when that
// fails.
ThumbnailTable* thumbnailTableCreate(kwThumbnailAllocFunction callback, void* userData);
// Frees the three blocks and the header; 0.
int thumbnailTableDestroy(ThumbnailTable* table);
// Replaces or appends the entry of name with length bytes of data (copied
// when data is given, else left as allocated). 0; -1 for a null name, a
// negative length or a failed allocation (the old entry of that name is
// then gone and no new one added).
int thumbnailTableSet(ThumbnailTable* table, const char* name, int32_t value, const void* data, int32_t length);
// -1 when absent; else removes the entry with its name and data bytes and
// lowers the later offsets; 0.
int thumbnailTableRemove(ThumbnailTable* table, const char* name);
// Copies the entry's data; -1 when absent or longer than capacity (nothing
// copied), else 0.
int thumbnailTableGetData(const ThumbnailTable* table, const char* name, void* destination, int32_t capacity);
// The data length, -1 when absent.
int32_t thumbnailTableGetDataSize(const ThumbnailTable* table, const char* name);
// The name of entry index, null when index is not below the count.
const char* thumbnailTableGetName(const ThumbnailTable* table, int index);
// The value, kwThumbnailNoValue when absent.
int32_t thumbnailTableGetValue(const ThumbnailTable* table, const char* name);
// The data of entry index (null past the count), with its length.
const uint8_t* thumbnailTableGetEntryData(const ThumbnailTable* table, int index, int32_t* length);
int32_t thumbnailTableGetEntryValue(const ThumbnailTable* table, int index);

int thumbnailTableGetBlockCount(const ThumbnailTable* table);
// 0: count x 12; 1: name size; 2: data size; other numbers 0.
int32_t thumbnailTableGetBlockSize(const ThumbnailTable* table, int block);
// The block's address; other numbers null.
void* thumbnailTableGetBlock(ThumbnailTable* table, int block);
// Reallocates block 0, 1 or 2 to size bytes (block 0: the count becomes
// size / 12); other numbers do nothing. 0; -1 when the reallocation fails
// (the block is then unchanged) or the size is negative.
int thumbnailTableSetBlockSize(ThumbnailTable* table, int block, int32_t size);

// Checks a table whose blocks were filled from outside: block 0 a whole
// number of records, every name offset inside the name blob with its zero
// there, data offsets ascending inside the data blob. 0 when sound; 1 with
// the fault written into reason (capacity bytes) otherwise.
int thumbnailTableValidate(const ThumbnailTable* table, char* reason, size_t capacity);

}  // namespace Core
