#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/io/kwb/kwb_layout.h"
#include "core/io/kwb/kwb_stream.h"
#include "core/io/kwb/kwb_write_plan.h"
#include "core/io/objects/directory.h"
#include "core/object/meta/raw_record.h"
#include "core/object/containers/memory_block.h"
#include "core/object/registration/class_registration_macros.h"

// kwKWBFile: the reader and writer of KWB object files (kwb_format.h).
//
// It is an in-file directory: while it reads or writes, its list holds one
// directory entry per object, memory block or outside reference of the
// file, and the entries create, fill and link their objects and blocks
// through the file operations below (class and kind tables, object
// records, the memory-block stream).
//
// Reading does not trust the file. The whole image is read into one
// Temporary block and every section is located and checked before it is
// used (kwKWBLocateSections, the section decoders); records are bounded by
// their section and by their own size word, every class, kind, entry,
// record, string and pool position is checked against its table. A bad
// file fails the read (-1) with a report; it never reads outside the image.
//
// Classes are matched by name. Stored fields are mapped onto the running
// class's persistent fields with a correction for fields that classes above
// gained since the file was written (see buildFieldMap). A class the
// program lacks fails the read, unless the process-wide blind-objects
// setting ("Core/@blindObjects") is on: a class is then made from the
// file's description under its parent (never under an abstract parent).
//
// Writing (version 12 only) collects every object reachable from the info
// list into entries, builds every section in a buffer of its own and writes
// them in file order, in this machine's byte order or, with `_endianSwap`,
// in the opposite one.
//
// The reader takes the whole file in one chunk (`_chunk`, `_chunkSize` its
// size) instead of refilling a small chunk record by record, and decodes the
// sections in place in it; the section buffers are views into that chunk.

