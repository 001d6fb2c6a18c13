/*
 * Turns the bytes of a script library, held in memory or read from a file, into a DotNetLibrary.
 * The two entry points split the input into a header and eight blocks, check the sizes, and hand
 * them to a LibraryLoader, whose run method does the rest in a fixed order. The image and its
 * method bodies are checked before a library object exists. Later passes share one list of type
 * entries and one resolver, and each pass relies on what earlier ones stored there. When a pass
 * refuses the library, the loader reports it and undoes the marks left on metas that outlive the
 * load. Some unresolved names, such as a missing method, are only reported and leave a null slot,
 * so indices keep their meaning.
 */
#include "script/vm/library_loader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/io/file.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "script/system/system_object.h"
#include "script/vm/call_path.h"
#include "script/vm/interpreter.h"
#include "script/vm/library.h"
#include "script/vm/library_image.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_meta.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime.h"
#include "script/vm/script_fields.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"
#include "script/vm/type_creation.h"
#include "script/vm/verifier.h"

namespace DotNet {

namespace {

Core::kwMemoryPool* temporaryPool() { return Core::kwGetMemoryPool(Core::kwPoolIdTemporary); }

// Builds the word byte by byte, so the result depends neither on the host's byte order nor on
// alignment. The bytes 10 02 00 00 (hex) give 0x210, which is 528. The caller must have four
// readable bytes at p.
uint32_t readWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The header words and the eight block buffers of one file.
struct LoadedBlocks {
  uint32_t header[kLibraryHeaderWords] = {};
  // What the loader reads from. An entry points either into the caller's memory or at the same
  // buffer as the matching entry of owned; it stays null for an empty block read from a file.
  const uint8_t* blocks[kLibraryBlockCount] = {};
  uint8_t* owned[kLibraryBlockCount] = {};  // buffers read from a file (Temporary pool)

  LoadedBlocks() = default;
  // Copying is off because two copies would both free the buffers in owned.
  LoadedBlocks(const LoadedBlocks&) = delete;
  LoadedBlocks& operator=(const LoadedBlocks&) = delete;
  ~LoadedBlocks() {
    for (uint8_t* block : owned) {
      if (block != nullptr) temporaryPool()->free(block);
    }
  }
};

// The passes of one load.
class LibraryLoader {
 public:
  // The name and the runtime are kept as plain pointers, so both must stay valid for as long as
  // the loader does. The name is used only in reports.
  LibraryLoader(const char* name, DotNetRuntime* runtime, DotNetNativeFallback fallback, DotNetImportCallback import)
      : _name(name != nullptr ? name : "(unnamed)"), _runtime(runtime), _fallback(fallback), _import(import) {}
  ~LibraryLoader();

  // The library (counted), or null after a report.
  DotNetLibrary* run(const LoadedBlocks& blocks);
  // Reports a refused library; null.
  DotNetLibrary* refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  // Returns false when one of the working objects could not be made. Unlike layOutClasses and
  // checkConstructedFields, it does not report; run does that.
  bool prepare();
  void readMethodMetas();
  bool makeLibrary();
  void readTypes();
  void readTypeSpecs();
  void readStaticFields();
  // Returns false only after refuse has already reported and rolled back, so the caller must not
  // refuse a second time. The same holds for checkConstructedFields.
  bool layOutClasses();
  bool checkConstructedFields();
  void readReferencedTypes();
  void readMethodDefinitions();
  void linkAndBuild();
  void readMethodReferences();
  void readFieldReferences();
  void makeStaticInstances();
  // Takes back what a refused load gave to metas it did not make.
  void rollBack();
  DotNetTypeDetails* details(int i) const { return _details->getAt(i); }

