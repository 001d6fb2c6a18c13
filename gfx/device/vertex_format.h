#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/result.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/vertex_blender.h"
#include "gfx/device/vertex_data.h"
#include "gfx/device/vertex_element.h"
#include "gfx/device/vertex_types.h"
#include "math/matrix44.h"

// Vertex formats: an element list ended by a record of type 44, laid out
// into offsets, stream strides and a vertex size; the platform vertex
// formats that bind a format to one graphics platform (attribute records,
// alignment, fraction bits of fixed-point elements, the software-blended
// twin); the vertex lock and element accessors through which all code reads
// and writes vertex data element by element.
//
// Formats are shared by reference; their layout changes only through
// setElements and platform binding, which callers do before sharing them.
// The platform table is written only during registration and shut-down.

namespace Gfx {

class kwVertexFormat;
class kwVertexFormatPlatform;

// A locked view of vertex data (a plain record on the caller's stack; it
// owns neither the data nor the format). Host record, never written.
struct kwVertexLock {
  enum LockingType : int { kLockRead = 0, kLockWrite = 1, kLockReadWrite = 2 };

  LockingType _lockingType = kLockRead;
  kwVertexFormat* _format = nullptr;          // not counted
  unsigned* _stripCounts = nullptr;           // vertex count of each strip
  unsigned _stripCount = 0;
  uint8_t* _streams[kwMaxVertexStreams] = {}; // data of each stream
  unsigned _vertexCount = 0;                  // sum of the strip counts
  KW_GFX_DRAW _primitiveType = KW_GFX_DRAW_TRIANGLES;
  void* _packData = nullptr;                  // one word per fixed-point element

  kwVertexLock() = default;
  kwVertexLock(void* data, kwVertexFormat* format, unsigned* counts, unsigned stripCount, KW_GFX_DRAW primitiveType,
               void* packData, LockingType type);

  // The accessor of the element with the usage and usage index: its first
  // vertex (begin, with the type's converters) or one past its last vertex
  // (end, no converters). All zero when the element is absent or the
  // platform format stops it.
  kwVertexElementAccessor begin(int usage, unsigned usageIndex) const;
  kwVertexElementAccessor end(int usage, unsigned usageIndex) const;
  bool hasData() const { return _streams[0] != nullptr; }
};

// One record of a platform format's data per element (the end record
// included), 16-byte aligned: the OpenGL ES component type and count, and
// the unpack matrix of a packed element.
struct alignas(16) kwVertexAttributeRecord {
  uint32_t _glType = 0;   // GL_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE or GL_SHORT
  uint32_t _count = 0;    // components
  Math::kwMatrix44f _unpack;
};

#define KW_FIELDS_kwVertexFormat(F)                                                                          \
  F(_vertexSize, kwUnsignedIntMetaField)                                                                     \
  F(_elements, kwMemoryRefMetaField, kwElementsOf<kwVertexElementMetaField>(), kwDestruct())                 \
  F(_platformData, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>(), kwDestruct())        \
  F(_platform, kwEnumMetaField, kwEnumOf{&KW_GFX_PLATFORM_getMetaEnum})                                      \
  F(_softwareBlendedFormat, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>())                              \
  F(_blender, kwObjectRefMetaField, kwRefersTo<kwVertexBlender>())                                           \
  F(_dynamic, kwBoolMetaField)                                                                               \
  F(_platformFormat, kwObjectRefMetaField, kwRefersTo<kwVertexFormatPlatform>(), kwDeepCopy{1})              \
  F(_streams, kwMemoryRefMetaField, kwElementsOf<kwVertexStreamMetaField>(), kwDestruct())                   \
  F(_hashCode, kwUnsignedIntMetaField)                                                                       \
  F(_softwareBlendedMultistreamFormat, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>())                   \
  F(_enableSoftwareBlending, kwBoolMetaField, kwDefault(true))

class kwVertexFormat : public Core::kwObject {
  KW_CLASS(kwVertexFormat, Core::kwObject, KW_FIELDS_kwVertexFormat)
  kwVertexFormat() = default;

  // Binds a platform-less format stored for a platform to that platform's
  // format. A format read from a file is finished by finishLoaded.
  void userInstantiate(bool fromFile) override;
  void onFileLoaded() override;
  // Once per format read from a file (readers complete objects before or
  // after their fields are read; buffers ask for it before they look at
  // their format): checked and refused when bad (checkLoaded), bound to the
  // platform it names, given attribute records that fit its list when
  // bound, and a hash when it has none.
  void finishLoaded();

  // Installs a copy of the list (up to and including its end record) and
  // lays it out. Refused (1, the format unchanged, reported) for a list
  // that names a type without a record, a stream beyond 7 or a shared
  // element that is not in the list.
  Keel::kwResult setElements(const kwVertexElement* elements);

