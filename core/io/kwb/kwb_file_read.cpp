/*
 * Loads a KWB file into a directory of live objects. readFile drives the read: readImage puts the
 * rest of the file into one aligned chunk, the sections are located inside it, and each is then
 * decoded by its own method, in an order where later steps use the tables of earlier ones (kinds
 * before classes, classes and pools before entries). Objects are created for the entries first and
 * filled afterwards, so a stored reference can name a position whose record comes later. Memory
 * blocks, lists and hash tables are then checked before finishLoad runs on the result. After
 * success or failure releaseReadState drops the chunk and the decoding tables, which serve the
 * read alone.
 */
#include <algorithm>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "core/object/fields/directory_services.h"
#include "core/io/buffered_file.h"
#include "core/io/file_context.h"
#include "core/io/kwb/kwb_compatibility.h"
#include "core/io/kwb/kwb_file.h"
#include "core/io/kwb/kwb_file_support.h"
#include "core/io/kwb/kwb_sections.h"
#include "core/io/objects/memory_dir_entry.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/io/objects/resource.h"
#include "core/io/thumbnails/thumbnail_set.h"
#include "core/object/containers/data_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

namespace Core {

namespace {

// Runs no constructors, so T has to be a plain type such as int, int16_t or a simple struct. A
// count of zero or less gives null, which a caller cannot tell from a failed allocation; callers
// that must handle an empty table ask for one element instead.
template <class T>
T* allocateArray(int count) {
  if (count <= 0) return nullptr;
  void* block = kwKWBTemporaryPool()->callocateAligned(static_cast<size_t>(count), sizeof(T), 16);
  return static_cast<T*>(block);
}

// Accepts null so that a cleanup path can call it whether or not the allocation before it
// succeeded. The block has to come from the temporary pool, as the blocks of allocateArray do.
void freeBlock(void* block) {
  if (block != nullptr) kwKWBTemporaryPool()->free(block);
}

// Reports an error; a break request from the report handler raises the
// debugger trap before the caller goes on with its failure path.
#define KWB_ERROR(...)                          \
  do {                                          \
    if (kwReportError(__VA_ARGS__) == 1) std::raise(SIGTRAP); \
  } while (0)

// Counts the fields that can receive a stored value. Static fields and the non-persistent
// placeholders that makeBlindClass adds are left out, so a position in the field map of
// buildFieldMap counts persistent fields and is not an index for getMetaField.
int persistentFieldCount(const kwMetaObject* meta) {
  int n = 0;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    const kwMetaField* field = meta->getMetaField(i);
    if (!field->getStatic() && field->isPersistent()) ++n;
  }
  return n;
}

// Null counts as not of the class, so a looked-up entry can be passed in without a test of its
// own.
bool isOfClass(const kwObject* object, kwMetaObject* meta) { return object != nullptr && object->isOfType(meta); }

std::atomic<bool> gBlindObjects{false};

}  // namespace

// Relaxed order is enough here because the flag publishes no other data: a reader sees either the
// old or the new value, and visitClass asks again for each class the program lacks.
bool kwKWBFile::getBlindObjects() { return gBlindObjects.load(std::memory_order_relaxed); }
void kwKWBFile::setBlindObjects(bool on) { gBlindObjects.store(on, std::memory_order_relaxed); }

// readFile has usually run releaseReadState already. Calling it again does no harm, because it
// leaves null or empty values behind in what it frees.
kwKWBFile::~kwKWBFile() {
  releaseReadState();
  releaseWriteState();
}

// ---------------------------------------------------------------------------
// The file image

