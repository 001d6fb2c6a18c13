#pragma once

// The user interface's module registration: the step the framework runs at
// start-up after the engine modules and right before its own enums.

namespace Core {
class kwMetaObject;
}

namespace TrellisModule {

// Registers the UI enums, then makes sure of the meta object of each UI
// class in the module's order (a class a later part of the UI declares is
// skipped until it exists). A class's field types register right after it
// whatever their place in the order.
void registerClasses();

// The module's classes in order: the registered name of each, and its meta
// (null for a class not declared yet).
int getClassCount();
const char* getClassName(int index);
bool isClassBuilt(int index);
Core::kwMetaObject* getClassMeta(int index);

}  // namespace TrellisModule
