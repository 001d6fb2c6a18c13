#pragma once

#include <cstdint>

#include "core/io/archive/archive_format.h"
#include "core/io/virtual_storage_device.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/registration/class_registration_macros.h"

// A mounted block archive: a storage device over the device that holds the
// archive file, so that paths resolve into it like into any device. Under
// the file context's default search policy every open and existence check
// asks the mounted archives first.
//
// The table of contents is read with one request at activation and used in
// place (swapped to native order); names are loaded only when
// _loadNameTable is set. Everything read from the file is checked before it
// is used: header words, counts and table placements at activation, a
// member's record when it is opened, each block's entries, space and payload
// when it is read. A corrupt archive fails to mount; a corrupt member or
// block fails its request with a failure status. Nothing on these paths
// prints.
//
// Reads of stored-whole members go straight to the archive file's device;
// reads of blocked members go through the shared block buffers and the
// "Decompress" jobs (archive_block_tasks.h).
//
// Registered fields, in registration order: the descriptor, the flags,
// the header (a 52-byte struct), the table-of-contents block (a memory
// reference the archive owns), the five table pointers (raw references into
// that block), the name and modification-time lists (counted references,
// made only when names are loaded) and the working path and its lock. The
// path and the lock are made when first used, not constructed with the
// archive, since the lock must be active.

namespace Core {

class kwFileDescriptor;
class kwFilePath;
class kwMemoryPool;
class kwSemaphore;

// Where one block of a member lies, relative to the member's data offset.
struct kwArchiveBlockSpan {
  bool _compressed;
  uint64_t _offset;  // bytes from the member's data offset
  uint32_t _length;  // bytes of the block's space in the archive (payload and padding)
};

#define KW_FIELDS_kwArchive(F)                                                         \
  F(_fileDescriptor, kwObjectRefMetaField, kwRefersTo<kwFileDescriptor>())             \
  F(_ownsFileDescriptor, kwBoolMetaField)                                              \
  F(_needsEndianSwap, kwBoolMetaField)                                                 \
  F(_archiveHeader, kwStructMetaField, kwStructSize{kwArchiveHeaderWords * 4, 4})      \
  F(_tocBuffer, kwMemoryRefMetaField, kwDestruct())                                    \
  F(_fileIdTable, kwRawRefMetaField)                                                   \
  F(_fileInfoTable, kwRawRefMetaField)                                                 \
  F(_largeFileBlockTable, kwRawRefMetaField)                                           \
  F(_mediumFileBlockTable, kwRawRefMetaField)                                          \
  F(_smallFileBlockTable, kwRawRefMetaField)                                           \
  F(_nameTable, kwObjectRefMetaField, kwRefersTo<kwStringRefList>())                   \
  F(_modificationTimeTable, kwObjectRefMetaField, kwRefersTo<kwUnsignedIntList>())     \
  F(_workingPath, kwObjectRefMetaField, kwRefersTo<kwFilePath>(), kwConstruct(), kwReconstruct()) \
  F(_workingPathLock, kwObjectRefMetaField, kwRefersTo<kwSemaphore>(), kwConstruct(), kwReconstruct()) \
  F(_loadNameTable, kwBoolMetaField)                                                   \
  F(_loadingForIncrementalUpdate, kwBoolMetaField)

class kwArchive : public kwVirtualStorageDevice {
  KW_CLASS(kwArchive, kwVirtualStorageDevice, KW_FIELDS_kwArchive)
  kwArchive();
  ~kwArchive() override;

  static kwArchive* create(kwMemoryPool* pool = nullptr);

  // Mounts the archive file at an engine path as a device named `name` (or
  // after the archive's file name: "archives:/Game.kwa" mounts as "Game:")
  // and inserts it into the file context's lists; 0 on success.
  int mount(const char* path, const char* name = nullptr);
  // Mounts from a descriptor that the caller opened and keeps owning.
  int mountDescriptor(kwFileDescriptor* descriptor);
  // Detaches an active archive from the file context (which deactivates it).
  void unmount();

  // The path hash under the archive's flags.
  uint32_t hashPath(const char* path);
  // The record of a path, or null (an inactive archive has none).
  const kwArchiveFileInfo* findFileInfo(const char* path);
  // The record of a hash by the windowed search, or null.
  const kwArchiveFileInfo* findFileInfoByHash(uint32_t hash) const;
  // Fills the descriptor of an open request; status 4 when the path is not in
  // the archive, 18 when its record is inconsistent with the file.
  int openFile(kwFileWorkItem* item);
  // True when the descriptor's device is an active archive and its member
  // is blocked.
  static bool isCompressedFile(const kwFileDescriptor* descriptor);
  // Block b of a blocked member; 1 when its entries are out of order, lie
  // outside the archive file or do not fit the block (a corrupt table).
  int getBlockSpan(const kwArchiveFileInfo* info, uint32_t block, kwArchiveBlockSpan* span) const;