namespace Core {

class kwFile;
class kwIntIntHashTable;
class kwIntList;
class kwMetaField;
class kwMetaFieldList;
class kwMetaObjectList;
class kwObjectDirectory;
class kwRefMetaField;
struct kwObjectLoadParameters;
class kwThumbnailSet;

#define KW_FIELDS_kwKWBFile(F)                                                       \
  F(_magicCookie, kwIntMetaField, kwDefault(0xFADA))                                 \
  F(_magicVersion, kwIntMetaField, kwDefault(12))                                    \
  F(_file, kwObjectRefMetaField, kwRefersTo<kwFile>(), kwNotPersistent())            \
  F(_fileMode, kwEnumMetaField, kwEnumOf{&getFileModeMetaEnum})                                                    \
  F(_hasTemplates, kwBoolMetaField)                                                  \
  F(_entryCount, kwIntMetaField)                                                     \
  F(_indexBufferSize, kwIntMetaField)                                                \
  F(_indexBuffer, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())             \
  F(_stringBufferSize, kwIntMetaField)                                               \
  F(_stringBuffer, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())            \
  F(_entryBufferSize, kwIntMetaField)                                                \
  F(_metaObjectCount, kwIntMetaField)                                                \
  F(_metaObjectBufferSize, kwIntMetaField)                                           \
  F(_metaFieldCount, kwIntMetaField)                                                 \
  F(_metaFieldBufferSize, kwIntMetaField)                                            \
  F(_objectCount, kwIntMetaField)                                                    \
  F(_objectBufferSize, kwIntMetaField)                                               \
  F(_memoryRefCount, kwIntMetaField)                                                 \
  F(_memoryRefBufferSize, kwIntMetaField)                                            \
  F(_userLoadFunction, kwRawRefMetaField, kwNotPersistent())                         \
  F(_forceChunkSize, kwIntMetaField, kwDefault(-1))                                  \
  F(_endianSwap, kwBoolMetaField)                                                    \
  F(_metaObjectBuffer, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())        \
  F(_dirBuf, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())                  \
  F(_objBuf, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())                  \
  F(_mfBuf, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())                   \
  F(_metaFieldListInFile, kwObjectRefMetaField, kwRefersTo<kwMetaFieldList>())       \
  F(_metaObjectListInFile, kwObjectRefMetaField, kwRefersTo<kwMetaObjectList>())     \
  F(_autoOpened, kwIntMetaField)                                                     \
  F(_basePath, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())                \
  F(imf, kwObjectRefMetaField, kwRefersTo<kwMetaField>())                            \
  F(smf, kwObjectRefMetaField, kwRefersTo<kwMetaField>())                            \
  F(_hasInfo, kwBoolMetaField)                                                       \
  F(_hasExternal, kwBoolMetaField)                                                   \
  F(_hasDependencies, kwBoolMetaField)                                               \
  F(_dependencyBuffer, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())        \
  F(_dependencyBufferSize, kwIntMetaField)                                           \
  F(_hasHandleNames, kwBoolMetaField)                                                \
  F(_handleNameBuffer, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())        \
  F(_handleNameBufferSize, kwIntMetaField)                                           \
  F(_sharedEntries, kwBoolMetaField)                                                 \
  F(_infoListPlace, kwIntMetaField, kwDefault(-1))                                   \
  F(_externalDirectoryBuffer, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>()) \
  F(_externalDirectoryBufferSize, kwIntMetaField)                                    \
  F(_previousResourceFilePath, kwStringMetaField)                                    \
  F(_alignmentBuffer, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())         \
  F(_alignmentBufferSize, kwIntMetaField)                                            \
  F(_alignmentListInFile, kwObjectRefMetaField, kwRefersTo<kwIntList>())             \
  F(_alignmentCount, kwIntMetaField)                                                 \
  F(_objectBufferPlace, kwRawRefMetaField)                                           \
  F(_memoryBufferPlace, kwIntMetaField)                                              \
  F(_chunkSize, kwIntMetaField, kwDefault(-1))                                       \
  F(_chunk, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())                   \
  F(_chunkPlace, kwIntMetaField)                                                     \
  F(_bufferPlace, kwIntMetaField)                                                    \
  F(_bufferSize, kwIntMetaField, kwDefault(-1))                                      \
  F(_memoryBytesCopied, kwIntMetaField)                                              \
  F(_bytesRemainingInChunk, kwIntMetaField)                                          \
  F(_hasCriticalFailure, kwBoolMetaField)                                            \
  F(_autoReadFilePostProcessState, kwBoolMetaField, kwDefault(true))                 \
  F(_autoWriteFilePostProcessState, kwBoolMetaField, kwDefault(true))                \
  F(_readFilePostProcessedState, kwBoolMetaField)                                    \
  F(_useThumbnails, kwBoolMetaField)                                                 \
  F(_assertObjectLifetimes, kwBoolMetaField, kwNotPersistent())                      \
  F(_entryPool, kwObjectRefMetaField, kwRefersTo<kwObjectList>())                    \
  F(_hasMemoryPoolNames, kwBoolMetaField)                                            \
  F(_memoryPoolNameBufferSize, kwIntMetaField)                                       \
  F(_memoryPoolNameBuffer, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())    \
  F(_memoryPoolHandleBufferSize, kwIntMetaField)                                     \
  F(_memoryPoolHandleBuffer, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>())  \
  F(_memoryPoolHandleMap, kwObjectRefMetaField, kwRefersTo<kwIntIntHashTable>())

class kwKWBFile : public kwDirectory {
  KW_CLASS(kwKWBFile, kwDirectory, KW_FIELDS_kwKWBFile)
 public:
  kwKWBFile() = default;
  ~kwKWBFile() override;
  // Drops the shared references of the positions, the reference and
  // alignment lists and the entries, then the base behaviour.
  void userDeallocateFields() override;

  // The operations the KWB file adds after those of kwDirectory, in slot
  // order.
  // The current record: while reading, the next record of the section being
  // read; while writing, the write position in the object buffer.
  virtual void setPlace(const void* place);
  virtual const void* getPlace();
  // Writes this directory to path (null: the open `_file`); the number of
  // entries written, 0 on failure.
  virtual int writeFile(const char* path);
  // readFile (kwDirectory's): reads path (null: the open `_file`) into this
  // directory; 0 on success (getEntryCount() then says how many entries the
  // file had), 1 on failure.
  virtual int readFilePostProcess();
  virtual int postProcessWithExternals();
  virtual int writeFilePostProcess();
  virtual int readMemoryBlocks();
  virtual int writeMemoryBlocks();

