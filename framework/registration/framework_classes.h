#pragma once

namespace Core {
class kwMetaObject;
using kwMetaGetFunction = kwMetaObject* (*)();
}

// The registration of every framework class at start-up.
//
// createFrameworkMetaObjects makes sure that the meta object of each class
// of the framework's class list exists and is registered, in the list's
// order, so that from then on every framework class can be found by name
// before the first object file or script loads. A class registered already
// (a parent, a hook of an earlier class, a singleton start-up made) is left
// as it is; no class gets a second meta object. Registering a class
// completes its parent first and its hook classes after it, so the list
// need not put parents first; its order decides where the classes not yet
// registered enter the registry.
//
// Main thread only, once, first thing in framework initialisation.

// Registers every class of the list in order; the meta object of the last
// one (SplineSegmentList), or null while that class is not built.
Core::kwMetaObject* createFrameworkMetaObjects();

// The class list: its length (520), the registered name of an entry, and
// whether the entry's class is built (it has a registration function).
int getFrameworkClassCount();
const char* getFrameworkClassName(int index);
bool isFrameworkClassBuilt(int index);
// The meta object of the entry's class, registering it; null for a class
// not built.
Core::kwMetaObject* getFrameworkClassMeta(int index);

// Installs the registration of a class the framework lists but does not
// link (the sound and movie components): the program calls this before
// start-up. False for a name that is not such an entry of the list.
bool installFrameworkClass(const char* name, Core::kwMetaGetFunction getClassMetaSafe);
