#pragma once

#include <cstdint>

#include "core/object/meta/meta_object.h"

// The meta registry and the registration interface.
//
// Every reflected class is described once, lazily, the first time anything
// asks for its meta object (X::getClassMetaSafe). The generated registration
// of the class (class_registration.h) calls kwEnsureMetaRegistered, which
// runs the class's register function (kwRegisterMetaObject: create the meta,
// inherit from the parent, name, size, fields, number them, list the meta)
// and then the pending hook functions of the whole chain, the per-meta
// callbacks of every meta added meanwhile and, at the outermost end, the
// post-registration callbacks.
//
// The registry is the registration context: one instance behind a global
// pointer, created by kwMetaRegistry::init and destroyed by
// kwMetaRegistry::shutdown. Core start-up takes the pair over (its
// registration step), and owns the rest of its context.
//
// Registration and the registry take no lock: classes are registered on one
// thread at a time; other threads read the lists only after the classes
// they use are registered.

namespace Core {

class kwMetaEnum;
class kwNonRefStringObjectHashTable;
class kwStringObjectHashTable;

using kwPlainFunction = void (*)();
using kwMetaCallbackFunction = void (*)(kwMetaObject* meta);
// The register function of a class: returns the pending hook list or null.
using kwRegisterFunction = kwCallbackList* (*)();

// A growable array of plain functions: {data, count, capacity}. The record
// lives in the Bootstrap pool, its array in the System pool; a full array
// grows to 4 entries when empty, else to capacity + capacity / 2.
template <class Function>
struct kwFunctionList {
  Function* data;
  int count;
  int capacity;

  int append(Function function);
};
struct kwCallbackList : kwFunctionList<kwPlainFunction> {
  static kwCallbackList* create();
  static void destroy(kwCallbackList* list);
};
struct kwMetaCallbackList : kwFunctionList<kwMetaCallbackFunction> {
  static kwMetaCallbackList* create();
  static void destroy(kwMetaCallbackList* list);
};

// Registration (called by generated code).
kwMetaObject* kwEnsureMetaRegistered(kwMetaObject** cell, kwRegisterFunction registerFunction);
// `construct` stands for the prototype: the class's construct function, null
// for an abstract class. `alignment` is the host alignment of the class
// (alignof), which raises `_requiredAlignment`. `hooks` is null-terminated.
kwCallbackList* kwRegisterMetaObject(kwMetaObject** cell, kwMetaObject* metaMeta, kwRegisterFunction parentRegister,
                                     kwMetaGetFunction parentMeta, const char* name, int size,
                                     kwConstructFunction construct, kwPlainFunction fieldCallback,
                                     const kwPlainFunction* hooks, int alignment);
void kwAddShutdownCallback(kwPlainFunction function);
// Queues a function that runs once, when the outermost registration ends.
void kwAddPostRegistrationCallback(kwPlainFunction function);
// Calls the function at once for every meta processed so far, then keeps it
// for every later meta.
void kwAddMetaObjectCallback(kwMetaCallbackFunction function);

// Look-ups: null (or -1) while the object system is inactive.
kwMetaObject* kwFindMetaObject(const char* name);
kwMetaEnum* kwFindMetaEnum(const char* name);
int kwGetMetaObjectCount();
kwMetaObject* kwGetMetaObjectByIndex(int index);
kwMetaField* kwFindMetaFieldPrototype(const char* typeName);
// An empty meta in the MetaData pool (an instance of metaMeta when given)
// that a field stores in a class's meta cell before the class registers.
kwMetaObject* kwCreatePlaceholderMeta(kwMetaObject* metaMeta);

class kwMetaRegistry {
 public:
  // Creates the registration context, registers kwMetaObject with the
  // bootstrap forms, switches the object system on and builds the name
  // tables. 0 on success, 1 when a context already exists.
  static int init();
  // Runs the shut-down callbacks (last first), switches the object system
  // off, releases every meta and enum and destroys the context. After it,
  // releasing an object frees nothing (the process is shutting down).
  static int shutdown();
  // Calls the shut-down callbacks, newest first, and empties their list
  // (Core shut-down runs them before the memory context is deactivated;
  // shutdown() runs any left).
  static void runShutdownCallbacks();
  // The context, or null.
  static kwMetaRegistry* get() { return _instance; }
  // True once a context was created and destroyed again.
  static bool isGone() { return _gone; }

