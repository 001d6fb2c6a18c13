#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/vector.h"
#include "core/object/handles/memory_handle.h"
#include "core/runtime/result.h"
#include "core/runtime/text/string_ref.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/vertex_format.h"

// Vertex and index buffers: the platform-independent geometry of object
// files. Each keeps its data in a memory handle (the "Vertex" pool), is
// locked for access (an exclusive lock of the handle: one user at a time),
// converts to the formats of a platform, and keeps its bytes in the
// running platform's byte order in memory and in its format's platform's
// byte order in files. The index formats of every platform are built when
// kwIndexFormat registers and are found by name ("indexformats").
//
// Buffers read from object files are checked before anything reads them:
// strip counts summing to the stored total, a data block holding what the
// format's layout needs, pack data for every fixed-point element, and for
// index data a sound index format. A buffer that fails is refused: reported
// and emptied (no data, no strips).

namespace Gfx {

class kwVertexArray;
class kwIndexArray2;
class kwIndexFormat;

// Byte order of a graphics platform's files: little-endian for 0 to 14
// except WII, XENON, PS3 and CAFE.
bool kwIsLittleEndianPlatform(int platform);

#define KW_FIELDS_kwVertexBuffer(F)                                                                              \
  F(_vertexCount, kwUnsignedIntMetaField)                                                                        \
  F(_vertexCountArray, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedIntMetaField>(), kwDestruct())         \
  F(_data, kwMemoryRefHandleMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>())                            \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>())                                                 \
  F(_primitiveType, kwEnumMetaField, kwEnumOf{&KW_GFX_DRAW_getMetaEnum})                                         \
  F(_packData, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>(), kwDestruct())                \
  F(_vertexArray, kwObjectRefMetaField, kwRefersTo<kwVertexArray>(), kwNotCounted(), kwNotPersistent(), kwDeepCopy{1}) \
  F(_vertexArrayRefCount, kwIntMetaField, kwNotPersistent())

class kwVertexBuffer : public Core::kwObject {
  KW_CLASS(kwVertexBuffer, Core::kwObject, KW_FIELDS_kwVertexBuffer)
  kwVertexBuffer() = default;

  // Sets the format, primitive type and strip counts (and fresh pack
  // data); the byte size the data needs.
  size_t configure(const unsigned* counts, unsigned stripCount, kwVertexFormat* format, KW_GFX_DRAW primitiveType);
  size_t configure(unsigned vertexCount, kwVertexFormat* format, KW_GFX_DRAW primitiveType);
  // Allocates the data (aligned for the format's platform) and lets the
  // platform format prepare it; 0, or 1 without memory or when preparing
  // failed (the buffer then has no data).
  int allocateData(size_t size);
  // Locks the data (exclusive, waiting); 1 when it cannot be locked or
  // there is none.
  int lock(kwVertexLock& out, kwVertexLock::LockingType type);
  void unlock(kwVertexLock& lock);
  // A dynamic buffer (createDynamicVertexBuffer): a write lock (locking
  // type 1) over its storage, 0, or 1 when it has none or was written
  // already; unmap hands the written vertices to the device, after which
  // the buffer's storage is the attribute's that draws it.
  int mapForWrite(kwVertexLock& out, kwVertexLock::LockingType type);
  void unmap(kwVertexLock& lock);
  // Re-formats the data into another format (1 without data or memory;
  // the buffer then keeps its data).
  int convertToFormat(kwVertexFormat* format);
  // Moves the buffer to a platform format (a copy of its format bound to
  // it); 0 when it is there already.
  int setPlatformFormat(kwVertexFormatPlatform* platformFormat);
  // Reverses the byte order of the data and the pack data element by
  // element (single bytes stay; elements sharing storage are swapped once,
  // through the element they share).
  void swapByteOrder();
  // A user of the shared platform array lets go; the last one releases it
  // through the current visual context.
  void releaseVertexArray();