  int readFile(const char* path) override;

  // File operations of the in-file directory.
  bool isObjectFile() const override { return true; }
  kwMetaObject* getFileMetaObject(int index) override;
  int getFileKindCount() const override;
  kwMetaField* getFileKind(int index) override;
  int getFileVersion() const override { return _magicVersion; }
  int getFileAlignment(int position) const override;
  bool isEndianSwap() const override { return _endianSwap; }
  void setCriticalFailure() override;
  bool hasCriticalFailure() const override { return _hasCriticalFailure; }
  int readBlock(void* buffer, int size) override;
  int writeBlock(const void* data, int size) override;
  int writeElementBlock(kwMetaField* type, const void* elements, int count, int hostSize, int fileSize) override;
  void countMemoryForWrite(int bytes) override;
  int readObjectRecord(kwObject* object, kwMetaObject* meta) override;
  int skipObjectRecord() override;
  int writeObjectRecord(kwObject* object) override;
  int registerObjectForWrite(kwObject* object, kwMetaObject* meta) override;
  kwObjectList* getEntryPoolList(kwMetaObject* entryClass) override;
  const char* getBasePath() const override { return static_cast<const char*>(_basePath.getData()); }
  int getBytesAvailable(const void* source) const override;
  void* const* getReadObjectTable(int* count, const uint8_t** isObject) override;

  // Loads a dependency through the object stream manager under a name;
  // with "Core/@blindDependencies" an empty directory of that name stands
  // in for one that cannot be loaded. The directory with one reference for
  // the caller, or null.
  static kwObjectDirectory* loadDependency(const char* path, const char* name, bool blocking,
                                           const kwObjectLoadParameters* parameters);

  // The process-wide "Core/@blindObjects" flag, read when the class
  // finishes registration (tests set it directly).
  static bool getBlindObjects();
  static void setBlindObjects(bool on);
  static void readBlindObjectsSetting();

  // Registered fields, declared in the class's memory order (their
  // registration order is that of the field list above).
  //
  // Reading takes the whole file into `_chunk` (one chunk of `_chunkSize`
  // bytes) and decodes the sections in place: each section buffer is then a
  // view into the chunk that does not own its bytes. Writing builds each
  // section in its own buffer (owned, Temporary pool) and writes them in
  // file order. Both kinds of buffer are dropped with the read or write
  // state.
  int _chunkPlace = 0;
  int _bufferPlace = 0;
  int _bufferSize = -1;
  kwObjectList* _entryPool = nullptr;  // one entry list per entry class while sharing
  int _magicCookie = 0xFADA;
  int _magicVersion = 12;
  kwFile* _file = nullptr;
  int _fileMode = 0;
  bool _hasTemplates = false;
  int _entryCount = 0;
  int _indexBufferSize = 0;
  kwMemory _indexBuffer;  // the entry index
  int _stringBufferSize = 0;
  kwMemory _stringBuffer;  // the string table
  int _entryBufferSize = 0;
  int _metaObjectCount = 0;
  int _metaObjectBufferSize = 0;
  int _metaFieldCount = 0;
  int _metaFieldBufferSize = 0;
  int _objectCount = 0;
  int _objectBufferSize = 0;
  int _memoryRefCount = 0;
  int _memoryRefBufferSize = 0;
  void* _userLoadFunction = nullptr;
  int _forceChunkSize = -1;
  bool _endianSwap = false;
  kwMemory _metaObjectBuffer;  // the class table
  kwMemory _dirBuf;            // the entry records
  kwMemory _objBuf;            // the object records
  kwMemory _mfBuf;             // the field-kind table
  // Read: the running kind of every kind of the file and the running class
  // of every class record (null where the program has none), by position.
  kwMetaFieldList* _metaFieldListInFile = nullptr;
  kwMetaObjectList* _metaObjectListInFile = nullptr;
  int _autoOpened = 0;
  kwMemory _basePath;  // the read file's folder, zero-terminated
  // Kinds a reader may keep at hand for header words; the section decoders
  // read their words directly, so these stay null here.
  kwMetaField* imf = nullptr;
  kwMetaField* smf = nullptr;
  bool _hasInfo = false;
  bool _hasExternal = false;
  bool _hasDependencies = false;
  kwMemory _dependencyBuffer;
  int _dependencyBufferSize = 0;
  bool _hasHandleNames = false;
  kwMemory _handleNameBuffer;
  int _handleNameBufferSize = 0;
  bool _sharedEntries = false;
  int _infoListPlace = -1;
  kwMemory _externalDirectoryBuffer;
  int _externalDirectoryBufferSize = 0;
  kwStringRef _previousResourceFilePath;
  kwMemory _alignmentBuffer;
  int _alignmentBufferSize = 0;
  kwIntList* _alignmentListInFile = nullptr;  // per alignment position of a version 3-8 file
  int _alignmentCount = 0;
  // Read: the first object record of the chunk.
  void* _objectBufferPlace = nullptr;
  int _memoryBufferPlace = 0;
  int _chunkSize = -1;
  kwMemory _chunk;  // read: the whole file image
  int _memoryBytesCopied = 0;
  int _bytesRemainingInChunk = 0;
  bool _hasCriticalFailure = false;
  bool _autoReadFilePostProcessState = true;
  bool _autoWriteFilePostProcessState = true;
  bool _readFilePostProcessedState = false;
  bool _useThumbnails = false;
  bool _assertObjectLifetimes = false;
  bool _hasMemoryPoolNames = false;
  int _memoryPoolNameBufferSize = 0;
  kwMemory _memoryPoolNameBuffer;
  int _memoryPoolHandleBufferSize = 0;
  kwMemory _memoryPoolHandleBuffer;
  kwIntIntHashTable* _memoryPoolHandleMap = nullptr;  // read: pool id of the file -> running pool id