  // The element records (null when the format has none) and how many
  // there are before the end record.
  const kwVertexElement* getElements() const { return static_cast<const kwVertexElement*>(_elements.getData()); }
  kwVertexElement* getElements() { return static_cast<kwVertexElement*>(_elements.getData()); }
  int getElementCount() const;
  int getElementIndex(const kwVertexElement* element) const;
  const kwVertexElement* findElement(int usage) const;
  const kwVertexElement* findElement(int usage, unsigned usageIndex) const;
  bool hasUsage(int usage) const { return findElement(usage) != nullptr; }
  // Streams: the records of the stream table (0 without one), and the
  // stride of a stream (`_vertexSize` without a table; not checked).
  int getStreamTableCount() const { return static_cast<int>(_streams.getSize() / sizeof(kwVertexStream)); }
  unsigned getStreamSize(int stream) const;
  // Streams the data of a vertex lock has (1 without a table).
  int getStreamCount() const;
  unsigned getBlendIndexCount() const;
  // The alignment of each stream's data: the platform format's, else the
  // platform-0 format's, else 4.
  size_t getStreamAlignment() const;

  uint8_t* getElementPointer(const kwVertexElement* element, unsigned vertex, void* base) const;
  // The element's word in a pack-data block, or null (element null, not
  // packed, or no block).
  static uint32_t* getElementPackData(void* packData, const kwVertexElement* element);
  // Elements of pack type 2 (each has one word of pack data).
  unsigned getFixedPointElementCount() const;
  size_t getPackDataSize() const { return 4u * getFixedPointElementCount(); }

  // Bytes of data for v vertices in every stream, and the offset of stream
  // k (Algorithms of the layout).
  size_t getDataSizeForVertexCount(unsigned vertices) const;
  size_t getStreamOffset(int streams, unsigned vertices) const;
  // Bytes of vertex data for the strip counts: the platform format decides
  // when there is one.
  size_t getDataSize(const unsigned* counts, unsigned stripCount, KW_GFX_DRAW primitiveType) const;

  // Platform binding: 0, or the failure of the platform formats.
  Keel::kwResult setPlatformFormat(kwVertexFormatPlatform* platformFormat);
  Keel::kwResult setPlatform(int platform);
  // The platform of the platform format, 0 without one.
  int getPlatform() const;
  kwVertexFormatPlatform* getPlatformFormat() const { return _platformFormat; }
  // The attribute records of the platform data (null without them).
  kwVertexAttributeRecord* getAttributeRecords() { return static_cast<kwVertexAttributeRecord*>(_platformData.getData()); }
  const kwVertexAttributeRecord* getAttributeRecords() const {
    return static_cast<const kwVertexAttributeRecord*>(_platformData.getData());
  }

  // The first blender of the list whose rating is above all before it and
  // above 0.
  void chooseBlender();
  // 32-bit FNV-1a over the element block, end record included.
  uint32_t computeHash() const;

  // Checks a format read from a file: every type has a record, streams are
  // below 8 and have their table, shared elements name list elements, the
  // end record lies inside the block, and offsets, pack-data offsets,
  // strides and the vertex size match the layout (each element inside its
  // stride). A bad format is refused: reported, its element list emptied
  // and unbound. True when it is sound.
  bool checkLoaded();
  // Whether the format was refused when it was read.
  bool isRefused() const { return _refused; }

  uint32_t _vertexSize = 0;     // bytes of one vertex over all streams
  Core::kwMemory _elements;     // kwVertexElement records, ended by type 44 (owned)
  Core::kwMemory _platformData; // kwVertexAttributeRecord per element (owned, 16-byte aligned)
  int _platform = 0;            // KW_GFX_PLATFORM a stored format was made for
  kwVertexFormat* _softwareBlendedFormat = nullptr;  // counted
  kwVertexBlender* _blender = nullptr;               // counted
  bool _dynamic = false;
  kwVertexFormatPlatform* _platformFormat = nullptr; // counted; shared on full copy
  Core::kwMemory _streams;      // kwVertexStream records, one per stream, when there are several (owned)
  uint32_t _hashCode = 0;
  kwVertexFormat* _softwareBlendedMultistreamFormat = nullptr;  // counted; stored and copied only
  bool _enableSoftwareBlending = true;