  unsigned* getStripCounts() const { return static_cast<unsigned*>(_vertexCountArray.getData()); }
  unsigned getStripCount() const { return static_cast<unsigned>(_vertexCountArray.getSize() / sizeof(unsigned)); }
  // Whether the data must be swapped between files and memory.
  bool needsSwap() const;
  // The checks of a buffer read from a file (see above); true when sound.
  bool checkLoaded();

  void onFileLoaded() override;
  void preparePlatformWrite() override;
  void finishPlatformWrite() override;

  uint32_t _vertexCount = 0;         // total vertices
  Core::kwMemory _vertexCountArray;  // unsigned counts, one per strip (owned)
  Core::kwMemoryHandle _data;        // the vertex data ("Vertex" pool)
  kwVertexFormat* _format = nullptr; // counted
  int _primitiveType = 0;            // KW_GFX_DRAW
  Core::kwMemory _packData;          // one word per fixed-point element (owned)
  kwVertexArray* _vertexArray = nullptr;  // the platform array of all users; not counted, not saved
  int _vertexArrayRefCount = 0;           // its users
};

// A locked view of index data (a plain record filled by kwIndexBuffer::lock;
// host record, never written).
struct kwIndexArrayLock {
  int _lockingType = 0;          // 0 read, 1 write, 2 read-write
  int _indexSize = 0;            // bytes of one index
  uint8_t* _start = nullptr;     // first byte of the data
  uint8_t* _cursor = nullptr;    // the writer's position (start when locked)
  uint8_t* _end = nullptr;       // end of the layout (before the alignment)
  uint16_t _headerSize = 0;      // bytes before every strip
  uint16_t _indicesPerVertex = 0;
  unsigned* _stripCounts = nullptr;
  int _stripCount = 0;
  uint8_t _hasRestartIndices = 0;
};

// The library's index-array lock records (static storage; their memory
// pool is the visual context's).
Core::kwVector<kwIndexArrayLock>& kwGetIndexArrayLocks();

#define KW_FIELDS_kwIndexFormat(F)                                                                          \
  F(_indexType, kwEnumMetaField, kwEnumOf{&KW_INDEX_TYPE_getMetaEnum}, kwDefault(int{KW_INDEX_TYPE_INT16}))   \
  F(_platform, kwEnumMetaField, kwEnumOf{&KW_GFX_PLATFORM_getMetaEnum}, kwDefault(int{KW_GFX_PLATFORM_DEFAULT})) \
  F(_headerSize, kwUnsignedIntMetaField)                                                                    \
  F(_alignment, kwUnsignedIntMetaField, kwDefault(4u))                                                      \
  F(_hasRestartIndices, kwBoolMetaField)                                                                    \
  F(_dynamic, kwBoolMetaField, kwDefault(true))

// The layout of index data: index size, header bytes before every strip,
// restart entries between strips, alignment, and the usage of its element
// buffers.
class kwIndexFormat : public Core::kwObject {
  KW_CLASS(kwIndexFormat, Core::kwObject, KW_FIELDS_kwIndexFormat)
  kwIndexFormat() = default;

  // "i8", "i16" or "i32", then for platforms other than 0 the platform's
  // name after "KW_GFX_PLATFORM" ("i16_QUERN"); empty for other sizes.
  static Core::kwStringRef makeName(int indexSize, int platform);
  // A new format for a name that parses, else null.
  static kwIndexFormat* createFromName(const char* name);
  static kwIndexFormat* findByName(const char* name);
  // The built-in format of a size and platform, trying the next size of the
  // cycle 1, 2, 4 when there is none (three sizes at most); null when none.
  static kwIndexFormat* findPlatformFormat(int indexSize, int platform);
  static unsigned getIndicesPerVertex(const kwIndexFormat* format, const kwVertexFormat* vertexFormat);
  // Bytes of the layout for the strip counts, before and after rounding
  // up to the alignment.
  static uint64_t getLayoutEnd(const kwIndexFormat* format, const unsigned* counts, unsigned stripCount,
                               const kwVertexFormat* vertexFormat);
  static uint64_t getDataSize(const kwIndexFormat* format, const unsigned* counts, unsigned stripCount,
                              const kwVertexFormat* vertexFormat);
  // Zeroes the data and writes the strip headers and the restart entries.
  static void initializeIndexData(const kwIndexFormat* format, void* data, const unsigned* counts, unsigned stripCount,
                                  int primitiveType, const kwVertexFormat* vertexFormat);
  // The built-in formats (kwIndexFormat's registration runs them).
  static void registerPlatformFormats();
  static void unregisterPlatformFormats();
  // Whether a format read from a file can be used (index size 1, 2 or 4, a
  // power-of-two alignment, a platform below 14, headers below 64 KiB).
  bool isSound() const;