 private:
  friend struct kwKWBReadSteps;
  friend struct kwKWBWriteSteps;

  // ---- Reading ----
  int readImage(const char* path);
  void viewSections();
  int makeAlignmentList();
  int readThumbnails();
  int readStrings();
  int readKinds();
  int readClasses();
  int readExternals();
  int readDependencies();
  int readHandleNames();
  int readPools();
  int readEntryRecord(kwKWBCursor& at, kwDirEntry** out);
  int readPlainEntries();
  int readSharedEntries();
  int readObjects();
  int checkLists(bool report);
  // The same for the hash tables read.
  int checkHashTables(bool report);
  int checkMemoryHolders();
  void clearUnconvertedBlocks(int from);
  int mapPoolHandle(int stored) const;
  void releaseReadState();
  const char* fileName() const { return _name.c_str(); }

  // ---- Positions of a read ----
  friend class kwKWBObjectLoader;
  // What the passes after the instantiation ask of each position, worked
  // out once: its entry (with shared entries, the one standing for it), the
  // object of an object entry, and what kind both are. The objects of the
  // positions do not change once made, so the passes (and the loader after
  // the read) walk this instead of switching shared entries position by
  // position. Valid from the instantiation until the next read or the
  // release; made again when the entry count no longer matches.
  struct ReadPosition {
    kwDirEntry* entry = nullptr;
    kwObject* object = nullptr;  // object entries only
    uint8_t kind = 0;            // kReadPosition* bits
  };
  static constexpr uint8_t kReadPositionObjectEntry = 1;   // of kwObjectDirEntry
  static constexpr uint8_t kReadPositionPlainEntry = 2;    // exactly a kwObjectDirEntry
  static constexpr uint8_t kReadPositionList = 4;          // the object is a kwDataList
  static constexpr uint8_t kReadPositionTable = 8;         // the object is a kwHashTable
  const std::vector<ReadPosition>& readPositions();
  // One load step for every position: an entry other than a plain object
  // entry takes entryStep, the object of a plain one objectStep (what the
  // plain entry's own step does).
  void stepReadPositions(void (kwDirEntry::*entryStep)(), void (kwObject::*objectStep)());
  // Creates the object of position i (entry i, or the shared entry standing
  // for it) as its entry's instantiate would: class, refusal and pool are
  // worked out once for a run of positions of one entry kind. 0 or 1 as
  // instantiate; -1 when the entry must take its own way (another entry
  // class, an unknown or refused class, a failed creation).
  struct InstantiateCache {
    const kwDirEntry* entry = nullptr;
    int typeIndex = -2;
    int poolHandle = -2;
    kwMetaObject* meta = nullptr;
    kwRefMetaField* classField = nullptr;  // kwRunTimeClassField(meta)
    kwMemoryPool* pool = nullptr;
    bool fast = false;
  };
  int instantiatePosition(int i, kwDirEntry* entry, InstantiateCache& cache);
  std::vector<ReadPosition> _readPositions;
  bool _readPositionsMade = false;

