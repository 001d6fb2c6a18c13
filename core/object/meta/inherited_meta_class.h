#pragma once

namespace Core {

class kwMetaObject;

// A meta class that the classes derived from its classes inherit: a class
// registered without a meta class of its own whose parent's meta is an
// instance of metaClass gets a meta of metaClass too (the traversal meta of
// every traversal class, for one). Set by the meta class's owner with the
// class's meta cell, before the derived classes register; null is ignored.
void kwSetInheritedMetaClass(kwMetaObject** metaClassCell);
// True when metaClass was set inherited.
bool kwIsInheritedMetaClass(const kwMetaObject* metaClass);

}  // namespace Core