  void addMetaObject(kwMetaObject* meta);
  void runMetaObjectCallbacks(kwMetaObject* meta);
  void finishPendingRegistrations();
  void addMetaEnum(kwMetaEnum* metaEnum);
  int removeMetaEnum(kwMetaEnum* metaEnum);
  kwMetaObject* findMetaObject(const char* name) const;
  kwMetaEnum* findMetaEnum(const char* name) const;
  int getMetaObjectCount() const { return _metaObjects.getCount(); }
  kwMetaObject* getMetaObject(int index) const { return _metaObjects[index]; }
  int getMetaEnumCount() const { return _metaEnums.getCount(); }
  kwMetaEnum* getMetaEnum(int index) const { return _metaEnums[index]; }
  int indexOfMetaObject(const kwMetaObject* meta) const { return _metaObjects.indexOf(meta); }
  // Takes the meta at position k out of the list; later metas move down.
  void removeMetaObjectAt(int k);
  // (Re)builds the name tables from the lists.
  void buildNameTables();
  bool hasNameTables() const { return _metaNames != nullptr; }
  // Slots of the meta-object and meta-enum name tables; 0 before they exist.
  int getMetaNameTableCapacity() const;
  int getEnumNameTableCapacity() const;
  int getProcessedCount() const { return _processedCount; }
  int getDepth() const { return _depth; }
  bool isShuttingDown() const { return _shuttingDown; }
  bool isInitializing() const { return _initializing; }
  bool isRegistrationEnabled() const { return (_registrationEnabled & 1u) != 0; }
  void setRegistrationEnabled(bool on) { _registrationEnabled = on ? 1u : 0u; }
  kwCallbackList* getShutdownCallbacks() const { return _shutdownCallbacks; }
  kwCallbackList* getPostRegistrationCallbacks() const { return _postRegistrationCallbacks; }
  kwMetaCallbackList* getMetaCallbacks() const { return _metaCallbacks; }
  int getBootMetaCount() const { return _bootMetaCount; }
  int getBootMetaFieldCount() const { return _bootMetaFieldCount; }

  void enterRegistration() { ++_depth; }


 private:
  kwMetaRegistry();
  ~kwMetaRegistry();

  static kwMetaRegistry* _instance;
  static bool _gone;

  // Fields of the context, in its order.
  uint8_t _active = 0;                // bit 0: the object system is active (kwIsObjectSystemActive)
  int _bootMetaCount = 0;             // metas when the object system became active
  int _bootMetaFieldCount = 0;        // registered prototypes at that time
  bool _initializing = false;         // during the first start-up step
  bool _shuttingDown = false;         // set by the first shut-down step
  uint8_t _registrationEnabled = 1;   // bit 0: kwEnsureMetaRegistered registers
  int _depth = 0;                     // nesting of kwEnsureMetaRegistered
  kwObjectRefVector<kwMetaObject> _metaObjects;  // counted, in registration order
  kwObjectRefVector<kwMetaEnum> _metaEnums;      // counted
  // Name tables: the `_name` text of each meta (or enum) to a counted
  // reference, FNV-1a hashes; null until start-up builds them. Of several
  // entries with one name the table holds the newest.
  kwNonRefStringObjectHashTable* _metaNames = nullptr;
  kwNonRefStringObjectHashTable* _enumNames = nullptr;
  kwCallbackList* _shutdownCallbacks = nullptr;
  kwCallbackList* _postRegistrationCallbacks = nullptr;
  kwMetaCallbackList* _metaCallbacks = nullptr;
  int _processedCount = 0;            // metas whose per-meta callbacks ran (or counted as done)
  int _postRegistrationRunIndex = 0;  // post-registration callbacks already run

  friend kwMetaField* kwFindMetaFieldPrototype(const char* typeName);
  // The registered prototypes by their kind's class name (counted),
  // built on first use and refilled when prototypes were added.
  kwStringObjectHashTable* _prototypeNames = nullptr;
};

}  // namespace Core