  // Shared by every archive (archive_block_tasks.cpp). Start-up order:
  // setMaxConcurrentReads, setBlockMemoryPool, initializeBlockManager, then
  // mounting; shutdownBlockManager after every archive is unmounted.
  static void setMaxConcurrentReads(int count);
  static void setBlockMemoryPool(kwMemoryPool* pool);
  // 1 when the block manager exists already or cannot be made.
  static int initializeBlockManager();
  static void shutdownBlockManager();

  // Storage-device operations.
  bool getReadOnly() const override { return true; }
  bool getRemovableMedia() const override { return true; }
  int initialize(const char* path, const char* name) override;
  int write(kwFileWorkItem* item) override;
  int makeDirectory(kwFileWorkItem* item) override;
  int removeDirectory(kwFileWorkItem* item) override;
  int getFileList(kwFileWorkItem* item) override;
  int remove(kwFileWorkItem* item) override;
  int abortWorkItem(kwFileWorkItem* item) override;
  int update(bool blocking) override;
  int activate() override;
  int deactivate() override;
  int queueWorkItem(kwFileWorkItem* item, bool blocking) override;
  int getPendingCount() const override;
  uint64_t getFreeSpace() const override { return 0; }
  uint64_t getUsedSpace() const override { return getArchiveSize(); }
  int getPrimaryLimit() const override { return 0; }
  int getSecondaryLimit() const override { return 0; }
  uint64_t getFileSize(const kwFileDescriptor* file) const override;
  uint64_t getBaseOffset() const override;
  bool isSearchable() const override { return true; }
  bool hasFile(const char* path) override;

  kwFileDescriptor* getFileDescriptor() const { return _fileDescriptor; }
  uint32_t getHeaderWord(int word) const { return _archiveHeader[word]; }
  uint32_t getFileCount() const { return _archiveHeader[kHeaderFileCount]; }
  const uint32_t* getFileIdTable() const { return _fileIdTable; }
  const kwArchiveFileInfo* getFileInfoTable() const { return _fileInfoTable; }
  // The member names in hash order, and one modification time per name;
  // both null until names are loaded.
  const kwStringRefList* getNameTable() const { return _nameTable; }
  const kwUnsignedIntList* getModificationTimeTable() const { return _modificationTimeTable; }
  // Bytes of the archive file (the descriptor's size).
  uint64_t getArchiveSize() const;

  // Registered fields after the virtual device's, in order.
  kwFileDescriptor* _fileDescriptor = nullptr;  // counted
  bool _ownsFileDescriptor = false;
  bool _needsEndianSwap = false;
  uint32_t _archiveHeader[kwArchiveHeaderWords] = {};  // native order
  kwMemory _tocBuffer;                                  // the table of contents (4-byte aligned), owned
  uint32_t* _fileIdTable = nullptr;                     // n hashes, ascending
  kwArchiveFileInfo* _fileInfoTable = nullptr;          // n records
  uint32_t* _largeFileBlockTable = nullptr;
  uint16_t* _mediumFileBlockTable = nullptr;
  uint8_t* _smallFileBlockTable = nullptr;
  kwStringRefList* _nameTable = nullptr;                // counted; made only with _loadNameTable
  kwUnsignedIntList* _modificationTimeTable = nullptr;  // counted; as many as names
  kwFilePath* _workingPath = nullptr;                   // used for hashing, under _workingPathLock
  kwSemaphore* _workingPathLock = nullptr;
  bool _loadNameTable = false;
  bool _loadingForIncrementalUpdate = false;            // not consulted

 private:
  // Reads and checks the header, the table of contents and (when asked) the
  // names; on failure an owned descriptor is closed and 1 returned.
  int readArchive();
  int readTables();
  int readNameTable();
  void freeTables();
  // Where the table of contents and the name lists are made: the archive's
  // own pool, else the pool bound to "Default".
  kwMemoryPool* tablePool() const;

 protected:
  // Gives the tables, the descriptor, the working path and its lock back
  // before the registered fields are cleared.
  void userRelease() override;

 private:
  // Blocking read through the file context on the archive descriptor; 0
  // when exactly `size` bytes arrived.
  int readExactly(void* buffer, uint32_t size, uint64_t offset);
  // 1 when a record's data does not fit its table or the archive file.
  int checkRecord(const kwArchiveFileInfo* info) const;
  uint32_t hashText(const char* text) const;
  // The member's hash for an open request.
  uint32_t hashForOpen(kwFileWorkItem* item);
  void createWorkingPathLock();
  void destroyWorkingPathLock();

  uint32_t _smallEntryCount = 0;  // bytes of the small table (the rest of the table of contents)
};

}  // namespace Core
