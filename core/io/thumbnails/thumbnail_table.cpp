/*
 * Keeps named byte blobs in three blocks that are resized separately through the table's callback.
 * Setting a name removes its old entry and appends the new one at the end of the blocks; removing
 * closes the gaps and lowers the later offsets. Entries therefore stay in blob order, which the
 * length calculation depends on. To load a table, size the blocks, fill them through their
 * addresses and validate before any lookup. Pointers handed out lead into the blocks and last only
 * until a call changes them.
 */
#include "core/io/thumbnails/thumbnail_table.h"

#include <cstdio>
#include <cstring>

namespace Core {

namespace {

// A linear search by exact name. It answers -1 for a null table or name, so the functions that
// look up by name need no null checks of their own.
int findEntry(const ThumbnailTable* table, const char* name) {
  if (table == nullptr || name == nullptr) return -1;
  for (int i = 0; i < table->count; ++i) {
    if (std::strcmp(table->names + table->entries[i].nameOffset, name) == 0) return i;
  }
  return -1;
}

// With data offsets 0, 10 and 25 and a data size of 40, the lengths are 10, 15 and 15. Offsets out
// of order would give a negative length.
int32_t entryLength(const ThumbnailTable* table, int i) {
  const int32_t end = i + 1 < table->count ? table->entries[i + 1].dataOffset : table->dataSize;
  return end - table->entries[i].dataOffset;
}

// Resizes one block through the callback. A size of 0 frees it. False when
// the callback could not give the new size (the old block stays).
bool resizeBlock(ThumbnailTable* table, void** block, size_t size) {
  // Freeing is handled apart because the callback then returns null, which the growth path below
  // would take for a failure.
  if (size == 0) {
    if (*block != nullptr) table->callback(table->userData, *block, 0);
    *block = nullptr;
    return true;
  }
  void* grown = table->callback(table->userData, *block, size);
  if (grown == nullptr) return false;
  *block = grown;
  return true;
}

// A T** does not convert to void**, so the pointer travels through a local and is written back.
// After a failure it is the old pointer, still owned by the table.
template <class T>
bool resize(ThumbnailTable* table, T** block, size_t size) {
  void* p = *block;
  const bool ok = resizeBlock(table, &p, size);
  *block = static_cast<T*>(p);
  return ok;
}

}  // namespace

ThumbnailTable* thumbnailTableCreate(kwThumbnailAllocFunction callback, void* userData) {
  if (callback == nullptr) return nullptr;
  auto* table = static_cast<ThumbnailTable*>(callback(userData, nullptr, sizeof(ThumbnailTable)));
  if (table == nullptr) return nullptr;
  // All zero is a valid empty table: the null block pointers make the first resize of each block
  // an allocation.
  std::memset(table, 0, sizeof(ThumbnailTable));
  table->callback = callback;
  table->userData = userData;
  return table;
}

int thumbnailTableDestroy(ThumbnailTable* table) {
  if (table == nullptr) return 0;
  resize(table, &table->entries, 0);
  resize(table, &table->names, 0);
  resize(table, &table->data, 0);
  // The header goes last, since freeing the blocks reads the callback and user data from it.
  table->callback(table->userData, table, 0);
  return 0;
}

int thumbnailTableSet(ThumbnailTable* table, const char* name, int32_t value, const void* data, int32_t length) {
  if (table == nullptr || name == nullptr || length < 0) return -1;
  // Must run before the sizes are computed, because it lowers the count and both blob sizes. Its
  // -1 only means there was nothing to replace.
  thumbnailTableRemove(table, name);
  const size_t nameBytes = std::strlen(name) + 1;
  const size_t entries = static_cast<size_t>(table->count + 1) * sizeof(ThumbnailEntry);
  const size_t names = static_cast<size_t>(table->nameSize) + nameBytes;
  const size_t bytes = static_cast<size_t>(table->dataSize) + static_cast<size_t>(length);
  // Sizes and offsets are stored as signed 32-bit numbers, so neither blob may pass 0x7FFFFFFF
  // bytes.
  if (names > 0x7FFFFFFFu || bytes > 0x7FFFFFFFu) return -1;
  // Each block grows on its own; a later failure leaves the earlier blocks
  // larger than the table says, which the sizes below still describe.
  if (!resize(table, &table->entries, entries)) return -1;
  if (!resize(table, &table->names, names)) return -1;
  if (length > 0 && !resize(table, &table->data, bytes)) return -1;
  // The new entry starts at the old ends of the blobs. With a name size of 6 and a data size of
  // 100, adding "ab" with 20 bytes gives offsets 6 and 100, then sizes 9 and 120.
  ThumbnailEntry& entry = table->entries[table->count];
  entry.value = value;
  entry.nameOffset = table->nameSize;
  entry.dataOffset = table->dataSize;
  std::memcpy(table->names + table->nameSize, name, nameBytes);
  if (length > 0) {
    if (data != nullptr) std::memcpy(table->data + table->dataSize, data, static_cast<size_t>(length));
  }
  // The count and sizes change only once all the resizes have succeeded, so a failure never
  // exposes a half-written entry.
  table->count += 1;
  table->nameSize = static_cast<int32_t>(names);
  table->dataSize = static_cast<int32_t>(bytes);
  return 0;
}

int thumbnailTableRemove(ThumbnailTable* table, const char* name) {
  const int i = findEntry(table, name);
  if (i < 0) return -1;
  const ThumbnailEntry removed = table->entries[i];
  // Both lengths are measured before anything moves: one reads the name bytes, the other the next
  // entry's offset.
  const int32_t nameBytes = static_cast<int32_t>(std::strlen(table->names + removed.nameOffset)) + 1;
  const int32_t dataBytes = entryLength(table, i);
  std::memmove(table->names + removed.nameOffset, table->names + removed.nameOffset + nameBytes,
               static_cast<size_t>(table->nameSize - removed.nameOffset - nameBytes));
  if (dataBytes > 0) {
    std::memmove(table->data + removed.dataOffset, table->data + removed.dataOffset + dataBytes,
                 static_cast<size_t>(table->dataSize - removed.dataOffset - dataBytes));
  }
  // Removing the middle of three entries with data offsets 0, 10 and 25 takes out 15 bytes, so the
  // third entry moves to slot 1 with offset 10.
  for (int k = i + 1; k < table->count; ++k) {
    ThumbnailEntry e = table->entries[k];
    e.nameOffset -= nameBytes;
    e.dataOffset -= dataBytes;
    table->entries[k - 1] = e;
  }
  table->count -= 1;
  table->nameSize -= nameBytes;
  table->dataSize -= dataBytes;
  // Shrinking keeps the contents; a failed shrink keeps the larger block.
  resize(table, &table->entries, static_cast<size_t>(table->count) * sizeof(ThumbnailEntry));
  // A size that has fallen to 0 frees its block and clears the pointer, so the next set allocates
  // afresh.
  resize(table, &table->names, static_cast<size_t>(table->nameSize));
  resize(table, &table->data, static_cast<size_t>(table->dataSize));
  return 0;
}

int thumbnailTableGetData(const ThumbnailTable* table, const char* name, void* destination, int32_t capacity) {
  const int i = findEntry(table, name);
  if (i < 0) return -1;
  const int32_t length = entryLength(table, i);
  // Too small a capacity gives the same -1 as an absent name; asking for the data size first tells
  // them apart.
  if (length > capacity) return -1;
  if (length > 0) std::memcpy(destination, table->data + table->entries[i].dataOffset, static_cast<size_t>(length));
  return 0;
}

int32_t thumbnailTableGetDataSize(const ThumbnailTable* table, const char* name) {
  const int i = findEntry(table, name);
  return i < 0 ? -1 : entryLength(table, i);
}

const char* thumbnailTableGetName(const ThumbnailTable* table, int index) {
  if (table == nullptr || index < 0 || index >= table->count) return nullptr;
  return table->names + table->entries[index].nameOffset;
}

int32_t thumbnailTableGetValue(const ThumbnailTable* table, const char* name) {
  const int i = findEntry(table, name);
  return i < 0 ? kwThumbnailNoValue : table->entries[i].value;
}

const uint8_t* thumbnailTableGetEntryData(const ThumbnailTable* table, int index, int32_t* length) {
  // On this path the caller's length is left untouched.
  if (table == nullptr || index < 0 || index >= table->count) return nullptr;
  if (length != nullptr) *length = entryLength(table, index);
  return table->data + table->entries[index].dataOffset;
}

int32_t thumbnailTableGetEntryValue(const ThumbnailTable* table, int index) {
  if (table == nullptr || index < 0 || index >= table->count) return kwThumbnailNoValue;
  return table->entries[index].value;
}

int thumbnailTableGetBlockCount(const ThumbnailTable* /*table*/) { return kwThumbnailBlockCount; }

int32_t thumbnailTableGetBlockSize(const ThumbnailTable* table, int block) {
  if (table == nullptr) return 0;
  switch (block) {
    case 0: return table->count * kwThumbnailEntryBytes;
    case 1: return table->nameSize;
    case 2: return table->dataSize;
    default: return 0;
  }
}

void* thumbnailTableGetBlock(ThumbnailTable* table, int block) {
  if (table == nullptr) return nullptr;
  switch (block) {
    case 0: return table->entries;
    case 1: return table->names;
    case 2: return table->data;
    default: return nullptr;
  }
}

int thumbnailTableSetBlockSize(ThumbnailTable* table, int block, int32_t size) {
  if (table == nullptr || size < 0) return -1;
  const size_t n = static_cast<size_t>(size);
  switch (block) {
    case 0:
      if (!resize(table, &table->entries, n)) return -1;
      // The count follows the block size, so 36 bytes give 3 entries. Bytes gained by growing are
      // unset until the caller fills them.
      table->count = size / kwThumbnailEntryBytes;
      return 0;
    case 1:
      if (!resize(table, &table->names, n)) return -1;
      table->nameSize = size;
      return 0;
    case 2:
      if (!resize(table, &table->data, n)) return -1;
      table->dataSize = size;
      return 0;
    default:
      return 0;
  }
}

int thumbnailTableValidate(const ThumbnailTable* table, char* reason, size_t capacity) {
  auto fail = [&](const char* text, int index) {
    if (reason != nullptr && capacity > 0) std::snprintf(reason, capacity, "%s (entry %d)", text, index);
    return 1;
  };
  if (table == nullptr) return fail("no table", -1);
  // A zero at the very end makes every string that starts inside the blob stop inside it.
  if (table->nameSize > 0 && table->names[table->nameSize - 1] != 0) return fail("the name blob does not end with a zero", -1);
  int32_t previous = 0;
  for (int i = 0; i < table->count; ++i) {
    const ThumbnailEntry& e = table->entries[i];
    if (e.nameOffset < 0 || e.nameOffset >= table->nameSize) return fail("a name offset is outside the name blob", i);
    // Equal offsets are allowed, since they mean an empty entry: 0, 10 and 10 with a data size of
    // 10 give lengths 10, 0 and 0.
    if (e.dataOffset < previous || e.dataOffset > table->dataSize) {
      return fail("a data offset is outside the data blob or out of order", i);
    }
    previous = e.dataOffset;
  }
  return 0;
}

}  // namespace Core