 private:
  // Lays out `_elements` (offsets, pack-data offsets, strides, vertex size).
  void layOut();
  bool _refused = false;       // runtime only
  bool _loadFinished = false;  // runtime only
};

#define KW_FIELDS_kwVertexFormatPlatformMetaObject(F) F(_format, kwObjectRefMetaField, kwRefersTo<Core::kwObject>())

// Meta objects of the platform vertex formats: each holds the single
// instance of its class, made when the class registers.
class kwVertexFormatPlatformMetaObject : public Core::kwMetaObject {
  KW_CLASS(kwVertexFormatPlatformMetaObject, Core::kwMetaObject, KW_FIELDS_kwVertexFormatPlatformMetaObject)
  kwVertexFormatPlatformMetaObject() = default;
  Core::kwObject* _format = nullptr;  // counted
};

#define KW_FIELDS_kwVertexFormatPlatform(F) F(_disableSoftwareBlending, kwBoolMetaField)

// How one graphics platform stores and draws vertex data.
class kwVertexFormatPlatform : public Core::kwObject {
  KW_CLASS(kwVertexFormatPlatform, Core::kwObject, KW_FIELDS_kwVertexFormatPlatform)
  kwVertexFormatPlatform() = default;

  virtual int getPlatform() const { return KW_GFX_PLATFORM_DEFAULT; }
  virtual size_t getDataSize(const kwVertexFormat* format, const unsigned* counts, unsigned stripCount,
                             KW_GFX_DRAW primitiveType) const;
  // Hooks of kwVertexLock::begin and end: non-zero stops the accessor.
  virtual int beginElement(const kwVertexFormat*, const kwVertexElement*, const kwVertexLock&,
                           kwVertexElementAccessor&) const {
    return 0;
  }
  virtual int endElement(const kwVertexFormat*, const kwVertexElement*, const kwVertexLock&,
                         kwVertexElementAccessor&) const {
    return 0;
  }
  virtual size_t getAlignment() const { return 4; }
  // Builds the format's `_platformData`; 0 success, 1 failure.
  virtual int createPlatformData(kwVertexFormat*, bool /*enableSoftwareBlending*/) { return 1; }
  // Before the format leaves this platform format; non-zero vetoes.
  virtual int releasePlatformData(kwVertexFormat*) { return 0; }
  virtual void finishDataConversion(kwVertexFormat* format, kwVertexLock& lock) { prepareData(format, lock); }
  // On new or converted data; 0 success.
  virtual int prepareData(kwVertexFormat*, kwVertexLock&) { return 0; }
  virtual void buildSoftwareBlendedFormat(kwVertexFormat*) {}
  virtual uint8_t* getElementPointer(const kwVertexFormat* format, const kwVertexElement* element, unsigned vertex,
                                     void* base) const;
  virtual void computeFractionBits(const kwVertexElement* element, kwVertexLock& destination,
                                   const kwVertexLock& source);
  virtual void updateUnpackMatrices(kwVertexLock&) {}
  virtual bool isDefaultPlatformFormat() const { return false; }

  bool _disableSoftwareBlending = false;  // read by nothing here
};

// The running platform's format.
class kwVertexFormatQuern : public kwVertexFormatPlatform {
  KW_CLASS(kwVertexFormatQuern, kwVertexFormatPlatform, KW_NO_FIELDS)
  kwVertexFormatQuern() = default;
  int getPlatform() const override { return KW_GFX_PLATFORM_QUERN; }
  size_t getAlignment() const override { return 4; }
  int createPlatformData(kwVertexFormat* format, bool enableSoftwareBlending) override;
  int prepareData(kwVertexFormat* format, kwVertexLock& lock) override;
  void buildSoftwareBlendedFormat(kwVertexFormat* format) override;
  void updateUnpackMatrices(kwVertexLock& lock) override;
  bool isDefaultPlatformFormat() const override { return true; }
};

// ---- Plain functions ----

// The platform table: the registered platform format of a platform, or
// null (platform 0 has none in this program).
kwVertexFormatPlatform* kwGetVertexFormatPlatform(int platform);
// Its alignment, 4 when none is registered.
size_t kwGetPlatformVertexAlignment(int platform);
// The registry (kwVertexFormat's registration runs them).
void kwRegisterVertexFormatPlatform(Core::kwMetaObject* meta);
void kwReleaseVertexFormatPlatforms();

// Primitives of a vertex or index count in strips.
unsigned kwGetPrimitiveCount(unsigned count, unsigned strips, int primitiveType);

// The fraction bits the rule gives an element of pack type 2 for the
// source's data (used when the destination's format has no platform
// format); written into the destination's pack data when it has some.
void kwComputeFractionBits(const kwVertexElement* element, kwVertexLock& destination, const kwVertexLock& source);
// The lane-wise minimum and maximum of an element over a lock's vertices.
void kwComputeElementBounds(int usage, unsigned usageIndex, const kwVertexLock& lock, Math::kwVec4f& minimum,
                            Math::kwVec4f& maximum);
// Moves vertex data from the source lock into the destination lock (the
// formats may differ, the vertex counts are the same); 0.
Keel::kwResult kwConvertVertexData(kwVertexLock& destination, const kwVertexLock& source);

}  // namespace Gfx