  int _indexType = KW_INDEX_TYPE_INT16;      // bytes of one index
  int _platform = KW_GFX_PLATFORM_DEFAULT;   // 0: platform-independent
  uint32_t _headerSize = 0;                  // bytes in front of every strip
  uint32_t _alignment = 4;                   // the data size is rounded up to it and allocated with it
  bool _hasRestartIndices = false;           // an all-ones entry between strips
  bool _dynamic = true;                      // GL_DYNAMIC_DRAW element buffers, else GL_STATIC_DRAW
};

#define KW_FIELDS_kwIndexBuffer(F)                                                                           \
  F(_indexCount, kwUnsignedIntMetaField)                                                                     \
  F(_indexCountArray, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedIntMetaField>(), kwDestruct())      \
  F(_data, kwMemoryRefHandleMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>())                        \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwIndexFormat>(), kwDeepCopy{1})                               \
  F(_primitiveType, kwEnumMetaField, kwEnumOf{&KW_GFX_DRAW_getMetaEnum})                                     \
  F(_vertexFormat, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>())                                       \
  F(_indexArray, kwObjectRefMetaField, kwRefersTo<kwIndexArray2>(), kwNotCounted(), kwNotPersistent())       \
  F(_indexArrayRefCount, kwIntMetaField, kwNotPersistent())

class kwIndexBuffer : public Core::kwObject {
  KW_CLASS(kwIndexBuffer, Core::kwObject, KW_FIELDS_kwIndexBuffer)
  kwIndexBuffer() = default;

  // The byte size the data needs (0 without a format or a vertex format).
  size_t configure(const unsigned* counts, unsigned stripCount, kwIndexFormat* format, KW_GFX_DRAW primitiveType,
                   kwVertexFormat* vertexFormat);
  // True when no memory was obtained.
  bool allocateData(size_t size);
  int lock(kwIndexArrayLock& out, int type);
  void unlock(kwIndexArrayLock& lock);
  // Converts to the platform's format of the same index size (or the next
  // of the cycle); 1 when there is none or the conversion is refused.
  int setPlatform(int platform);
  // Re-lays the indices out in another format. Refused (1, the buffer
  // kept) when it has no data, when the memory cannot be had, or when an
  // index does not fit the new size (65536 or more into 16 bits, 256 or
  // more into 8).
  int convertFormat(kwIndexFormat* format);
  void swapIndexBytes();

  unsigned* getStripCounts() const { return static_cast<unsigned*>(_indexCountArray.getData()); }
  unsigned getStripCount() const { return static_cast<unsigned>(_indexCountArray.getSize() / sizeof(unsigned)); }
  bool needsSwap() const;
  bool checkLoaded();

  void onFileLoaded() override;
  void preparePlatformWrite() override;
  void finishPlatformWrite() override;

  uint32_t _indexCount = 0;          // total indices (restart entries not counted)
  Core::kwMemory _indexCountArray;   // unsigned counts, one per strip (owned)
  Core::kwMemoryHandle _data;        // the index data ("Vertex" pool)
  kwIndexFormat* _format = nullptr;  // counted; shared on full copy
  int _primitiveType = 0;            // KW_GFX_DRAW
  kwVertexFormat* _vertexFormat = nullptr;  // counted
  kwIndexArray2* _indexArray = nullptr;     // the platform array of all users; not counted, not saved
  int _indexArrayRefCount = 0;
};

}  // namespace Gfx