int kwKWBFile::readImage(const char* path) {
  // A file that is already open is used as it is and stays open afterwards. Without one, the path
  // is opened here and _autoOpened is set, which tells readFile at its end that it has to close
  // and release the file on success and on failure.
  if (_file == nullptr) {
    if (path == nullptr) {
      KWB_ERROR("kwKWBFile::readFile() - neither an open file nor a path to read.");
      return 1;
    }
    kwBufferedFile* file = kwCreateInPool<kwBufferedFile>(kwKWBTemporaryPool());
    if (file == nullptr) return 1;
    if (file->open(path, kwFile::kModeRead) != 0) {
      KWB_ERROR("kwKWBFile::readFile(%s) - the file cannot be opened.", path);
      kwObjectRelease(file);
      return 1;
    }
    _file = file;
    _autoOpened = 1;
  }
  // The path falls back to that of the open file and then to an empty string, because the name and
  // the base path below are both cut out of this text and need a real pointer.
  const char* filePath = path != nullptr ? path : _file->getPath();
  if (filePath == nullptr) filePath = "";
  // A name given beforehand is kept. readExternals relies on this: it names the new reader as the
  // referring file spells it, and the read must not replace that by the last path component.
  if (_name.c_str() == nullptr || _name.c_str()[0] == 0) _name = kwStringRef(kwKWBLastComponent(filePath));

  // The image begins at the current position of the file, not at its first byte. A file of 1000
  // bytes positioned at 200 gives a chunk of 800. The position is tested against the size first,
  // since the unsigned subtraction would otherwise wrap to a huge number.
  const int64_t start = _file->tell();
  const uint64_t total = _file->getSize();
  if (start < 0 || static_cast<uint64_t>(start) > total) return 1;
  const uint64_t size = total - static_cast<uint64_t>(start);
  // The limit is tested while the size is still 64 bits wide, before it is narrowed to the int
  // that _chunkSize holds.
  if (size > kwMemoryMaxSize) {
    KWB_ERROR("kwKWBFile::readFile(%s) - the file is %llu bytes, beyond what this reader takes.", fileName(),
              static_cast<unsigned long long>(size));
    return 1;
  }
  _chunk.release();
  _chunkSize = static_cast<int>(size);
  // An empty image still gets a block of one byte, so the chunk has a data pointer and
  // kwKWBLocateSections is the one to judge the zero bytes.
  if (_chunk.allocateAligned(size > 0 ? static_cast<size_t>(size) : 1, 16, kwKWBTemporaryPool()) != 0) {
    KWB_ERROR("kwKWBFile::readFile(%s) - no memory for the file's %d bytes.", fileName(), _chunkSize);
    return 1;
  }
  _bytesRemainingInChunk = _chunkSize;
  if (_file->read(_chunk.getData(), static_cast<size_t>(_chunkSize)) != static_cast<size_t>(_chunkSize)) {
    KWB_ERROR("kwKWBFile::readFile(%s) - a short read.", fileName());
    return 1;
  }
  // The base path: the path up to its last separator.
  const char* last = kwKWBLastComponent(filePath);
  // The separator itself is left out of the base path. For data/a.kwb the last component starts at
  // offset 5, so 4 characters are copied and the base is data. A bare a.kwb gives length 0 and an
  // empty base path.
  const size_t baseLength = static_cast<size_t>(last - filePath) > 0 ? static_cast<size_t>(last - filePath) - 1 : 0;
  _basePath.release();
  if (_basePath.allocate(baseLength + 1, kwKWBTemporaryPool()) == 0) {
    char* base = static_cast<char*>(_basePath.getData());
    std::memcpy(base, filePath, baseLength);
    base[baseLength] = 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Sections before the entries

int kwKWBFile::readThumbnails() {
  // Thumbnails belong to the object directory, not to this reader. With no directory, or with
  // thumbnails switched off, the section is passed over and the read goes on as a success.
  if (_objectDirectory == nullptr || !_useThumbnails) return 0;
  if (_objectDirectory->_thumbnails == nullptr) {
    kwMemoryPool* pool = _objectDirectory->getMemoryPool();
    kwObject* set = kwThumbnailSet::getClassMetaSafe()->createInstance(pool);
    if (set == nullptr) return 1;
    _objectDirectory->_thumbnails = set;  // the directory's counted reference
  }
  ThumbnailTable* table = static_cast<kwThumbnailSet*>(_objectDirectory->_thumbnails)->getTable();
  if (table == nullptr) return 1;
  // Block 0 holds the fixed-size entries, so a size that leaves a remainder means damage. It is
  // tested before anything is copied into the table.
  if (_layout.thumbnailBlocks[0].size % kwThumbnailEntryBytes != 0) {
    KWB_ERROR("kwKWBFile::readFile(%s) - the thumbnail entry block has %zu bytes, not a whole number of entries.",
              fileName(), _layout.thumbnailBlocks[0].size);
    return 1;
  }
  // The blocks are copied rather than viewed because the table stays with the directory, while the
  // chunk they come from is released at the end of readFile.
  for (int b = 0; b < kwKWBThumbnailBlocks; ++b) {
    const kwKWBSpan& block = _layout.thumbnailBlocks[b];
    if (thumbnailTableSetBlockSize(table, b, static_cast<int32_t>(block.size)) != 0) {
      KWB_ERROR("kwKWBFile::readFile(%s) - no memory for thumbnail block %d.", fileName(), b);
      return 1;
    }
    if (block.size > 0) std::memcpy(thumbnailTableGetBlock(table, b), block.data, block.size);
  }
  char reason[128];
  // Validation works on the copied blocks. When it fails, blocks 0 to 2 are shrunk to nothing, so
  // the directory does not go on holding damaged thumbnails after the read has failed.
  if (thumbnailTableValidate(table, reason, sizeof reason) != 0) {
    KWB_ERROR("kwKWBFile::readFile(%s) - the thumbnails are damaged: %s.", fileName(), reason);
    thumbnailTableSetBlockSize(table, 0, 0);
    thumbnailTableSetBlockSize(table, 1, 0);
    thumbnailTableSetBlockSize(table, 2, 0);
    return 1;
  }
  return 0;
}

// Refills the string table in file order. The list is emptied first so that the first stored
// string lands at index 0 again when the reader is used twice. An append that returns a negative
// index becomes a nonzero visitor result, the sign of failure.
int kwKWBFile::readStrings() {
  if (_stringTable == nullptr) {
    _stringTable = kwStringRefList::instantiateFromPool(kwKWBTemporaryPool());
    if (_stringTable == nullptr) return 1;
  }
  _stringTable->removeAll();
  _stringBufferSize = static_cast<int>(_layout.strings.size);
  // A length of 0 is the empty (null) string, not the text "": string
  // keys of hash tables use the null string for their empty slots.
  auto visit = [](void* context, int, const char* text) {
    const kwStringRef entry = text != nullptr && text[0] != 0 ? kwStringRef(text) : kwStringRef();
    return static_cast<kwStringRefList*>(context)->append(entry) < 0 ? 1 : 0;
  };
  return kwKWBDecodeStrings(_layout.strings, _endianSwap, fileName(), visit, _stringTable);
}

int kwKWBFile::readKinds() {
  const int count = static_cast<int>(_layout.header.get(kwKWBKindCount));
  _metaFieldCount = count;
  _metaFieldBufferSize = static_cast<int>(_layout.kinds.size);
  // Dividing the section size by the record size gives the largest count that could fit, with no
  // product that might overflow. The test comes before setCount, so a damaged count cannot ask for
  // a huge list.
  if (count < 0 || static_cast<size_t>(count) > _layout.kinds.size / kwKWBKindRecordBytes) {
    KWB_ERROR("kwKWBFile::readFile(%s) - the header counts %u field kinds in %zu bytes.", fileName(),
              _layout.header.get(kwKWBKindCount), _layout.kinds.size);
    return 1;
  }
  kwObjectReleaseAndClear(_metaFieldListInFile);
  _metaFieldListInFile = kwMetaFieldList::instantiateFromPool(kwKWBTemporaryPool());
  if (_metaFieldListInFile == nullptr || _metaFieldListInFile->setCount(count) != 0) return 1;
  // The visitor does not fail on a kind name without a prototype. The gap matters when
  // makeBlindClass needs that kind to build a field, and it is reported there with the class
  // concerned.
  auto visit = [](void* context, int index, const char* name) {
    static_cast<kwMetaFieldList*>(context)->setAt(index, kwFindMetaFieldPrototype(name));
    return 0;
  };
  return kwKWBDecodeKinds(_layout.kinds, count, _endianSwap, fileName(), visit, _metaFieldListInFile);
}

// Returns -1 when there is no kind table, which keeps that case apart from a table with 0 kinds.
// After readFile the table has been released, so the answer is -1 again.
int kwKWBFile::getFileKindCount() const {
  return _metaFieldListInFile != nullptr ? _metaFieldListInFile->getCount() : -1;
}

// The class table: classes matched by name (or made blind) and the field
// map of each record.
struct kwKWBReadSteps {
  // Working arrays for the class pass, indexed by class position in the file. A class fills its
  // row when it is visited, and its descendants read that row later, so the scheme depends on a
  // parent's record coming before those of its children.
  struct ClassContext {
    kwKWBFile* file;
    int* positionCounts;  // word 5 of each record
    int* fieldCounts;     // word 3 of each record
    int* parents;
  };

  // Creates a new field of the prototype's class and leaves the shared prototype unchanged. The
  // caller owns the creation reference and gives it up after addField. Null means the field could
  // not be created.
  static kwMetaField* makeField(kwMetaField* prototype, const char* name, int index) {
    kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
    kwObject* made = prototype->getMeta()->createInstance(pool);
    if (made == nullptr) return nullptr;
    auto* field = static_cast<kwMetaField*>(made);
    field->setFieldName(name);
    field->_internalIndex = static_cast<int16_t>(index);
    return field;
  }

  // A class the program lacks, made from the file's description under its
  // parent P: P's fields, then placeholders up to each stored field's index
  // and a field of the stored kind.
  static kwMetaObject* makeBlindClass(ClassContext& c, const kwKWBClassRecord& record, kwMetaObject* parent) {
    kwKWBFile* file = c.file;
    kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdMetaData);
    kwObject* made = kwDynamicMetaObject::getClassMetaSafe()->createInstance(pool);
    if (made == nullptr) return nullptr;
    auto* meta = static_cast<kwMetaObject*>(made);
    meta->_name = kwStringRef(record.name);
    meta->setParent(parent);
    // The index is in range here: visitClass calls this method after it has found a non-null
    // parent, and getFileMetaObject gives null for a negative position.
    const int p = record.parent;
    int j = parent->getMetaFieldCount();
    // The number of persistent fields the parent has gained since the file was written. Stored
    // field indices count from the old parent, so each is shifted by this amount to stay behind
    // the parent's present fields.
    const int v = file->_extraCounts[p];
    kwMetaField* placeholderKind = kwCharMetaField::getGenericMetaFieldSafe();
    for (int f = 0; f < record.fieldCount; ++f) {
      const kwKWBFieldRecord stored = record.field(f);
      // Indices below the parent's stored position count are inherited fields. They came with
      // setParent, and adding them again would give the class two copies.
      if (stored.fieldIndex < c.positionCounts[p]) continue;
      if (file->getFileKind(stored.kind) == nullptr) {
        KWB_ERROR("kwKWBFile::readFile(%s) - class %s has a field of kind %d, which this program does not have.",
                  file->fileName(), kwEscapedText(record.name).c_str(), stored.kind);
        kwObjectRelease(meta);
        return nullptr;
      }
      // Example: the parent had 8 positions in the file and has 10 fields now, so v is 2 and j
      // starts at 10. Stored index 8 becomes 10 and needs no placeholder, and j moves to 11.
      // Stored index 11 becomes 13, so placeholders fill 11 and 12 before the generated field
      // takes 13.
      const int target = stored.fieldIndex + v;
      // Bounds the number of placeholders one record can ask for. Without it a damaged field index
      // would keep the loop below creating fields for a very long time.
      if (target - j > 0xFFFF) {
        KWB_ERROR("kwKWBFile::readFile(%s) - class %s names field index %d.", file->fileName(),
                  kwEscapedText(record.name).c_str(), target);
        kwObjectRelease(meta);
        return nullptr;
      }
      while (j < target) {
        kwMetaField* fake = makeField(placeholderKind, "fakeField", j);
        if (fake == nullptr) break;
        // A placeholder keeps the indices in step but has no stored value. Marked as not
        // persistent, it is left out by persistentFieldCount, so buildFieldMap does not direct a
        // value to it.
        fake->setPersistent(false);
        meta->addField(fake);
        kwObjectRelease(fake);
        ++j;
      }
      kwMetaField* generated = makeField(file->getFileKind(stored.kind), "Generated", target);
      if (generated == nullptr) {
        kwObjectRelease(meta);
        return nullptr;
      }
      meta->addField(generated);
      kwObjectRelease(generated);
      ++j;
    }
    // Rounds the instance size up to a whole number of alignments: size 37 with alignment 16 gives
    // 52 / 16 = 3, so 48. The lower limit of 1 keeps the division defined. This follows the last
    // addField and comes before the registration is finished.
    const int alignment = meta->_requiredAlignment > 0 ? meta->_requiredAlignment : 1;
    meta->_sizeofSize = (meta->_sizeofSize + alignment - 1) / alignment * alignment;
    meta->finishDynamicRegistration();
    return meta;
  }

  // Handles one class record. A class found by name must fit the parent the file gives. One that
  // is not found ends the read, unless blind objects are on and the parent can be instantiated;
  // then a class is built from the record. Both ways end in buildFieldMap.
  static int visitClass(void* context, int i, const kwKWBClassRecord& record) {
    auto& c = *static_cast<ClassContext*>(context);
    kwKWBFile* file = c.file;
    // The row is filled before anything else because child classes visited later look up these
    // numbers by this position.
    c.positionCounts[i] = record.positionCount;
    c.fieldCounts[i] = record.fieldCount;
    c.parents[i] = record.parent;
    kwMetaObject* meta = kwFindMetaObject(record.name);
    if (meta == nullptr) {
      if (!kwKWBFile::getBlindObjects()) {
        KWB_ERROR(
            "kwKWBFile::readFile(%s) - file contains a reference to class %s which does not exist in this linked "
            "executable\nIf you want to load it anyways, try to put blindObjects = true in the CORE section of your "
            "kilnworks.xml",
            file->fileName(), kwEscapedText(record.name).c_str());
        return 1;
      }
      kwMetaObject* parent = file->getFileMetaObject(record.parent);
      if (parent == nullptr || parent->isAbstract()) {
        const char* parentName = parent != nullptr ? parent->getName().c_str() : "(none)";
        KWB_ERROR(
            "kwKWBFile::readFile(%s) - file contains a reference to class %s which cannot be instantiated.\nIts "
            "parent (%s) is an abstract class, so there is no way to give %s a correct default behavior.",
            file->fileName(), kwEscapedText(record.name).c_str(), parentName, kwEscapedText(record.name).c_str());
        return 1;
      }
      meta = makeBlindClass(c, record, parent);
      if (meta == nullptr) return 1;
    } else if (kwMetaObject* parent = file->getFileMetaObject(record.parent);
               parent != nullptr && !meta->isOfType(parent)) {
      // The parent in the file need not be the direct parent in the program: a class inserted
      // between the two passes the isOfType test. A class that has moved to another branch is
      // refused, since its inherited stored values would have no matching fields.
      KWB_ERROR("kwKWBFile::readFile(%s) - class %s does not derive from %s as the file says.", file->fileName(),
                kwEscapedText(record.name).c_str(), parent->getName().c_str());
      return 1;
    }
    // Placed in the slot of its file position, which is how child classes, entry records and
    // object records name it through getFileMetaObject.
    file->_metaObjectListInFile->setAt(i, meta);
    return buildFieldMap(c, i, record, meta);
  }

  // M[j]: the persistent-field position that receives the j-th stored
  // value. Fields a class gained since the file was written are supposed to
  // follow its stored fields; a stored field declared in a class K moves up
  // by the number of fields the classes above K gained (their extra counts).
  // A class that lost fields keeps the identity map for what it still has.
  static int buildFieldMap(ClassContext& c, int i, const kwKWBClassRecord& record, kwMetaObject* meta) {
    kwKWBFile* file = c.file;
    const int stored = record.fieldCount;
    const int running = persistentFieldCount(meta);
    // A class that now has fewer persistent fields than were stored gives a negative difference,
    // which becomes 0. Its children then see no shift from it.
    int extra = running - stored;
    extra = extra < 0 ? 0 : static_cast<int16_t>(extra);
    kwShortList* map = kwShortList::instantiateFromPool(kwKWBTemporaryPool());
    if (map == nullptr) return 1;
    // Example: the parent stored 3 fields and has 4 now, and this class stored 5 and has 6. Values
    // 0 to 2 keep their places. Values 3 and 4 find the parent's stored count 3 at or below them
    // and move up by its extra count 1. The map is 0, 1, 2, 4, 5, and position 3, the parent's new
    // field, receives nothing.
    for (int j = 0; j < stored; ++j) {
      int m = j;
      if (extra != 0) {
        // Walks from the nearest parent upwards and stops at the first class whose stored fields
        // all lie before j. That class is directly above the one that declared field j, and its
        // extra count already includes the gains of the classes above it.
        for (int a = record.parent; a >= 0; a = c.parents[a]) {
          if (c.fieldCounts[a] <= j) {
            m = j + file->_extraCounts[a];
            break;
          }
        }
      }
      // The map can be shorter than the stored field list. With 5 stored fields and 3 running ones
      // it holds 0, 1, 2, and the last two stored values have no target.
      if (m >= running) break;
      const short value = static_cast<short>(m);
      map->append(1, &value);
    }
    // Recorded under the class position for the children that follow. The map is appended in the
    // same order, so map i belongs to class i.
    file->_extraCounts[i] = static_cast<int16_t>(extra);
    file->_metaFieldPerObjectIndices->append(map);
    kwObjectRelease(map);
    return 0;
  }
};

int kwKWBFile::readClasses() {
  const int count = static_cast<int>(_layout.header.get(kwKWBClassCount));
  _metaObjectCount = count;
  _metaObjectBufferSize = static_cast<int>(_layout.classes.size);
  if (count < 0 || static_cast<size_t>(count) > _layout.classes.size / kwKWBClassRecordBytes) {
    KWB_ERROR("kwKWBFile::readFile(%s) - the header counts %d classes in %zu bytes.", fileName(), count,
              _layout.classes.size);
    return 1;
  }
  // allocateArray gives null for a count of 0, which the test below would take for a lack of
  // memory. A file without classes therefore asks for one slot.
  const int slots = count > 0 ? count : 1;
  kwObjectReleaseAndClear(_metaObjectListInFile);
  _metaObjectListInFile = kwMetaObjectList::instantiateFromPool(kwKWBTemporaryPool());
  if (_metaObjectListInFile == nullptr || _metaObjectListInFile->setCount(count) != 0) return 1;
  _extraCounts = allocateArray<int16_t>(slots);
  // One block serves as three arrays of equal length. With 4 classes the position counts take
  // words 0 to 3, the field counts 4 to 7 and the parents 8 to 11. The block is freed as soon as
  // the class table is decoded, while _extraCounts lasts until releaseReadState.
  int* words = allocateArray<int>(3 * slots);
  kwObjectRelease(_metaFieldPerObjectIndices);
  _metaFieldPerObjectIndices = kwShortListList::instantiateFromPool(kwKWBTemporaryPool());
  if (_extraCounts == nullptr || words == nullptr ||
      _metaFieldPerObjectIndices == nullptr) {
    freeBlock(words);
    return 1;
  }
  kwKWBReadSteps::ClassContext context{this, words, words + slots, words + 2 * slots};
  const int result =
      kwKWBDecodeClasses(_layout.classes, count, _endianSwap, fileName(), &kwKWBReadSteps::visitClass, &context);
  freeBlock(words);
  return result;
}

// Finds or loads the directories this file refers to. A directory the resource already knows is
// used again; otherwise a new reader takes over the resource's settings and is read through it. An
// external that cannot be found does not fail the read: null is appended for it, so the list keeps
// the order and length of the stored one.
int kwKWBFile::readExternals() {
  if (!_hasExternal) return 0;
  _externalDirectoryBufferSize = static_cast<int>(_layout.externals.size) - kwKWBSectionHeaderBytes;
  kwResource* resource = _managingResource;
  // Without a resource of its own the reader takes the global one and keeps it, so
  // readFilePostProcess later asks the same resource for its settings.
  if (resource == nullptr) {
    resource = kwResource::getGlobal();
    _managingResource = resource;
  }
  struct Context {
    kwKWBFile* file;
    kwResource* resource;
  } context{this, resource};
  if (resource != nullptr) {
    // The names of externals are relative to this file, so the resource's path is switched to this
    // file's base path during the decode. The old path is put back whatever the decode returns;
    // otherwise later loads through the resource would look in the wrong place.
    _previousResourceFilePath = resource->_relativeFilePath;
    resource->_relativeFilePath = kwStringRef(getBasePath());
  }
  auto visit = [](void* p, int, const char* name) {
    auto& c = *static_cast<Context*>(p);
    kwDirectory* found = c.resource != nullptr ? c.resource->findDirectory(name) : nullptr;
    if (found == nullptr && c.resource != nullptr) {
      kwKWBFile* external = static_cast<kwKWBFile*>(kwKWBFile::getClassMetaSafe()->createInstance(kwKWBTemporaryPool()));
      if (external != nullptr) {
        external->_sharingState = c.resource->_KWBSharingState;
        external->_forceChunkSize = c.resource->_KWBChunkSize;
        external->_useMemoryPoolAssignmentsState = c.resource->_useMemoryPoolAssignmentsState;
        external->_referenceResolverSet = c.resource->_referenceResolverSet;
        kwObjectAddRef(external->_referenceResolverSet);
        external->_validState = false;
        external->_loadPendingState = true;
        external->_name = kwStringRef(name);
        external->_managingResource = c.resource;
        // The new reader is fully set up before this call, because the resource reads it from
        // here. The creation reference is dropped afterwards in both cases, whether or not a
        // directory came back.
        found = c.resource->readDirectoryFile(external);
        if (found != nullptr) c.resource->addDirectory(found);
        kwObjectRelease(external);
      }
    }
    if (c.file->_externalDirectoryList != nullptr) c.file->_externalDirectoryList->append(found);
    return 0;
  };
  const int result = kwKWBDecodeExternals(_layout.externals, _endianSwap, fileName(), visit, &context);
  if (resource != nullptr) {
    resource->_relativeFilePath = _previousResourceFilePath;
    _previousResourceFilePath = kwStringRef();
  }
  return result;
}

// Returns a directory whose reference the caller has to release, or null. In blind mode a
// dependency that is absent or fails to load is replaced by an empty directory that carries just
// the name and the path, so the link to it is not lost.
kwObjectDirectory* kwKWBFile::loadDependency(const char* path, const char* name, bool blocking,
                                             const kwObjectLoadParameters* parameters) {
  bool blind = false;
  // With no registry, blind keeps its value of false, and a failed load then comes back as null.
  if (kwRegistry* registry = kwRegistry::getCurrent()) registry->getBool("Core", "blindDependencies", blind);
  kwObjectStreamManager* streams = kwObjectStreamManager::getInstance();
  // Blind (the tools, away from the game's data root): a dependency neither
  // loaded nor here is not looked for, so its absence is no error.
  kwObjectDirectory* loaded = blind && path != nullptr ? streams->findByPath(path) : nullptr;
  const bool absent = blind && path != nullptr && loaded == nullptr && !kwFileExists(path);
  // The lookup was a test of presence alone, so its reference is given back at once. The load
  // below obtains its own.
  kwObjectRelease(loaded);
  if (!absent) {
    kwObjectDirectory* directory = streams->loadWithName(path, name, blocking ? kBlocking : kNonBlocking, parameters);
    if (directory != nullptr) return directory;
  }
  if (!blind) return nullptr;
  // The empty directory goes to the pool the caller named as the target for loading, and to the
  // default pool if none was named.
  kwMemoryPool* pool = parameters != nullptr && parameters->_targetMemoryPool != nullptr
                           ? parameters->_targetMemoryPool
                           : kwGetMemoryPool(kwPoolIdDefault);
  auto* stand = static_cast<kwObjectDirectory*>(kwObjectDirectory::getClassMetaSafe()->createInstance(pool));
  if (stand == nullptr) return nullptr;
  stand->setName(name);
  stand->_path = kwStringRef(path);
  return stand;
}

// Loads the directories this file depends on, before its entries are read. They are gathered in
// _dependencies and also registered with the object directory when there is one.
int kwKWBFile::readDependencies() {
  _dependencies.releaseAll();
  if (!_hasDependencies) return 0;
  _dependencyBufferSize = static_cast<int>(_layout.dependencies.size) - kwKWBSectionHeaderBytes;
  struct Context {
    kwKWBFile* file;
    kwObjectLoadParameters parameters;
    bool failed = false;
  } context{this, {}};
  context.parameters._targetMemoryPool =
      _objectDirectory != nullptr ? _objectDirectory->getMemoryPool() : getMemoryPool();
  context.parameters._referenceResolverSet = _referenceResolverSet;
  context.parameters._assertObjectLifetimes = _assertObjectLifetimes;
  auto visit = [](void* p, int, const char* name, const char* path) {
    auto& c = *static_cast<Context*>(p);
    kwObjectDirectory* directory = kwKWBFile::loadDependency(path, name, true, &c.parameters);
    if (directory == nullptr) {
      KWB_ERROR("kwKWBFile::readFile(%s) - the dependency %s (%s) cannot be loaded.", c.file->fileName(),
                kwEscapedText(name).c_str(), kwEscapedText(path).c_str());
      // The failure is noted and the visitor still returns 0, so the remaining dependencies are
      // tried and each missing one is reported in the same run. The method returns 1 at the end.
      c.failed = true;
      return 0;
    }
    c.file->_dependencies.append(directory);
    kwObjectRelease(directory);
    return 0;
  };
  if (kwKWBDecodeDependencies(_layout.dependencies, _endianSwap, fileName(), visit, &context) != 0) return 1;
  // The direct dependencies are registered first, then the full set is collected and whatever is
  // not yet listed is appended. If the file lists A and B, and the collected set is A, C, B, the
  // result is A, B, C: the file's own order stays in front and nothing is listed twice.
  if (_objectDirectory != nullptr) {
    for (int i = 0; i < _dependencies.getCount(); ++i) _objectDirectory->addDependency(_dependencies[i]);
    kwObjectRefVector<kwObjectDirectory> all;
    _objectDirectory->collectDependencies(all);
    for (int i = 0; i < all.getCount(); ++i) {
      if (_dependencies.indexOf(all[i]) < 0) _dependencies.append(all[i]);
    }
    all.releaseAll();
  }
  return context.failed ? 1 : 0;
}

int kwKWBFile::readHandleNames() {
  if (!_hasHandleNames) return 0;
  _handleNameBufferSize = static_cast<int>(_layout.handleNames.size) - kwKWBSectionHeaderBytes;
  auto visit = [](void* p, int, uint32_t hash, const char* name) {
    static_cast<kwKWBFile*>(p)->addHandleName(hash, kwStringRef(name));
    return 0;
  };
  return kwKWBDecodeHandleNames(_layout.handleNames, _endianSwap, fileName(), visit, this);
}

int kwKWBFile::readPools() {
  if (!_hasMemoryPoolNames) return 0;
  _memoryPoolNameBufferSize = static_cast<int>(_layout.poolNames.size);
  _memoryPoolHandleBufferSize = static_cast<int>(_layout.poolIds.size);
  // A separate cursor reads the first two words ahead of the decoder, because the table has to be
  // sized before the first record arrives. The second word is the record count; it is held to the
  // section's size in bytes so that damage cannot ask for an enormous table.
  kwKWBCursor peek(_layout.poolNames, _endianSwap);
  peek.readWord();
  const uint32_t count = peek.readWord();
  if (peek.failed() || count > _layout.poolNames.size) return 1;
  kwObjectReleaseAndClear(_memoryPoolHandleMap);
  _memoryPoolHandleMap = kwIntIntHashTable::instantiateFromPool(kwKWBTemporaryPool());
  if (_memoryPoolHandleMap == nullptr) return 1;
  // Asks for a little more than twice the records: 10 pools ask for 21 slots, which leaves room
  // between the keys. With 0 pools it still asks for 1, so a capacity of 0 afterwards means the
  // activation failed.
  _memoryPoolHandleMap->activate(2 * count + 1);
  if (_memoryPoolHandleMap->getCapacity() == 0) return 1;
  _memoryPoolIndices.setCount(0);
  auto visit = [](void* p, int, int fileId, const char* name) {
    auto* file = static_cast<kwKWBFile*>(p);
    kwMemoryContext* context = kwMemoryContext::get();
    int id = context != nullptr ? context->getPoolIdByName(name, -1) : -1;
    kwMemoryPool* pool = context != nullptr ? context->getMemoryPoolByName(name, -1) : nullptr;
    // Both the id and the pool must be known under the stored name. If either is missing, both
    // fall back to the default pool, so the two never describe different pools.
    if (id < 0 || pool == nullptr) {
      id = kwPoolIdDefault;
      pool = kwGetMemoryPool(kwPoolIdDefault);
    }
    // The first record of a file id wins; an id that cannot be a key (the
    // table's empty key) stays unmapped.
    int known = 0;
    if (!file->_memoryPoolHandleMap->lookup(fileId, known)) {
      file->_memoryPoolHandleMap->insert(fileId, id, kwHashTraits<int>::hash(fileId));
    }
    // One index is appended for each record, also for a repeated file id, so this list follows the
    // file's pool order. A missing pool or a negative index is stored as 0.
    const unsigned index = pool != nullptr && pool->getPoolIndexValue() >= 0 ? static_cast<unsigned>(pool->getPoolIndexValue()) : 0u;
    file->_memoryPoolIndices.append(index);
    return 0;
  };
  return kwKWBDecodePools(_layout.poolNames, _layout.poolIds, _magicVersion, _endianSwap, fileName(), visit, this);
}

// Translates a pool id of the file into one of the running program. A stored -1 means the default
// pool. The result -1 means no assignment: the feature is off, the file has no pool table, or the
// id is not in it.
int kwKWBFile::mapPoolHandle(int stored) const {
  if (!_useMemoryPoolAssignmentsState || _memoryPoolHandleMap == nullptr) return -1;
  if (stored == -1) return kwPoolIdDefault;
  int id = -1;
  return _memoryPoolHandleMap->lookup(stored, id) ? id : -1;
}

// ---------------------------------------------------------------------------
// Entries

int kwKWBFile::readEntryRecord(kwKWBCursor& at, kwDirEntry** out) {
  *out = nullptr;
  // Reads one directory entry at the cursor and moves past it on success; the caller then owns the
  // entry in *out. On failure *out stays null, the entry made so far is released and the cursor is
  // not advanced.
  int classIndex = 0;
  int size = 0;
  if (kwKWBPeekRecord(at, fileName(), "entry", classIndex, size) != 0) return 1;
  kwMetaObject* meta = getFileMetaObject(classIndex);
  if (meta == nullptr || !meta->isOfType(kwDirEntry::getClassMetaSafe())) {
    KWB_ERROR("kwKWBFile::readFile(%s) - an entry record names class position %d, which is not a directory entry.",
              fileName(), classIndex);
    return 1;
  }
  kwObject* object = meta->createInstanceForLoad(kwKWBTemporaryPool());
  if (object == nullptr) {
    KWB_ERROR("kwKWBFile::readFile(%s) - an entry of class %s cannot be created.", fileName(), meta->getName().c_str());
    return 1;
  }
  object->finishLoad();
  // Marks where this record ends while its fields are read, which is what getBytesAvailable
  // measures against. It is reset right after, so that a question outside a record gets -1 and not
  // a distance to a stale address.
  _recordEnd = at.here() + size;
  const int consumed = object->readRawFields(at.here(), size, this, meta, _endianSwap ? 1 : 0);
  _recordEnd = nullptr;
  // The fields have to use up the record exactly. Any difference means the stored layout and the
  // class do not match, and the values already read cannot be relied on.
  if (consumed != size) {
    KWB_ERROR("kwKWBFile::readFile(%s) - an entry record of class %s cannot be read.", fileName(),
              meta->getName().c_str());
    kwObjectRelease(object);
    return 1;
  }
  at.skip(static_cast<size_t>(size));
  auto* entry = static_cast<kwDirEntry*>(object);
  // The stored handle is an id from the writing program. It is translated here, before an object
  // is created from the entry, which is why readPools runs ahead of the entry steps.
  entry->setMemoryPoolHandle(mapPoolHandle(entry->getMemoryPoolHandle()));
  // A memory entry's element count cannot exceed the bytes of the memory
  // section (every element takes at least one byte there).
  if (entry->isOfType(kwMemoryDirEntry::getClassMetaSafe())) {
    const auto* memory = static_cast<const kwMemoryDirEntry*>(entry);
    if (memory->_elementCount < 0 || static_cast<size_t>(memory->_elementCount) > _layout.memory.size) {
      KWB_ERROR("kwKWBFile::readFile(%s) - a memory entry counts %d elements, the memory section holds %zu bytes.",
                fileName(), memory->_elementCount, _layout.memory.size);
      kwObjectRelease(object);
      return 1;
    }
  }
  *out = entry;
  return 0;
}

// Creates the object for position i and returns 0, or returns -1 to tell the caller to use
// entry->instantiate instead. The cache spares repeated work: the same entry as last time needs no
// lookup, and another plain entry with the same class and pool handle keeps the values found
// before.
int kwKWBFile::instantiatePosition(int i, kwDirEntry* entry, InstantiateCache& cache) {
  // Only an entry of exactly kwObjectDirEntry takes the short way; its
  // class, refusal and pool depend on the entry's fields alone.
  if (entry != cache.entry) {
    kwObjectDirEntry* plain = entry != nullptr && entry->getMeta() == kwObjectDirEntry::getClassMetaSafe()
                                  ? static_cast<kwObjectDirEntry*>(entry)
                                  : nullptr;
    cache.entry = entry;
    if (plain == nullptr) {
      cache.fast = false;
    } else if (plain->_typeMetaIndex != cache.typeIndex || plain->_memoryPoolHandle != cache.poolHandle) {
      cache.typeIndex = plain->_typeMetaIndex;
      cache.poolHandle = plain->_memoryPoolHandle;
      cache.meta = getFileMetaObject(plain->_typeMetaIndex);
      // Unknown and refused classes keep the entry's own way (its reports).
      cache.fast = cache.meta != nullptr && kwObjectFileRefusal(cache.meta, _plainLoadClasses) == nullptr;
      cache.pool = cache.fast ? kwDirEntryPoolForHandle(plain->_memoryPoolHandle) : nullptr;
      cache.classField = cache.fast ? kwRunTimeClassField(cache.meta) : nullptr;
    }
  }
  if (cache.fast) {
    if (kwObject* object = cache.meta->createInstanceForLoad(cache.pool)) {
      kwTakeRunTimeClass(object, cache.classField);
      // A shared entry can serve many positions, so its index has to be set to the current one
      // each time.
      entry->_index = i;
      if (_refList != nullptr && _uniqueEntryList != nullptr && i < _count && i < _refList->_count) {
        // Shared entries: the position takes the creation reference (what
        // the entry's retainRef and the release after it come to).
        entry->setRef(object);
        (*_refList)[i] = object;
        // Both branches record -1 as the alignment; the other one passes it to setEntryObject.
        if (_alignmentList != nullptr && i < _alignmentList->_count) (*_alignmentList)[i] = -1;
        return 0;
      }
      setEntryObject(i, object, -1);
      object->release();  // the entry holds it
      return 0;
    }
  }
  // The entry's own way (a failed creation above is tried once more there).
  return -1;
}

// Builds, once per read, a flat table with the entry, the object and the kind bits of each
// position, so the later passes need not repeat the class tests. It has to be built after the
// entries and objects exist, because it is made again just when readFile has cleared the flag or
// the entry count has changed.
const std::vector<kwKWBFile::ReadPosition>& kwKWBFile::readPositions() {
  const int count = getEntryCount();
  if (_readPositionsMade && _readPositions.size() == static_cast<size_t>(count)) return _readPositions;
  _readPositions.assign(static_cast<size_t>(count), ReadPosition{});
  kwMetaObject* objectEntry = kwObjectDirEntry::getClassMetaSafe();
  kwMetaObject* listClass = kwDataList::getClassMetaSafe();
  kwMetaObject* tableClass = kwHashTable::getClassMetaSafe();
  // Consecutive positions mostly share their entry and their class.
  const kwDirEntry* lastEntry = nullptr;
  uint8_t lastEntryKind = 0;
  const kwMetaObject* lastClass = nullptr;
  uint8_t lastClassKind = 0;
  for (int i = 0; i < count; ++i) {
    ReadPosition& at = _readPositions[static_cast<size_t>(i)];
    kwDirEntry* entry = getAt(i);
    at.entry = entry;
    if (entry == nullptr) continue;
    if (entry != lastEntry) {
      lastEntry = entry;
      const kwMetaObject* meta = entry->getMeta();
      // An entry of exactly kwObjectDirEntry gets both bits, a derived one the object bit alone,
      // and others 0. stepReadPositions uses the plain bit to go straight to the object, while the
      // checks need just the object bit.
      lastEntryKind = meta == objectEntry ? (kReadPositionObjectEntry | kReadPositionPlainEntry)
                      : entry->isOfType(objectEntry) ? kReadPositionObjectEntry
                                                     : 0;
    }
    at.kind = lastEntryKind;
    if ((at.kind & kReadPositionObjectEntry) == 0) continue;
    // With shared entries the object comes from _refList, since one entry serves several positions
    // and can hold the object of just one of them at a time.
    at.object = static_cast<kwObject*>(_refList != nullptr && i < _refList->_count ? (*_refList)[i] : entry->getRef());
    if (at.object == nullptr) continue;
    const kwMetaObject* meta = at.object->getMeta();
    if (meta != lastClass) {
      lastClass = meta;
      lastClassKind = static_cast<uint8_t>((at.object->isOfType(listClass) ? kReadPositionList : 0) |
                                           (at.object->isOfType(tableClass) ? kReadPositionTable : 0));
    }
    at.kind = static_cast<uint8_t>(at.kind | lastClassKind);
  }
  _readPositionsMade = true;
  return _readPositions;
}

// The form with one record per position: each entry is read, appended and given its object before
// the next record is read. The objects are still unfilled here; readObjects does that later.
int kwKWBFile::readPlainEntries() {
  const int count = static_cast<int>(_layout.header.get(kwKWBEntryCount));
  // Each record takes at least its header, so the section size limits the count. A damaged count
  // is refused before the loop starts.
  if (count < 0 || static_cast<size_t>(count) > _layout.entries.size / kwKWBRecordHeaderBytes) {
    KWB_ERROR("kwKWBFile::readFile(%s) - the header counts %d entries in %zu bytes.", fileName(), count,
              _layout.entries.size);
    return 1;
  }
  kwKWBCursor at(_layout.entries, _endianSwap);
  InstantiateCache cache;
  for (int i = 0; i < count; ++i) {
    kwDirEntry* entry = nullptr;
    if (readEntryRecord(at, &entry) != 0) return 1;
    entry->setIndex(i);
    append(entry);
    kwObjectRelease(entry);
    int made = instantiatePosition(i, entry, cache);
    if (made < 0) made = entry->instantiate(this);
    // The critical flag is tested beside the result because it can be raised during the step
    // through setCriticalFailure, whatever the step returns.
    if (made != 0 || _hasCriticalFailure) {
      // Gives up the objects made so far, newest first. Their fields have not been read yet, so
      // none of them is kept for later use.
      for (int k = i; k >= 0; --k) {
        if (kwDirEntry* e = getAt(k)) e->clearRef();
      }
      return 1;
    }
  }
  return _hasCriticalFailure ? 1 : 0;
}

// The form where several positions share one entry record. The records go into _uniqueEntryList,
// and the index section then names a record for each position. With 2 records and the index 0, 0,
// 1 there are 3 positions, and the first two append the same entry.
int kwKWBFile::readSharedEntries() {
  const int records = static_cast<int>(_layout.header.get(kwKWBEntryCount));
  if (records < 0 || records > kwKWBMaxSharedRecords ||
      static_cast<size_t>(records) > _layout.entries.size / kwKWBRecordHeaderBytes) {
    KWB_ERROR("kwKWBFile::readFile(%s) - the header counts %d shared entries in %zu bytes.", fileName(), records,
              _layout.entries.size);
    return 1;
  }
  kwObjectRelease(_uniqueEntryList);
  _uniqueEntryList = static_cast<kwDirectory*>(kwDirectory::getClassMetaSafe()->createInstance(kwKWBTemporaryPool()));
  if (_uniqueEntryList == nullptr) return 1;
  kwKWBCursor at(_layout.entries, _endianSwap);
  for (int i = 0; i < records; ++i) {
    kwDirEntry* entry = nullptr;
    if (readEntryRecord(at, &entry) != 0) return 1;
    _uniqueEntryList->append(entry);
    kwObjectRelease(entry);
  }
  _indexBufferSize = static_cast<int>(_layout.entryIndex.size);
  auto visit = [](void* p, int, int record) {
    auto* file = static_cast<kwKWBFile*>(p);
    return file->append(file->_uniqueEntryList->getAt(record)) < 0 ? 1 : 0;
  };
  int positions = 0;
  if (kwKWBDecodeEntryIndex(_layout.entryIndex, records, _endianSwap, fileName(), visit, this, &positions) != 0) {
    return 1;
  }
  kwObjectRelease(_refList);
  kwObjectRelease(_alignmentList);
  _refList = kwRawRefList::instantiateFromPool(kwKWBTemporaryPool());
  _alignmentList = kwIntList::instantiateFromPool(kwKWBTemporaryPool());
  if (_refList == nullptr || _alignmentList == nullptr) return 1;
  // Both lists must have their full length before the first object is made: instantiatePosition
  // takes its shared way only if the position lies inside _refList. The slots start as null and
  // -1, so a position whose object is not made yet reads as empty.
  _refList->setCount(positions);
  _alignmentList->setCount(positions);
  for (int i = 0; i < positions; ++i) {
    (*_refList)[i] = nullptr;
    (*_alignmentList)[i] = -1;
  }
  InstantiateCache cache;
  for (int i = 0; i < positions; ++i) {
    int made = instantiatePosition(i, getAt(i), cache);
    // Goes through getEntry rather than getAt, as the entry is shared and has to stand for
    // position i while it works.
    if (made < 0) made = getEntry(i)->instantiate(this);
    if (made != 0 || _hasCriticalFailure) {
      for (int k = i; k >= 0; --k) getEntry(k)->clearRef();
      return 1;
    }
  }
  return _hasCriticalFailure ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Objects and memory blocks

int kwKWBFile::readObjectRecord(kwObject* object, kwMetaObject* meta) {
  // Fills an object from the record at the _objects cursor. The records carry no position, so they
  // must be taken in the order of the entries; readObjects sees to this. The class named in the
  // record has to be the one the entry gave, or the fields would be read with the wrong layout.
  int classIndex = 0;
  int size = 0;
  if (kwKWBPeekRecord(_objects, fileName(), "object", classIndex, size) != 0) return 1;
  if (meta == nullptr || getFileMetaObject(classIndex) != meta) {
    KWB_ERROR("kwKWBFile::readFile(%s) - an object record names class position %d, its entry another class.",
              fileName(), classIndex);
    return 1;
  }
  _recordEnd = _objects.here() + size;
  // One plan is kept per class position and built when the first record of that class arrives.
  // Further objects of the class use it again, so a thousand records of one class cost one build.
  if (static_cast<size_t>(classIndex) >= _readPlans.size()) _readPlans.resize(static_cast<size_t>(classIndex) + 1);
  kwRawReadPlan& plan = _readPlans[static_cast<size_t>(classIndex)];
  if (plan.meta != meta) kwBuildRawReadPlan(plan, meta, this, classIndex);
  const int consumed =
      kwReadRawFieldsPlanned(object, _objects.here(), size, this, plan, _endianSwap ? 1 : 0, readTables());
  _recordEnd = nullptr;
  if (consumed != size) {
    KWB_ERROR("kwKWBFile::readFile(%s) - an object record of class %s cannot be read.", fileName(),
              meta->getName().c_str());
    return 1;
  }
  // The cursor moves only after the whole record was consumed, and _bufferPlace follows it. A
  // failed read leaves both at the start of the record.
  _objects.skip(static_cast<size_t>(size));
  _bufferPlace = static_cast<int>(_objects.position());
  return 0;
}

// Collects the addresses and lengths the raw read tables are made from. If a list grows or its
// storage moves, the key changes, and readTables then fetches the tables again instead of using
// old pointers.
kwKWBFile::ReadTablesKey kwKWBFile::readTablesKey() const {
  ReadTablesKey key;
  if (_stringTable != nullptr) {
    key.strings = _stringTable->getData();
    key.stringCount = _stringTable->_count;
  }
  if (_refList != nullptr) {
    key.refs = _refList->getData();
    key.refCount = _refList->_count;
  }
  key.positions = _objectPositions.data();
  key.positionCount = _objectPositions.size();
  key.entryCount = getEntryCount();
  key.inlineStrings = _stringRefCompatibilityMode;
  return key;
}

const kwRawReadTables& kwKWBFile::readTables() {
  const ReadTablesKey key = readTablesKey();
  // Compared for each record, which costs little beside fetching the tables again. readObjects
  // clears _readTablesAsked, so tables from an earlier read are not taken over even if the new
  // lists happen to have the same addresses and lengths.
  if (!_readTablesAsked || !(key == _readTablesKey)) {
    kwGetRawReadTables(_readTables, this);
    _readTablesKey = key;
    _readTablesAsked = true;
  }
  return _readTables;
}

// Steps over one record using just the size in its header, for an entry whose object is not to be
// filled. Without it the next entry would read this entry's record.
int kwKWBFile::skipObjectRecord() {
  int classIndex = 0;
  int size = 0;
  if (kwKWBPeekRecord(_objects, fileName(), "object", classIndex, size) != 0) return 1;
  _objects.skip(static_cast<size_t>(size));
  _bufferPlace = static_cast<int>(_objects.position());
  return 0;
}

// Fills the objects in two passes: the first settles what each position is and resolves the object
// entries, the second reads their records. A record may refer to a later position, so the first
// pass has to be complete before the second starts.
int kwKWBFile::readObjects() {
  _readPlans.clear();
  _objectPositions.clear();
  _readTablesAsked = false;
  _objectBufferSize = static_cast<int>(_layout.objects.size);
  _bufferSize = _objectBufferSize;
  _objects = kwKWBCursor(_layout.objects, _endianSwap);
  kwMetaObject* objectEntry = kwObjectDirEntry::getClassMetaSafe();
  const int count = getEntryCount();
  // Which positions are objects (not memory entries nor empty) is settled
  // once the entries are made; the objects are read from _refList when a
  // reference is read. Bit 1: an object entry, whose record follows.
  std::vector<uint8_t> positions(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    kwDirEntry* entry = getEntry(i);
    const bool object = isOfClass(entry, objectEntry);
    if (object) entry->resolve(this);
    // Bit 0 says that a reference may name the position. An object entry gets 3, an entry of
    // another class without an element kind gets 1, and a memory entry with an element kind or a
    // missing entry gets 0.
    const bool referable = object || (entry != nullptr && kwDirEntryGetElementKind(entry) == nullptr);
    positions[static_cast<size_t>(i)] = static_cast<uint8_t>((referable ? 1 : 0) | (object ? 2 : 0));
  }
  // Stored when complete. Until then _objectPositions is empty, and getReadObjectTable refuses to
  // hand out a table when its length differs from the entry count, unless there are no entries at
  // all.
  _objectPositions = std::move(positions);
  for (int i = 0; i < count; ++i) {
    if ((_objectPositions[static_cast<size_t>(i)] & 2) == 0) continue;
    if (getEntry(i)->readData(this) != 0) return 1;
  }
  return 0;
}

// Takes the next block from the memory section. A null buffer skips the bytes without copying,
// which keeps the cursor in place for the blocks behind it. A size beyond the section is reported
// and fails before anything is written.
int kwKWBFile::readBlock(void* buffer, int size) {
  if (size < 0) return 1;
  const uint8_t* bytes = _memory.readBytes(static_cast<size_t>(size));
  if (bytes == nullptr) {
    KWB_ERROR("kwKWBFile::readFile(%s) - a memory block of %d bytes runs past the memory section.", fileName(), size);
    return 1;
  }
  if (size > 0 && buffer != nullptr) std::memcpy(buffer, bytes, static_cast<size_t>(size));
  // Blocks start on multiples of 4 bytes. A size of 10 is followed by 2 bytes of padding and a
  // size of 8 by none; the outer remainder turns a result of 4 into 0.
  const size_t padding = (4 - static_cast<size_t>(size) % 4) % 4;
  // The last block may end the section without its padding, so the skip is limited to what is left
  // instead of making the cursor fail.
  _memory.skip(padding < _memory.remaining() ? padding : _memory.remaining());
  _memoryBufferPlace = static_cast<int>(_memory.position());
  return 0;
}

// The blocks lie one behind the other in entry order, with no position stored beside them. The
// entries are therefore asked in turn, each taking its own block from the shared _memory cursor
// through readBlock.
int kwKWBFile::readMemoryBlocks() {
  _memory = kwKWBCursor(_layout.memory, _endianSwap);
  _memoryBufferPlace = 0;
  _memoryBytesCopied = 0;
  _bytesRemainingInChunk = 0;
  const int count = getEntryCount();
  for (int i = 0; i < count; ++i) {
    if (getEntry(i)->readMemory(this) != 0) return 1;
  }
  return 0;
}

// Tells a field reader how many bytes of the current record lie from source onwards. For a record
// ending at offset 100, offset 88 gives 12 and 104 gives 0. The result -1 means the limit is
// unknown: no record is being read, or source is null.
int kwKWBFile::getBytesAvailable(const void* source) const {
  if (_recordEnd == nullptr || source == nullptr) return -1;
  const auto* p = static_cast<const uint8_t*>(source);
  return p <= _recordEnd ? static_cast<int>(_recordEnd - p) : 0;
}

// Lends the object table and the matching position flags, indexed by position. A null result with
// a count of 0 tells the caller that references cannot be looked up this way, as happens with
// plain entries, which fill no _refList. The pointers hold until either list changes, which
// readTablesKey watches.
void* const* kwKWBFile::getReadObjectTable(int* count, const uint8_t** isObject) {
  *count = 0;
  *isObject = nullptr;
  // Only while every position has its object in _refList, as getEntry
  // hands it to the entry.
  const int positions = getEntryCount();
  if (_fileMode == kwFile::kModeWrite || _refList == nullptr || _refList->_count < positions ||
      _objectPositions.size() != static_cast<size_t>(positions)) {
    return nullptr;
  }
  *count = positions;
  *isObject = _objectPositions.data();
  return positions > 0 ? &(*_refList)[0] : nullptr;
}

void kwKWBFile::setPlace(const void* place) {
  if (_fileMode == kwFile::kModeWrite) {
    if (_objectBuffer != nullptr) _objectWritePlace = static_cast<size_t>(static_cast<const uint8_t*>(place) - _objectBuffer->data());
    _objectBufferPlace = const_cast<void*>(place);
    return;
  }
  const auto* p = static_cast<const uint8_t*>(place);
  const uint8_t* start = _layout.objects.data;
  // While reading, a place outside the objects section is ignored and the cursor stays where it
  // was. The address just past the end is accepted, since that is where the cursor stands after
  // the last record.
  if (start == nullptr || p < start || p > start + _layout.objects.size) return;
  _objects = kwKWBCursor(_layout.objects, _endianSwap);
  _objects.skip(static_cast<size_t>(p - start));
  _bufferPlace = static_cast<int>(_objects.position());
}

const void* kwKWBFile::getPlace() {
  if (_fileMode == kwFile::kModeWrite) {
    // The buffer may have moved since the place was set: the offset holds.
    _objectBufferPlace = _objectBuffer != nullptr ? _objectBuffer->data() + _objectWritePlace : nullptr;
    return _objectBufferPlace;
  }
  return _objects.here();
}

// Looks up a class by its position in the file while reading, and in _classList while writing. A
// position out of range gives null, so the parent index -1 of a root class needs no special case,
// and callers treat null as a damaged reference where a class is required.
kwMetaObject* kwKWBFile::getFileMetaObject(int index) {
  if (_fileMode == kwFile::kModeWrite) return _classList != nullptr && index >= 0 && index < _classList->getCount() ? _classList->getAt(index) : nullptr;
  return _metaObjectListInFile != nullptr && index >= 0 && index < _metaObjectListInFile->getCount()
             ? _metaObjectListInFile->getAt(index)
             : nullptr;
}

kwMetaField* kwKWBFile::getFileKind(int index) {
  return _metaFieldListInFile != nullptr && index >= 0 && index < _metaFieldListInFile->getCount()
             ? _metaFieldListInFile->getAt(index)
             : nullptr;
}

// Returns -1 when nothing is stored for the position: the file has no alignment list, or the
// position lies outside it.
int kwKWBFile::getFileAlignment(int position) const {
  return _alignmentListInFile != nullptr && position >= 0 && position < _alignmentListInFile->getCount()
             ? (*_alignmentListInFile)[position]
             : -1;
}

// The alignment list of a version 3-8 file: one entry per stored position,
// each 16. The stored words follow the table's header, so a count beyond
// them is damage.
int kwKWBFile::makeAlignmentList() {
  kwObjectReleaseAndClear(_alignmentListInFile);
  const size_t size = _layout.alignments.size;
  // Each stored alignment takes 4 bytes, so a section with 40 bytes behind its header has room for
  // 10. The size is compared with the header first because the unsigned subtraction would wrap for
  // a shorter section.
  const size_t room = size > static_cast<size_t>(kwKWBSectionHeaderBytes) ? (size - kwKWBSectionHeaderBytes) / 4 : 0;
  if (_alignmentCount < 0 || static_cast<size_t>(_alignmentCount) > room) {
    KWB_ERROR("kwKWBFile::readFile(%s) - the alignment table counts %d alignments in %zu bytes.", fileName(),
              _alignmentCount, size);
    return 1;
  }
  _alignmentListInFile = kwIntList::instantiateFromPool(kwKWBTemporaryPool());
  if (_alignmentListInFile == nullptr || _alignmentListInFile->setCount(_alignmentCount) != 0) return 1;
  for (int i = 0; i < _alignmentCount; ++i) (*_alignmentListInFile)[i] = 16;
  return 0;
}

// Points each section buffer at its section inside the chunk (not owned).
void kwKWBFile::viewSections() {
  const struct {
    kwMemory* buffer;
    const kwKWBSpan* span;
  } views[] = {
      {&_indexBuffer, &_layout.entryIndex},     {&_stringBuffer, &_layout.strings},
      {&_metaObjectBuffer, &_layout.classes},   {&_dirBuf, &_layout.entries},
      {&_objBuf, &_layout.objects},             {&_mfBuf, &_layout.kinds},
      {&_dependencyBuffer, &_layout.dependencies}, {&_handleNameBuffer, &_layout.handleNames},
      {&_externalDirectoryBuffer, &_layout.externals}, {&_alignmentBuffer, &_layout.alignments},
      {&_memoryPoolNameBuffer, &_layout.poolNames}, {&_memoryPoolHandleBuffer, &_layout.poolIds},
  };
  // Each buffer is released first, so nothing from an earlier read remains, and an empty section
  // leaves its buffer unset. The buffers borrow from the chunk and must let go before the chunk is
  // freed, which releaseReadState takes care of.
  for (const auto& view : views) {
    view.buffer->release();
    if (!view.span->empty()) view.buffer->setNotOwned(const_cast<uint8_t*>(view.span->data), view.span->size);
  }
}

// The reader keeps a flag of its own besides the base class's handling, because the entry loops
// and readFile test it after their steps.
void kwKWBFile::setCriticalFailure() {
  _hasCriticalFailure = true;
  kwDirectory::setCriticalFailure();
}

// ---------------------------------------------------------------------------
// The read

int kwKWBFile::readFile(const char* path) {
  // The state of an earlier read is reset first, including the cached position table, so the same
  // reader can read again. From here on, ok carries the result: once it is false the remaining
  // steps are skipped and control falls through to the cleanup at the end.
  if (_objectDirectory != nullptr) _objectDirectory->_sourceFileType = kKWB;
  _validState = false;
  _concreteState = false;
  _loadPendingState = true;
  _hasCriticalFailure = false;
  _readFilePostProcessedState = false;
  _readPositions.clear();
  _readPositionsMade = false;
  resetMemoryClaims();

  // Entries before this position have converted their memory blocks.
  int converted = 0;
  bool ok = readImage(path) == 0;
  if (ok) {
    // Set before the sections are decoded because getFileMetaObject, getPlace and others choose
    // between the reading and the writing tables by this mode.
    _fileMode = kwFile::kModeRead;
    switch (kwKWBLocateSections(static_cast<const uint8_t*>(_chunk.getData()), static_cast<size_t>(_chunkSize),
                                fileName(), _layout)) {
      case kwKWBLocateResult::kOk:
        viewSections();
        break;
      case kwKWBLocateResult::kNotKWB:
        ok = false;  // no report: not a KWB file
        break;
      case kwKWBLocateResult::kOldExternal:
        KWB_ERROR(
            "kwKWBFile::readFile(%s) - unable to read this oldversion of kwb file format with external "
            "references.Run kwbUpdate %s on this file (or re-export) to fix.",
            fileName(), fileName());
        ok = false;
        break;
      case kwKWBLocateResult::kBadFraming:
        ok = false;
        break;
    }
  }
  if (ok) {
    const kwKWBHeader& h = _layout.header;
    _magicVersion = _layout.version;
    _endianSwap = _layout.swapped;
    _hasInfo = h.hasFlag(kwKWBFlagInfo);
    _hasExternal = h.hasFlag(kwKWBFlagExternal);
    _sharedEntries = h.hasFlag(kwKWBFlagSharedEntries);
    _hasMemoryPoolNames = h.hasFlag(kwKWBFlagPoolNames);
    _hasDependencies = h.hasFlag(kwKWBFlagDependencies);
    _hasHandleNames = h.hasFlag(kwKWBFlagHandleNames);
    _entryBufferSize = static_cast<int>(h.get(kwKWBEntryBytes));
    _entryCount = static_cast<int>(h.get(kwKWBEntryCount));
    _memoryRefCount = static_cast<int>(h.get(kwKWBMemoryCount));
    _memoryRefBufferSize = static_cast<int>(h.get(kwKWBMemoryBytes));
    _objectCount = static_cast<int>(h.get(kwKWBObjectCount));
    const int v = _magicVersion;
    // The sections are read in order of need. The kinds have to be there before the classes, which
    // may have to be built from them, and classes and pools before the entries, which create
    // objects of those classes in those pools.
    if (v == kwKWBVersion) ok = readThumbnails() == 0;
    if (ok && v >= 8) ok = readStrings() == 0;
    // The kinds are located whatever the version (versions 0 to 2 keep them
    // after the memory blocks), so blind classes of old files get them too.
    if (ok) ok = readKinds() == 0;
    if (ok && v >= 3 && v <= 8) {
      ok = kwKWBDecodeAlignments(_layout.alignments, _endianSwap, fileName(), _alignmentCount) == 0;
      _alignmentBufferSize = static_cast<int>(_layout.alignments.size) - kwKWBSectionHeaderBytes;
      // The stored alignments of versions 3 to 8 are not used: every
      // position reads as 16.
      if (ok) ok = makeAlignmentList() == 0;
    }
    if (ok) ok = readClasses() == 0;
    if (ok && v >= 5) ok = readExternals() == 0;
    if (ok) ok = readDependencies() == 0;
    if (ok) ok = readHandleNames() == 0;
    // Files before version 8 have no string table, so readStrings is not called for them and their
    // strings stand in the records themselves. The mode is set before the first entry record is
    // read, since entries may hold strings too.
    if (ok) _stringRefCompatibilityMode = v < 8;
    if (ok) ok = readPools() == 0;
    if (ok) ok = (_sharedEntries ? readSharedEntries() : readPlainEntries()) == 0;
    if (ok && _layout.hasInfoPlace) {
      // The place is an entry position. It has to name an object entry whose object is an info
      // list. Its class can be checked now, as the objects exist; its elements are checked further
      // down, when they have been read.
      _infoListPlace = _layout.infoPlace;
      kwDirEntry* place = _infoListPlace >= 0 && _infoListPlace < getEntryCount() ? getEntry(_infoListPlace) : nullptr;
      kwObject* info = isOfClass(place, kwObjectDirEntry::getClassMetaSafe()) ? place->getObject() : nullptr;
      if (info == nullptr || !info->isOfType(kwInfoList::getClassMetaSafe())) {
        KWB_ERROR("kwKWBFile::readFile(%s) - the info-list place %d names no info list.", fileName(), _infoListPlace);
        ok = false;
      }
    }
    if (ok) ok = readObjects() == 0;
    if (ok) {
      const bool read = readMemoryBlocks() == 0;
      // Until an entry converts its block, the block holds the file's words
      // (entry positions, not references): on a failure before that the
      // blocks are cleared so that releasing them touches nothing.
      const int count = getEntryCount();
      if (read && checkMemoryHolders() != 0) ok = false;
      if (ok && read) {
        const std::vector<ReadPosition>& positions = readPositions();
        // The memory entries are resolved in a pass of their own before the first block is
        // converted. The object entries were already resolved in readObjects.
        for (int i = 0; i < count; ++i) {
          if ((positions[static_cast<size_t>(i)].kind & kReadPositionObjectEntry) == 0) getEntry(i)->resolve(this);
        }
        for (; ok && converted < count; ++converted) {
          if ((positions[static_cast<size_t>(converted)].kind & kReadPositionObjectEntry) == 0 &&
              getEntry(converted)->readData(this) != 0) {
            ok = false;
          }
        }
      } else {
        ok = false;
      }
      if (_hasCriticalFailure) ok = false;
    }
    // These checks have to come before finishLoad, which is the first step that lets the objects
    // work with their lists and tables. They come after the conversion because they look at the
    // blocks the lists and tables hold.
    if (ok) ok = checkLists(true) == 0;
    if (ok) ok = checkHashTables(true) == 0;
    if (ok && _layout.hasInfoPlace) {
      // Every element of the info list must be an info before the list
      // becomes this directory's.
      auto* infos = static_cast<kwObjectList*>(getEntry(_infoListPlace)->getObject());
      for (int i = 0; ok && i < infos->_count; ++i) {
        kwObject* info = infos->getAt(i);
        if (info != nullptr && !info->isOfType(kwInfo::getClassMetaSafe())) {
          KWB_ERROR("kwKWBFile::readFile(%s) - element %d of the info list is a %s.", fileName(), i, info->getTypeName());
          ok = false;
        }
      }
      if (ok) {
        kwObjectReplaceRef(_infoList, infos);
        _infoList = static_cast<kwInfoList*>(static_cast<kwObject*>(infos));
      }
    }
    if (ok) {
      _basePath.release();
      // Runs when every position has its object and its data, so an object can rely on the ones it
      // refers to having been read.
      stepReadPositions(&kwDirEntry::finishLoad, &kwObject::finishLoad);
      _concreteState = true;
      // When this is off, the caller decides when post-processing happens.
      // postProcessWithExternals can then do it in one go for this file and its externals.
      if (_autoReadFilePostProcessState) ok = readFilePostProcess() == 0;
    }
  }
  if (!ok) {
    // The objects made so far stay with their entries until the reader is
    // released: nothing they hold may point outside what they own.
    clearUnconvertedBlocks(converted);
    checkLists(false);
    checkHashTables(false);
  }
  // Closes only a file that readImage opened itself; one handed in by the caller is left open.
  // This runs on failure too.
  if (_autoOpened != 0 && _file != nullptr) {
    _file->close();
    kwObjectReleaseAndClear(_file);
    _autoOpened = 0;
  }
  // Everything that pointed into the chunk has been read or given up by now. After this call the
  // file's class and kind tables are gone, so lookups by file position give null.
  releaseReadState();
  _loadPendingState = false;
  _validState = ok;
  return ok ? 0 : 1;
}

// Every memory block of the file belongs to exactly one memory-reference
// field, whose element kind is the block's: a damaged file could hand one
// block to two fields (freed twice) or a block of numbers to a field of
// references (released as objects). Checked before the blocks are
// converted; a second holder lets go of the block, and the read fails (the
// failure path then clears the blocks' unconverted words).
int kwKWBFile::checkMemoryHolders() {
  // Lists the blocks of the memory entries sorted by address, then goes through the memory fields
  // of each object and looks up the block each one holds. The count of holders shows a block named
  // twice. After an error the walk goes on, so that every second holder lets go of its block.
  kwMetaObject* memoryEntry = kwMemoryDirEntry::getClassMetaSafe();
  kwMetaObject* memoryKind = kwMemoryRefMetaField::getClassMetaSafe();
  const int count = getEntryCount();
  const std::vector<ReadPosition>& positions = readPositions();
  struct Block {
    void* data;
    kwMetaField* kind;
    bool counted;  // the entry's flag: its references are counted
    int holders;
  };
  int memoryPositions = 0;
  // An upper bound for the array: it counts all positions that are not object entries, including
  // those found below to have no block.
  for (const ReadPosition& at : positions) memoryPositions += (at.kind & kReadPositionObjectEntry) == 0 ? 1 : 0;
  Block* blocks = allocateArray<Block>(memoryPositions > 0 ? memoryPositions : 1);
  if (blocks == nullptr) return 1;
  int blockCount = 0;
  for (int i = 0; i < count && blockCount < memoryPositions; ++i) {
    if ((positions[static_cast<size_t>(i)].kind & kReadPositionObjectEntry) != 0) continue;
    kwDirEntry* entry = getEntry(i);
    if (!isOfClass(entry, memoryEntry) || entry->getRef() == nullptr) continue;
    auto* memory = static_cast<kwMemoryDirEntry*>(entry);
    blocks[blockCount++] = Block{entry->getRef(), memory->_memType, memory->_refCounted, 0};
  }
  // The blocks by address (the first of equal addresses stays first), found
  // by binary search; the memory fields of each class are listed once.
  std::stable_sort(blocks, blocks + blockCount, [](const Block& a, const Block& b) { return a.data < b.data; });
  struct ClassFields {
    kwMetaObject* meta;
    std::vector<kwMetaField*> fields;
  };
  std::vector<ClassFields> classes;
  int result = 0;
  // Consecutive positions mostly share their entry (so their file class).
  const kwDirEntry* lastEntry = nullptr;
  kwMetaObject* meta = nullptr;
  for (int i = 0; blockCount > 0 && i < count; ++i) {
    const ReadPosition& at = positions[static_cast<size_t>(i)];
    if ((at.kind & kReadPositionObjectEntry) == 0 || at.object == nullptr) continue;
    kwObject* object = at.object;
    if (at.entry != lastEntry) {
      lastEntry = at.entry;
      meta = getFileMetaObject(static_cast<kwObjectDirEntry*>(at.entry)->_typeMetaIndex);
    }
    if (meta == nullptr) continue;
    // The pointer goes into the classes vector, which may move its elements when another class is
    // added. It is therefore looked up again for each object and not kept across iterations.
    const ClassFields* plan = nullptr;
    for (const ClassFields& known : classes) {
      if (known.meta == meta) plan = &known;
    }
    if (plan == nullptr) {
      ClassFields made{meta, {}};
      for (int f = 0; f < meta->getMetaFieldCount(); ++f) {
        kwMetaField* field = meta->getMetaField(f);
        if (!field->getStatic() && field->isOfType(memoryKind)) made.fields.push_back(field);
      }
      classes.push_back(std::move(made));
      plan = &classes.back();
    }
    for (kwMetaField* field : plan->fields) {
      kwMetaField* elementKind = static_cast<kwMemoryRefMetaField*>(field)->_memType;
      auto* memory = reinterpret_cast<kwMemory*>(field->valueIn(object));
      // A field can be an array, in which case each element has its own kwMemory and is checked as
      // a separate holder.
      for (int k = 0; k < field->getArrayCount(); ++k) {
        void* data = memory[k].getData();
        if (data == nullptr) continue;
        Block* block = std::lower_bound(blocks, blocks + blockCount, data,
                                        [](const Block& b, const void* key) { return b.data < key; });
        // An address that matches no listed block is not a block of the file's memory entries, so
        // there is nothing to compare it with.
        if (block == blocks + blockCount || block->data != data) continue;
        if (++block->holders > 1) {
          KWB_ERROR("kwKWBFile::readFile(%s) - one memory block is named by two fields (%s of %s).", fileName(),
                    field->_fieldName.c_str(), meta->getName().c_str());
          // Empties the second holder without freeing the block, which stays with the first. If
          // fields A and B name the same block, A keeps it and B ends up empty, so it is freed
          // once.
          memory[k].setRaw(0, nullptr);
          result = 1;
        } else if (elementKind != nullptr && block->kind != nullptr && elementKind->getMeta() != block->kind->getMeta() &&
                   elementKind->getTypeSize() != block->kind->getTypeSize()) {
          // Reached when both the kind and the element size differ. Two number kinds of the same
          // size pass, since the block still has the length and the stride the field expects; a
          // 4-byte kind against an 8-byte kind does not.
          KWB_ERROR("kwKWBFile::readFile(%s) - field %s of %s names a block of %s elements.", fileName(),
                    field->_fieldName.c_str(), meta->getName().c_str(), block->kind->getTypeName());
          result = 1;
        } else if (elementKind != nullptr && block->kind != nullptr && elementKind->getMeta() != block->kind->getMeta() &&
                   (elementKind->isOfType(kwRefMetaField::getClassMetaSafe()) ||
                    block->kind->isOfType(kwRefMetaField::getClassMetaSafe()))) {
          // Equal size is not enough when one side holds references: numbers would then be
          // released as object pointers, or references would be treated as numbers and not
          // released.
          KWB_ERROR("kwKWBFile::readFile(%s) - field %s of %s names a block of %s elements.", fileName(),
                    field->_fieldName.c_str(), meta->getName().c_str(), block->kind->getTypeName());
          result = 1;
        } else if (block->kind != nullptr && block->kind->isOfType(kwRefMetaField::getClassMetaSafe()) &&
                   block->counted != static_cast<kwMemoryRefMetaField*>(field)->_refCounted) {
          // The field releases its elements as it counts them: references
          // converted the other way would be released once too often, or
          // never.
          KWB_ERROR("kwKWBFile::readFile(%s) - the block of field %s of %s marks its references %s; the field "
                    "holds them %s.",
                    fileName(), field->_fieldName.c_str(), meta->getName().c_str(),
                    block->counted ? "counted" : "uncounted",
                    static_cast<kwMemoryRefMetaField*>(field)->_refCounted ? "counted" : "uncounted");
          result = 1;
        }
      }
    }
  }
  freeBlock(blocks);
  return result;
}

// Zeroes the blocks from the given position on, so that elements that are references read as null.
// If the read failed before the conversion began, the position is 0 and the blocks of all memory
// entries are cleared. Entries without a block or with no elements are passed over.
void kwKWBFile::clearUnconvertedBlocks(int from) {
  kwMetaObject* memoryEntry = kwMemoryDirEntry::getClassMetaSafe();
  const int count = getEntryCount();
  for (int i = from < 0 ? 0 : from; i < count; ++i) {
    kwDirEntry* entry = getEntry(i);
    if (!isOfClass(entry, memoryEntry)) continue;
    auto* memory = static_cast<kwMemoryDirEntry*>(entry);
    if (memory->_ref == nullptr || memory->_memTypeSize <= 0 || memory->_elementCount <= 0) continue;
    std::memset(memory->_ref, 0, static_cast<size_t>(memory->_memTypeSize) * static_cast<size_t>(memory->_elementCount));
  }
}

// A list read from a file holds its count, its capacity and its block as
// three fields; they must agree before anything uses the list. A list that
// does not is emptied (so that releasing it touches no element) and fails
// the read (reported when asked; the failure path only empties).
int kwKWBFile::checkLists(bool report) {
  int result = 0;
  for (const ReadPosition& at : readPositions()) {
    if ((at.kind & kReadPositionList) == 0) continue;
    kwObject* object = at.object;
    auto* list = static_cast<kwDataList*>(object);
    const int size = list->getElementSize();
    const uint64_t bytes = list->getMemory().getSize();
    // The order of the tests matters. Once the count is known to be non-negative and no larger
    // than the capacity, the capacity cannot be negative either, so its conversion to 64 bits is
    // exact and the product with the element size cannot overflow.
    const bool sound = list->_count >= 0 && list->_count <= list->_capacity &&
                       (list->_count == 0 || list->getData() != nullptr) &&
                       (size <= 0 || static_cast<uint64_t>(list->_capacity) * static_cast<uint64_t>(size) <= bytes);
    if (sound) continue;
    if (report) KWB_ERROR("kwKWBFile::readFile(%s) - a %s holds %d elements of %d, in a block of %llu bytes.", fileName(),
              object->getTypeName(), list->_count, list->_capacity, static_cast<unsigned long long>(bytes));
    list->_count = 0;
    // The capacity is worked out again from the real block. With 16-byte elements, a list that
    // claims capacity 8 needs 128 bytes; if its block has 100, it ends with count 0 and capacity
    // 6.
    list->_capacity = size > 0 ? static_cast<int>(bytes / static_cast<uint64_t>(size)) : 0;
    result = 1;
  }
  return result;
}

// A table read from a file holds its blocks, its count and its settings as
// plain fields; every use of it trusts that they agree. A table that does
// not is emptied (so that releasing it touches nothing) and fails the read
// (reported when asked).
int kwKWBFile::checkHashTables(bool report) {
  int result = 0;
  for (const ReadPosition& at : readPositions()) {
    if ((at.kind & kReadPositionTable) == 0) continue;
    auto* table = static_cast<kwHashTable*>(at.object);
    // With a report, the table's own check is given the file name for its message. The quiet way
    // is for the failure path, where the read has already failed and a damaged table just has to
    // be emptied. Neither stops at the first bad table.
    if (report) {
      result |= table->checkLoadedTable(fileName());
    } else if (table->checkLoaded() != nullptr) {
      table->discardLoaded();
      result = 1;
    }
  }
  return result;
}

// Runs one step over all positions. For a plain entry the step is called on the object directly
// and the entry is bypassed; a plain position without an object is skipped. Other entries get the
// entry's version, so the two arguments must be the matching forms of the same step.
void kwKWBFile::stepReadPositions(void (kwDirEntry::*entryStep)(), void (kwObject::*objectStep)()) {
  const std::vector<ReadPosition>& positions = readPositions();
  const int count = getEntryCount();
  for (int i = 0; i < count; ++i) {
    const ReadPosition& at = positions[static_cast<size_t>(i)];
    if ((at.kind & kReadPositionPlainEntry) == 0) {
      (getEntry(i)->*entryStep)();
    } else if (at.object != nullptr) {
      (at.object->*objectStep)();
    }
  }
}

int kwKWBFile::readFilePostProcess() {
  // Makes repeated calls harmless, for instance when two files name the same external and
  // postProcessWithExternals reaches it twice. readFile clears the flag for the next read.
  if (_readFilePostProcessedState) return 0;
  stepReadPositions(&kwDirEntry::onFileLoaded, &kwObject::onFileLoaded);
  kwResource* resource = _managingResource != nullptr ? _managingResource : kwResource::getGlobal();
  // The step for old files is optional and runs on the object whose entry is named root. If it
  // returns an info, the info is added to this file and the reference it came with is released.
  // The state is marked compatible even when no step is set or no root is found.
  if (resource == nullptr || resource->_autoCompatibility) {
    if (kwOldFileCompatibilityStep step = kwGetOldFileCompatibilityStep()) {
      if (kwObject* root = findObjectByEntryName("root")) {
        if (kwInfo* info = step(root)) {
          addInfo(info);
          kwObjectRelease(info);
        }
      }
    }
    _compatibleState = true;
  }
  _readFilePostProcessedState = true;
  return 0;
}

// Works depth first: the externals are post-processed before the file that refers to them, so its
// own step finds them finished. Missing externals and those that are not KWB files are skipped.
// The results are combined, so one failure does not keep the others from running.
int kwKWBFile::postProcessWithExternals() {
  int result = 0;
  if (_externalDirectoryList != nullptr) {
    for (int i = 0; i < _externalDirectoryList->_count; ++i) {
      kwDirectory* external = _externalDirectoryList->getAt(i);
      if (external != nullptr && external->isOfType(kwKWBFile::getClassMetaSafe())) {
        result |= static_cast<kwKWBFile*>(external)->postProcessWithExternals();
      }
    }
  }
  result |= readFilePostProcess();
  return result != 0 ? 1 : 0;
}

// Drops what belongs to the reading alone; the entries and their objects stay. It is called at the
// end of readFile, from the destructor and from userDeallocateFields, so it must cope with state
// that is already empty.
void kwKWBFile::releaseReadState() {
  // The section views first: they point into the chunk.
  for (kwMemory* view : {&_indexBuffer, &_stringBuffer, &_metaObjectBuffer, &_dirBuf, &_objBuf, &_mfBuf,
                         &_dependencyBuffer, &_handleNameBuffer, &_externalDirectoryBuffer, &_alignmentBuffer,
                         &_memoryPoolNameBuffer, &_memoryPoolHandleBuffer}) {
    // Only borrowed buffers are let go here. One that owns its memory does not point into the
    // chunk and is left alone.
    if (!view->isOwned()) view->release();
  }
  _chunk.release();
  _chunkSize = -1;
  _bytesRemainingInChunk = 0;
  _objectBufferPlace = nullptr;
  _layout = kwKWBLayout();
  _objects = kwKWBCursor();
  _memory = kwKWBCursor();
  _recordEnd = nullptr;
  _basePath.release();
  kwObjectReleaseAndClear(_metaFieldListInFile);
  kwObjectReleaseAndClear(_metaObjectListInFile);
  kwObjectReleaseAndClear(_alignmentListInFile);
  freeBlock(_extraCounts);
  _extraCounts = nullptr;
  kwObjectReleaseAndClear(_memoryPoolHandleMap);
  kwObjectReleaseAndClear(_metaFieldPerObjectIndices);
}

void kwKWBFile::userDeallocateFields() {
  // Each position gives back its object through its entry while both the list and the entries
  // still exist, so this comes before the lists are released and the entries removed. The slot is
  // set to null so that the reference is not given back twice.
  if (_refList != nullptr) {
    for (int i = 0; i < _refList->_count && i < getEntryCount(); ++i) {
      if (kwDirEntry* entry = getAt(i)) entry->releaseSharedRef((*_refList)[i]);
      (*_refList)[i] = nullptr;
    }
  }
  kwObjectReleaseAndClear(_refList);
  kwObjectReleaseAndClear(_alignmentList);
  removeAll();
  kwObjectReleaseAndClear(_uniqueEntryList);
  releaseReadState();
  releaseWriteState();
  kwDirectory::userDeallocateFields();
}

namespace {
// Holds one step for the whole program. It is null until kwSetOldFileCompatibilityStep is called,
// and readFilePostProcess then goes on without it.
kwOldFileCompatibilityStep oldFileCompatibilityStep = nullptr;
}  // namespace

void kwSetOldFileCompatibilityStep(kwOldFileCompatibilityStep step) { oldFileCompatibilityStep = step; }
kwOldFileCompatibilityStep kwGetOldFileCompatibilityStep() { return oldFileCompatibilityStep; }

}  // namespace Core