  const char* _name;
  DotNetRuntime* _runtime;
  DotNetNativeFallback _fallback;
  DotNetImportCallback _import;
  LibraryImage _image;
  kwDotNetLoadResolver* _resolver = nullptr;
  // Indexed like the file: the type records come first, then the type specs, so spec j sits at
  // typeCount() + j. A failed entry is stored as null rather than left out, because layOutClasses
  // finds the record of an entry by its index.
  DotNetTypeDetailsList* _details = nullptr;
  DotNetMethodMetaList* _methodMetas = nullptr;
  Core::kwObjectList* _attached = nullptr;  // (meta, attribute) pairs given to engine classes
  DotNetLibrary* _library = nullptr;
  int32_t* _stackSlots = nullptr;  // the verifier's evaluation-stack slots per definition (Temporary pool)
};

// Serves both outcomes. After a success run has cleared _library, so only the working objects go;
// after a refusal the half-built library goes as well. Members may still be null here when the
// load stopped early.
LibraryLoader::~LibraryLoader() {
  Core::kwObjectRelease(_details);
  Core::kwObjectRelease(_methodMetas);
  Core::kwObjectRelease(_attached);
  Core::kwObjectRelease(_resolver);
  Core::kwObjectRelease(_library);
  if (_stackSlots != nullptr) temporaryPool()->free(_stackSlots);
}

// The result is null in every case, so a method that returns a library can return it directly, and
// a bool method writes refuse(...) != nullptr to get false. The text is formatted before rollBack
// runs, since arguments may point at names held by objects of the load. Text beyond 511 characters
// is cut.
DotNetLibrary* LibraryLoader::refuse(const char* format, ...) {
  char why[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, sizeof(why), format, args);
  va_end(args);
  Core::kwReportError("DotNet: the script library %s is refused: %s.", _name, why);
  rollBack();
  return nullptr;
}

// May run at any stage, even before prepare, so each list is tested for null first. It must run
// while _library and the lists are still held, because they identify what this load added.
void LibraryLoader::rollBack() {
  if (_attached != nullptr) {
    // The list holds flat pairs: entry i is the meta and entry i + 1 the attribute given to it.
    // Attributes are found by identity in the meta's list, and one that is no longer there is
    // skipped.
    for (int i = 0; i + 1 < _attached->getCount(); i += 2) {
      auto* meta = dynamic_cast<Core::kwMetaObject*>(_attached->getAt(i));
      auto* list = meta != nullptr ? dynamic_cast<Core::kwObjectList*>(meta->getAttributes()) : nullptr;
      const int at = list != nullptr ? list->find(_attached->getAt(i + 1)) : -1;
      if (at >= 0) list->remove(at);
    }
    _attached->removeAll();
  }
  for (int i = 0; _details != nullptr && i < _details->getCount(); ++i) {
    DotNetTypeDetails* entry = details(i);
    if (entry == nullptr) continue;
    // A type spec can be shared with libraries loaded earlier, so this library is struck from its
    // owners even when the spec itself stays. One entry is removed per type entry, matching the
    // single append in readTypeSpecs. A spec this load merely found is then left alone.
    if (auto* spec = dynamic_cast<kwDotNetTypeSpecMetaObject*>(entry->_targetMeta)) {
      const int at = spec->_owners != nullptr && _library != nullptr ? spec->_owners->find(_library) : -1;
      if (at >= 0) spec->_owners->remove(at);
      if (!entry->_ownsMeta) continue;
    }
    // A class this load made leaves the children of its parent.
    if (auto* klass = dynamic_cast<kwDotNetDynamicMetaObject*>(entry->_targetMeta)) {
      // Both tests matter: a class of another library must keep its parent, and a class that
      // layOutClasses never reached has none to leave.
      if (klass->_library == _library && klass->_parent != nullptr) klass->unlinkFromParent();
    }
  }
  if (_resolver != nullptr) {
    if (_resolver->_aliases != nullptr) _resolver->_aliases->clear();
    if (_resolver->_pending != nullptr) _resolver->_pending->clear();
  }
}

bool LibraryLoader::prepare() {
  Core::kwMemoryPool* pool = temporaryPool();
  _methodMetas = DotNetMethodMetaList::instantiateFromPool(pool);
  _details = DotNetTypeDetailsList::instantiateFromPool(pool);
  _attached = Core::kwObjectList::instantiateFromPool(pool);
  _resolver = kwDotNetLoadResolver::instantiateFromPool(pool);
  if (_methodMetas == nullptr || _details == nullptr || _attached == nullptr || _resolver == nullptr) return false;
  // The resolver borrows the blob and the image from this loader, so it can be used only while the
  // loader and the block buffers exist.
  _resolver->_stringTable = _image.blob().data;
  _resolver->_runtime = _runtime;
  _resolver->_image = &_image;
  return true;
}

void LibraryLoader::readMethodMetas() {
  // Definition i and meta i describe the same method. Validation has required H5 = L7, so the
  // smaller count is simply both of them.
  const int count = _image.methodMetaCount() < _image.methodDefCount() ? _image.methodMetaCount() : _image.methodDefCount();
  for (int i = 0; i < count; ++i) {
    const LibraryMethodMetaRecord record = _image.methodMeta(i);
    DotNetMethodMeta* meta = DotNetMethodMeta::instantiateFromPool(temporaryPool());
    if (meta == nullptr) {
      // Keeps the later metas at the index of their definitions. readMethodDefinitions treats the
      // null as a method without an import tag.
      _methodMetas->append(nullptr);
      continue;
    }
    if (record.importTag != 0) meta->_importTag = Core::kwStringRef(_image.text(record.importTag));
    meta->_methodName = Core::kwStringRef(_image.text(record.name));
    meta->_entryPoint = Core::kwStringRef(_image.text(record.entryPoint));
    meta->_return = createParameterMeta(_image, _image.parameterMeta(record.returnParameter));
    // The number of parameters comes from the method definition, as the meta record stores only
    // where they start. It includes `this`: a method with `this` and two arguments whose
    // firstParameter is 10 reads the parameter metas 10, 11 and 12.
    const int parameters = _image.methodDef(i).parameterCount;
    for (int k = 0; k < parameters && meta->_parameters != nullptr; ++k) {
      DotNetParameterMeta* parameter = createParameterMeta(_image, _image.parameterMeta(record.firstParameter + k));
      meta->_parameters->append(parameter);
      Core::kwObjectRelease(parameter);
    }
    _methodMetas->append(meta);
    meta->release();
  }
}

// Comes before the type passes because they mark classes with this library, and that mark later
// tells classes of this load from others. A false result leaves the report to run.
bool LibraryLoader::makeLibrary() {
  _library = DotNetLibrary::instantiateFromPool(getScriptPool());
  if (_library == nullptr) return false;
  _library->_runtime = _runtime;
  return _library->setStringTable(_image.stringArea(), static_cast<int>(_image.stringAreaSize())) == 0;
}

void LibraryLoader::readTypes() {
  for (int j = 0; j < _image.typeCount(); ++j) {
    const LibraryTypeRecord record = _image.type(j);
    DotNetTypeDetails* entry = createType(_resolver, _library, record, _attached);
    // Bit 0 asks for an existing engine class. Not finding one is reported but does not refuse the
    // library; the entry is still appended below, even when it is null.
    if ((record.flags & 1u) != 0 && (entry == nullptr || entry->_targetMeta == nullptr)) {
      const char* name = _image.text(record.name);
      Core::kwReportError("DotNet: the script library %s: the native class %s has no engine class; nothing of it runs.",
                          _name, name != nullptr ? name : "");
    }
    _details->append(entry);
    Core::kwObjectRelease(entry);
  }
}

void LibraryLoader::readTypeSpecs() {
  for (int j = 0; j < _image.typeSpecCount(); ++j) {
    const LibraryTypeSpecRecord record = _image.typeSpec(j);
    DotNetTypeDetails* entry = DotNetTypeDetails::instantiateFromPool(getScriptPool());
    if (entry == nullptr) {
      _details->append(nullptr);
      continue;
    }
    entry->_templateParameterOffset = record.firstTemplate;
    entry->_templateParameterCount = record.templateCount;
    const char* plain = _image.text(record.name);
    // One leading dot is dropped before the prefix is joined, so ".List" is looked up as the
    // prefix followed by "List".
    if (plain != nullptr && plain[0] == '.') ++plain;
    char name[kLibraryNameBuffer];
    if (plain != nullptr && joinTypeName(name, _resolver->getPrefix(), plain)) {
      // A meta already registered under the full name is reused. It is marked as not owned, which
      // keeps layOutClasses and linkAndBuild from laying it out or building it again, and it gets
      // a reference of its own because the entry will hold one. A newly made spec passes on the
      // reference it was created with.
      Core::kwMetaObject* meta = Core::kwFindMetaObject(name);
      if (meta != nullptr) {
        entry->_ownsMeta = false;
        Core::kwObjectAddRef(meta);
      } else if (kwDotNetTypeSpecMetaObject* spec = kwDotNetTypeSpecMetaObject::instantiateFromPool(getScriptPool())) {
        spec->_name = Core::kwStringRef(name);
        spec->_library = _library;
        meta = spec;
      }
      if (meta != nullptr) {
        if (auto* spec = dynamic_cast<kwDotNetTypeSpecMetaObject*>(meta)) {
          // Applies to found and new specs alike, so a shared spec lists each library that uses
          // it.
          if (spec->_owners != nullptr) spec->_owners->append(_library);
        }
        addPendingType(_resolver, meta);
        entry->_targetMeta = meta;  // the reference taken above
        // The lookup can return a meta whose own name differs from the one asked for. The alias
        // maps the asked name to the real one for the rest of this load.
        if (std::strcmp(meta->getName().c_str(), name) != 0 && _resolver->_aliases != nullptr) {
          const Core::kwStringRef key(name);
          _resolver->_aliases->insert(key, meta->getName(), Core::kwHashTraits<Core::kwStringRef>::hash(key));
        }
        // Only a reference is stored here; layOutClasses resolves it once all types and specs have
        // been read, so the generic type may come from anywhere in the file.
        entry->_baseType = makeTypeReference(_resolver, record.generic);
      }
    }
    _details->append(entry);
    entry->release();
  }
}

void LibraryLoader::readStaticFields() {
  DotNetFieldDefinitionList* statics = _library->_staticFields;
  if (statics == nullptr) return;
  statics->setCapacity(_image.staticFieldCount());
  // Names and texts are addressed through the library's own string table and not through the
  // image, whose blocks may be freed as soon as run returns.
  const char* table = reinterpret_cast<const char*>(_library->_stringTable.getData());
  for (int i = 0; i < _image.staticFieldCount(); ++i) {
    const LibraryStaticFieldRecord record = _image.staticField(i);
    DotNetFieldDefinition field;
    field.Name = table + record.name;
    field.Flags = static_cast<int32_t>(record.flags);
    if (record.type.elementType == kElementTypeString && record.type.arrayFlag == 0) {
      // The stored offset is one too high so that 0 can mean a null string: a payload of 1 is the
      // text at the start of the table, and 13 is the text at offset 12.
      const char* text = record.payload[0] != 0 ? table + (record.payload[0] - 1) : nullptr;
      field.Data.setValue(DotNetType(nullptr, kStringTypeWord), reinterpret_cast<uintptr_t>(text));
    } else {
      DotNetType type(nullptr, kElementTypeVoid);
      resolveTypeTriple(_resolver, record.type, &type);
      // Word 6 is the low half and word 7 the high half, so the payload words 1 and 2 become
      // 0x200000001.
      const uint64_t payload = static_cast<uint64_t>(record.payload[1]) << 32 | record.payload[0];
      // The reader let through numbers and null objects only.
      field.Data.adoptOwned(type, payload, record.representation);
    }
    statics->append(field);
  }
}

// Gives each class of this load its parent and then its fields, bases before derived classes. The
// file may list them in either order, so a class whose base is not ready goes back to the end of
// the worklist. Classes that were only found, not made, are left as they are.
bool LibraryLoader::layOutClasses() {
  Core::kwTDataList<int> worklist(temporaryPool());
  for (int i = 0; i < _details->getCount(); ++i) {
    DotNetTypeDetails* entry = details(i);
    // Skips failed entries and metas borrowed from elsewhere. Of the rest, only a kwMetaObject
    // goes on the worklist; other metas are handed to the resolver as pending types.
    if (entry == nullptr || !entry->_ownsMeta || entry->_targetMeta == nullptr) continue;
    if (dynamic_cast<Core::kwMetaObject*>(entry->_targetMeta) != nullptr) {
      if (worklist.append(i) != 0) return refuse("out of memory while laying out its classes") != nullptr;
    } else {
      addPendingType(_resolver, entry->_targetMeta);
    }
  }
  // A class waits while its base is a class of this load not laid out
  // yet. A whole round of waiting without progress is a cycle of bases.
  int waiting = 0;
  for (int w = 0; w < worklist.getCount(); ++w) {
    const int i = worklist[w];
    DotNetTypeDetails* entry = details(i);
    // Only classes this load made are laid out, each once.
    auto* klass = dynamic_cast<kwDotNetDynamicMetaObject*>(entry->_targetMeta);
    if (klass == nullptr || klass->_library != _library || klass->_parent != nullptr) continue;
    DotNetType base;
    Core::kwMetaObject* parent = nullptr;
    // Resolving can work only now, after readTypes and readTypeSpecs, as the base may be a later
    // record of the same file. A base that is missing, simple or not a class refuses the library.
    if (resolveTypeReference(entry->_baseType, &base) && !base.isSimple()) {
      parent = dynamic_cast<Core::kwMetaObject*>(base._meta);
    }
    if (parent == nullptr) {
      return refuse("the base class %s of %s does not resolve to a class",
                    entry->_baseType != nullptr ? entry->_baseType->_name.c_str() : "(none)",
                    klass->getName().c_str()) != nullptr;
    }
    auto* pendingBase = dynamic_cast<kwDotNetDynamicMetaObject*>(parent);
    // A parent that is still null marks a base as not laid out; setParent below clears that state.
    if (pendingBase != nullptr && pendingBase->_library == _library && pendingBase->_parent == nullptr) {
      // getCount() - w is the number of entries left, this one included. If A and B are each
      // other's base, the list starts with two entries and each wait appends one, so two always
      // remain. A makes waiting 1, B makes it 2, and A's second turn makes it 3, which exceeds 2
      // and is refused. A class that is its own base is refused on its second turn.
      if (++waiting > worklist.getCount() - w) {
        return refuse("the base classes of %s form a cycle", klass->getName().c_str()) != nullptr;
      }
      if (worklist.append(i) != 0) return refuse("out of memory while laying out its classes") != nullptr;
      continue;
    }
    // One class laid out may free others that wait, so the count of fruitless turns starts again.
    waiting = 0;
    // Must come before the next turn of the loop, since a non-null parent is what tells derived
    // classes that this one is ready. The fields follow in the same turn, so no derived class sees
    // the class half done.
    klass->setParent(parent);
    if (i >= _image.typeCount()) continue;  // type specs have no fields
    const LibraryTypeRecord record = _image.type(i);
    klass->_metaFields.reserveExtra(record.fieldCount);
    for (int f = 0; f < record.fieldCount; ++f) {
      char why[400];
      if (createField(_resolver, klass, _image.field(record.firstField + f), why, sizeof(why)) != 0) {
        return refuse("%s", why) != nullptr;
      }
    }
  }
  return true;
}

// A field that constructs its object makes that object with its owner. A
// class of this load whose instances would construct an object of their
// own class, directly or through other classes of this load, would recurse
// without end when it is instantiated: such a library is refused.
bool LibraryLoader::checkConstructedFields() {
  const int count = _details->getCount();
  // Maps a meta to its index in _details. It holds only classes this load made, so the search
  // below does not follow fields into engine classes or into libraries loaded before.
  Core::kwPointerUnsignedHashTable index(temporaryPool());
  Core::kwTDataList<int> state(temporaryPool());    // 0 unseen, 1 on the path, 2 done
  Core::kwTDataList<int> stack(temporaryPool());    // nodes of the path
  Core::kwTDataList<int> position(temporaryPool());  // next field of each node on the path
  if (index.setCapacity(2 * count + 1) != 0 || state.setCount(count) != 0) return refuse("out of memory") != nullptr;
  for (int i = 0; i < count; ++i) {
    state[i] = 0;
    DotNetTypeDetails* entry = details(i);
    if (entry != nullptr && entry->_ownsMeta && dynamic_cast<kwDotNetDynamicMetaObject*>(entry->_targetMeta) != nullptr) {
      void* key = entry->_targetMeta;
      index.insert(key, static_cast<unsigned>(i), Core::kwHashTraits<void*>::hash(key));
    }
  }
  // A depth-first search with its own stack, so a long chain of classes in a file cannot exhaust
  // the native stack. Each class enters the path at most once over all starts, because its state
  // leaves 0 at that moment.
  for (int start = 0; start < count; ++start) {
    DotNetTypeDetails* first = details(start);
    if (state[start] != 0 || first == nullptr || !first->_ownsMeta ||
        dynamic_cast<kwDotNetDynamicMetaObject*>(first->_targetMeta) == nullptr) {
      continue;
    }
    state[start] = 1;
    if (stack.append(start) != 0 || position.append(0) != 0) return refuse("out of memory") != nullptr;
    while (stack.getCount() > 0) {
      const int top = stack.getCount() - 1;
      const int node = stack[top];
      auto* meta = static_cast<Core::kwMetaObject*>(static_cast<kwDotNetDynamicMetaObject*>(details(node)->_targetMeta));
      // The position moves on before the field is looked at, so when the search returns from the
      // field's class it goes on with the next field instead of repeating this one.
      const int f = position[top]++;
      if (f >= meta->getMetaFieldCount()) {
        // All fields of this class have been followed without meeting the path, so it is done.
        // Another class that constructs it later need not search it again.
        state[node] = 2;
        stack.setCount(top);
        position.setCount(top);
        continue;
      }
      auto* field = dynamic_cast<Core::kwObjectRefMetaField*>(meta->getMetaField(f));
      // Only fields that construct their object count. A plain reference starts out without an
      // object to build, so two classes may refer to each other that way.
      if (field == nullptr || !field->_construct || field->_metaObject == nullptr) continue;
      void* key = field->_metaObject;
      unsigned target = 0;
      if (!index.lookupWithHash(key, Core::kwHashTraits<void*>::hash(key), target)) continue;
      // The target is on the current path, which closes a loop. If A constructs a B and B
      // constructs an A, A and B are both in state 1 when B's field leads back to A. Two fields of
      // A that both construct a B are fine: the second finds B in state 2.
      if (state[static_cast<int>(target)] == 1) {
        return refuse("instances of %s would construct objects of their own class without end (field %s)",
                      meta->getName().c_str(), field->_fieldName.c_str()) != nullptr;
      }
      if (state[static_cast<int>(target)] == 0) {
        state[static_cast<int>(target)] = 1;
        if (stack.append(static_cast<int>(target)) != 0 || position.append(0) != 0) {
          return refuse("out of memory") != nullptr;
        }
      }
    }
  }
  return true;
}

// Method records point into this list by index for their parameters and locals, so a type that
// does not resolve is stored as a type with word 0 instead of being dropped.
void LibraryLoader::readReferencedTypes() {
  DotNetTypeList* types = _library->_referencedTypes;
  if (types == nullptr) return;
  types->setCapacity(_image.referencedTypeCount());
  for (int i = 0; i < _image.referencedTypeCount(); ++i) {
    DotNetType type;
    if (!resolveTypeTriple(_resolver, _image.referencedType(i), &type)) type = DotNetType(nullptr, 0);
    types->append(type);
  }
}

void LibraryLoader::readMethodDefinitions() {
  DotNetMethodDefinitionList* defs = _library->_methodDefs;
  if (defs == nullptr) return;
  for (int i = 0; i < _image.methodDefCount(); ++i) {
    int nativeIndex = -1;
    DotNetMethodDefinition* method = createMethodDefinition(_resolver, _image.methodDef(i), _library, true, &nativeIndex);
    if (method == nullptr) {
      // Keeps the following definitions at their own indices, which the method metas and
      // _stackSlots share.
      defs->append(nullptr);
      continue;
    }
    // The slots the verified body's frames need (its declared maximum, or
    // one more for newobj).
    if (_stackSlots != nullptr && method->getFirstByte() != nullptr) method->_stackHeight = _stackSlots[i];
    DotNetMethodMeta* meta = i < _methodMetas->getCount() ? _methodMetas->getAt(i) : nullptr;
    // A method with an import tag is bound by the host's callback when there is one. Without a
    // callback, a tag or a meta, the ordinary native binding is used.
    if (_import != nullptr && meta != nullptr && !meta->_importTag.isEmpty()) {
      _import(_resolver, method, meta);
    } else {
      bindMethodNative(method);
    }
    // Comes after binding, so the method is entered with its native or import already chosen.
    enterMethod(method);
    defs->append(method);
    method->release();
  }
}

void LibraryLoader::linkAndBuild() {
  // Interfaces are linked for all classes in a pass of their own, so each class has its interfaces
  // before the first dispatch table is built below.
  for (int i = 0; i < _details->getCount(); ++i) {
    DotNetTypeDetails* entry = details(i);
    if (entry != nullptr && entry->_ownsMeta && dynamic_cast<Core::kwMetaObject*>(entry->_targetMeta) != nullptr) {
      linkInterfaces(_library, entry);
    }
  }
  Core::kwBaseMetaList* owned = _library->_ownedTypes;
  for (int i = 0; i < _details->getCount(); ++i) {
    DotNetTypeDetails* entry = details(i);
    if (entry == nullptr || entry->_targetMeta == nullptr) continue;
    kwDotNetMetaObject* meta = asScriptMeta(entry->_targetMeta);
    if (entry->_ownsMeta && meta != nullptr && !meta->_baseMethodsInherited) buildDispatchTables(_resolver, meta);
    // Entries that were only found are recorded too, not just the classes this load made.
    if (owned != nullptr) owned->append(entry->_targetMeta);
  }
}

// Runs after linkAndBuild, so references can be resolved against classes whose methods are already
// in place. An unresolved reference does not refuse the library: it is reported now and its slot
// stays in the list, null or without a body.
void LibraryLoader::readMethodReferences() {
  DotNetMethodDefinitionList* refs = _library->_methodRefs;
  if (refs == nullptr) return;
  for (int i = 0; i < _image.methodRefCount(); ++i) {
    const LibraryMethodRecord record = _image.methodRef(i);
    DotNetMethodDefinition* method = resolveMethodReference(_resolver, _library, record, _fallback);
    if (method == nullptr) {
      const char* typeName = _image.text(record.declaringType);
      const char* name = _image.text(record.name);
      Core::kwReportError("DotNet: the script library %s calls %s.%s of a class that no library loaded before defines; "
                          "a call of it ends its script thread.",
                          _name, typeName != nullptr ? typeName : "", name != nullptr ? name : "");
    } else if (method->_method == &runInterpreter && method->_IL.getCount() == 0 &&
        (method->_flags & AbstractMethod) == 0) {
      // Neither a method of the libraries loaded before nor a native of the
      // engine: the call ends its script thread when it runs.
      Core::kwStringRef typeName;
      DotNetData::getTypeName(typeName, method->_declaringType);
      Core::kwReportError("DotNet: the script library %s calls %s.%s, which no library loaded before defines and the "
                          "engine has no native for; a call of it ends its script thread.",
                          _name, typeName.c_str(), method->_name.c_str());
    }
    refs->append(method);
    Core::kwObjectRelease(method);
  }
}

void LibraryLoader::readFieldReferences() {
  Core::kwMetaFieldList* fields = _library->_fields;
  if (fields == nullptr) return;
  const char* prefix = _resolver->getPrefix();
  for (int i = 0; i < _image.fieldRefCount(); ++i) {
    const char* text = _image.text(_image.fieldRef(i));
    // Splits at the last dot because type names contain dots themselves: "Game.Player.health" is
    // the field health of the type Game.Player. Text without a dot leaves the slot null.
    const char* dot = text != nullptr ? std::strrchr(text, '.') : nullptr;
    Core::kwMetaField* found = nullptr;
    if (dot != nullptr) {
      char typeName[kLibraryNameBuffer];
      const size_t length = static_cast<size_t>(dot - text);
      std::memcpy(typeName, text, length);
      typeName[length] = '\0';
      DotNetType type;
      bool resolved = false;
      char full[kLibraryNameBuffer];
      // The prefixed name is tried first, so a class under the runtime prefix wins over one with
      // the same plain name. With an empty prefix only the plain name is tried.
      if (prefix[0] != '\0' && joinTypeName(full, prefix, typeName)) resolved = resolveTypeNameIn(_resolver, full, &type) == 1;
      if (!resolved) resolved = resolveTypeNameIn(_resolver, typeName, &type) == 1;
      Core::kwMetaObject* klass = resolved && !type.isSimple() ? dynamic_cast<Core::kwMetaObject*>(type._meta) : nullptr;
      // A script class bound to an engine class has its fields looked up in the engine class.
      if (kwDotNetMetaObject* script = asScriptMeta(klass); script != nullptr && script->_boundMeta != nullptr) {
        klass = script->_boundMeta;
      }
      if (klass != nullptr) {
        // <Name>suffix names the field Name.
        char fieldName[kLibraryNameBuffer];
        const char* field = dot + 1;
        // For "<Health>k__BackingField" the text between the brackets, "Health", is the name
        // looked up.
        if (field[0] == '<') {
          const char* end = std::strchr(field + 1, '>');
          const size_t n = end != nullptr ? static_cast<size_t>(end - field - 1) : std::strlen(field + 1);
          std::memcpy(fieldName, field + 1, n);
          fieldName[n] = '\0';
        } else {
          std::snprintf(fieldName, sizeof(fieldName), "%s", field);
        }
        found = klass->getMetaFieldByName(fieldName);
      }
    }
    // Appended even when nothing was found, so field reference i stays at index i.
    fields->append(found);
  }
}

// Must be the last pass: creating an instance needs its class with its parent, fields and methods
// complete, and checkConstructedFields must have ruled out endless construction.
void LibraryLoader::makeStaticInstances() {
  DotNetFieldDefinitionList* statics = _library->_staticFields;
  for (int i = 0; statics != nullptr && i < statics->getCount(); ++i) {
    DotNetFieldDefinition& field = (*statics)[i];
    if ((field.Flags & 2) == 0) continue;
    Core::kwMetaObject* klass = nullptr;
    if (!field.Data.isSimple()) klass = dynamic_cast<Core::kwMetaObject*>(field.Data.getType()._meta);
    if (klass != nullptr) {
      field.Data.createInstance(klass);
    } else {
      // The field asked for a new instance but its type is not a class, so it ends up holding a
      // null object.
      field.Data.setObject(nullptr, true);
    }
  }
}

DotNetLibrary* LibraryLoader::run(const LoadedBlocks& blocks) {
  // Tokens of the new library may sit where a released one's did.
  forgetCallSites();
  _image.setBlocks(blocks.header, blocks.blocks);
  char why[400];
  const int prefixLength = _runtime != nullptr ? static_cast<int>(std::strlen(_runtime->_prefix.c_str())) : 0;
  // A prefix of 254 characters still leaves room for one character and the zero in a 256-byte
  // buffer; 255 leaves none for a name.
  if (prefixLength >= kLibraryNameBuffer - 1) return refuse("the runtime prefix leaves no room for names");
  if (validateLibraryImage(_image, prefixLength, why, sizeof(why)) != 0) return refuse("%s", why);
  // Without definitions there are no bodies to verify, and _stackSlots stays null. The bodies are
  // verified before prepare, so a refusal here has no created metas to undo.
  if (_image.methodDefCount() > 0) {
    _stackSlots = static_cast<int32_t*>(
        temporaryPool()->allocate(static_cast<size_t>(_image.methodDefCount()) * sizeof(int32_t)));
    if (_stackSlots == nullptr) return refuse("out of memory");
    if (verifyLibraryBodies(_image, _stackSlots, why, sizeof(why)) != 0) return refuse("%s", why);
  }
  if (!prepare()) return refuse("out of memory");
  readMethodMetas();
  if (!makeLibrary()) return refuse("out of memory");
  readTypes();
  readTypeSpecs();
  readStaticFields();
  // Both have already reported and rolled back when they return false, hence the plain null.
  if (!layOutClasses() || !checkConstructedFields()) return nullptr;
  readReferencedTypes();
  readMethodDefinitions();
  linkAndBuild();
  readMethodReferences();
  withdrawMisshapenMethods(_image, _library);
  readFieldReferences();
  finishLoad(_resolver, _library);
  prepareFieldAccess(_library);
  makeStaticInstances();
  DotNetLibrary* library = _library;
  // The loader's count passes to the caller. Clearing the member keeps the destructor from
  // releasing the library that is being returned.
  _library = nullptr;
  return library;
}

bool blocksFit(const uint32_t header[kLibraryHeaderWords], uint64_t available, uint64_t sizes[kLibraryBlockCount]) {
  if (!LibraryImage::blockSizes(header, sizes)) return false;
  uint64_t total = 0;
  for (int b = 0; b < kLibraryBlockCount; ++b) total += sizes[b];
  // The sum cannot overflow: each size is a non-negative 32-bit count times at most 84, and there
  // are eight of them. Bytes left over after the last block are accepted.
  return total <= available;
}

// Null means that the sizes fit. available counts the bytes after the header, so callers must
// check that the input holds a whole header before they subtract its size.
const char* sizeFault(const uint32_t header[kLibraryHeaderWords], uint64_t available) {
  uint64_t sizes[kLibraryBlockCount] = {};
  if (!LibraryImage::blockSizes(header, sizes)) return "a block size or count in the header is negative";
  return blocksFit(header, available, sizes) ? nullptr : "the header's block sizes add up to more than the file holds";
}

}  // namespace

void loadLibraryFromMemory(Core::kwSmartPointer<DotNetLibrary>& out, const void* bytes, size_t size, const char* name,
                           DotNetRuntime* runtime, DotNetNativeFallback fallback, DotNetImportCallback importCallback) {
  // Cleared first, so a caller whose load fails is left with null and not with an earlier library.
  out = nullptr;
  LibraryLoader loader(name, runtime, fallback, importCallback);
  const auto* data = static_cast<const uint8_t*>(bytes);
  if (data == nullptr || size < kLibraryHeaderSize) {
    loader.refuse("it is shorter than its header (%zu bytes)", size);
    return;
  }
  LoadedBlocks blocks;
  for (int i = 0; i < kLibraryHeaderWords; ++i) blocks.header[i] = readWord(data + 4 * i);
  if (const char* fault = sizeFault(blocks.header, size - kLibraryHeaderSize)) {
    loader.refuse("%s", fault);
    return;
  }
  uint64_t sizes[kLibraryBlockCount] = {};
  LibraryImage::blockSizes(blocks.header, sizes);
  uint64_t at = kLibraryHeaderSize;
  for (int b = 0; b < kLibraryBlockCount; ++b) {
    // The blocks point straight into the caller's bytes, which must stay readable during the call.
    // owned stays null, so LoadedBlocks does not free them. Block A starts at 40; with H2 = 100, B
    // starts at 140, and with H3 = 2 method references C starts at 140 + 168 = 308.
    blocks.blocks[b] = data + at;
    at += sizes[b];
  }
  DotNetLibrary* library = loader.run(blocks);
  out = library;
  // The smart pointer keeps the library through its own count, so the one received from run is
  // given back.
  Core::kwObjectRelease(library);
}

void loadLibrary(Core::kwSmartPointer<DotNetLibrary>& out, const char* path, DotNetRuntime* runtime,
                 DotNetNativeFallback fallback, DotNetImportCallback importCallback) {
  out = nullptr;
  Core::kwFile* file = Core::kwFile::instantiateFromPool(temporaryPool());
  if (file == nullptr) return;
  // A null path or a file that does not open ends with out null and no report from here; later
  // failures are reported through refuse.
  if (path == nullptr || file->open(path, Core::kwFile::kModeRead) != 0) {
    file->release();
    return;
  }
  LibraryLoader loader(path, runtime, fallback, importCallback);
  DotNetLibrary* library = nullptr;
  {
    // The inner scope frees the block buffers before the library is handed out, so nothing in a
    // finished library may still point into them.
    LoadedBlocks blocks;
    const uint64_t fileSize = file->getSize();
    uint8_t headerBytes[kLibraryHeaderSize];
    const char* fault = nullptr;
    if (fileSize < kLibraryHeaderSize || file->read(headerBytes, kLibraryHeaderSize) != kLibraryHeaderSize) {
      fault = "it is shorter than its header";
    } else {
      for (int i = 0; i < kLibraryHeaderWords; ++i) blocks.header[i] = readWord(headerBytes + 4 * i);
      fault = sizeFault(blocks.header, fileSize - kLibraryHeaderSize);
    }
    uint64_t sizes[kLibraryBlockCount] = {};
    if (fault == nullptr) LibraryImage::blockSizes(blocks.header, sizes);
    // Each block in one read into a buffer of its own, bounded by the file.
    for (int b = 0; fault == nullptr && b < kLibraryBlockCount; ++b) {
      // An empty block keeps a null pointer, which a span of size 0 never reads through. The
      // blocks are read in file order with no seek, as each starts where the one before it ends.
      if (sizes[b] == 0) continue;
      // The buffer is stored in owned before it is filled, so it is freed even when the read falls
      // short. The size was checked against the file length, so a false header cannot ask for more
      // than the file holds.
      blocks.owned[b] = static_cast<uint8_t*>(temporaryPool()->allocate(static_cast<size_t>(sizes[b])));
      if (blocks.owned[b] == nullptr) {
        fault = "out of memory for its blocks";
      } else if (file->read(blocks.owned[b], sizes[b]) != sizes[b]) {
        fault = "a block could not be read whole";
      }
      blocks.blocks[b] = blocks.owned[b];
    }
    // The load itself works from the buffers alone, so the file can be closed before run.
    file->close();
    if (fault != nullptr) {
      loader.refuse("%s", fault);
    } else {
      library = loader.run(blocks);
    }
  }
  file->release();
  out = library;
  Core::kwObjectRelease(library);
}

}  // namespace DotNet