  // ---- Writing ----
  int writeAll(const void* data, size_t size);
  void releaseWriteState();
  // The record size of object (kwObject::getRawSize), which depends on its
  // class alone: worked out once per class of a write.
  int recordSizeOf(kwObject* object);

  // Working state of a read.
  kwKWBLayout _layout;
  kwKWBCursor _objects;
  kwKWBCursor _memory;
  const uint8_t* _recordEnd = nullptr;  // end of the record being read
  int16_t* _extraCounts = nullptr;  // per class record: fields its class gained
  // Per class position of the file: how its records are read (made on the
  // first record of the class, dropped when the next read starts).
  std::vector<kwRawReadPlan> _readPlans;
  // Per position, from the first record on: whether it is an object (not a
  // memory entry nor empty); the objects themselves are the live _refList.
  std::vector<uint8_t> _objectPositions;
  // The tables object records are read with, asked for once per
  // readObjects; asked again should a list behind them change.
  struct ReadTablesKey {
    const void* strings = nullptr;
    int stringCount = -1;
    const void* refs = nullptr;
    int refCount = -1;
    const void* positions = nullptr;
    size_t positionCount = 0;
    int entryCount = -1;
    bool inlineStrings = false;
    bool operator==(const ReadTablesKey&) const = default;
  };
  ReadTablesKey readTablesKey() const;
  const kwRawReadTables& readTables();
  kwRawReadTables _readTables;
  ReadTablesKey _readTablesKey;
  bool _readTablesAsked = false;

  // Working state of a write.
  kwMetaObjectList* _classList = nullptr;
  kwKWBWriteBuffer* _objectBuffer = nullptr;
  kwKWBWriteBuffer* _memoryBuffer = nullptr;
  size_t _objectWritePlace = 0;
  bool _writeFailed = false;
  std::vector<std::pair<const kwMetaObject*, int>> _recordSizes;  // per class of the write
  // Per class of the write: the class index its records carry (by the
  // object's class) and the one its entries carry (by the entry's class).
  std::vector<std::pair<const kwMetaObject*, int>> _recordClassIndices;
  std::vector<std::pair<const kwMetaObject*, int>> _entryClassIndices;
  // Per class of the write (by the object's class): its record's class
  // index and write plan; per element kind: the plan of one element.
  struct RecordPlan {
    const kwMetaObject* dynamic;
    int classIndex;
    int size;  // recordSizeOf
    kwKWBWritePlan plan;
  };
  std::vector<RecordPlan> _recordPlans;
  size_t _lastRecordPlan = 0;  // the one found last
  std::vector<std::pair<const kwMetaField*, kwKWBWritePlan>> _elementPlans;
  kwKWBWriteLookups _writeLookups;
  kwKWBWriteLookups& writeLookups();
  const RecordPlan* recordPlanOf(kwObject* object);
  const kwKWBWritePlan& elementPlanOf(kwMetaField* type);
  // Sends the memory section's buffer to the file once it holds a chunk.
  int flushMemoryChunk();

 public:
  // Tests: every record and element block written through a plan is also
  // written field by field and compared; the count of those that differed.
  static void setCheckWritePlans(bool check);
  static int getWritePlanMismatches();
  static int getWritePlanChecks();
};

}  // namespace Core
