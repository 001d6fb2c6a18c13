#pragma once

#include <vector>

#include "core/object/fields/directory_services.h"

// The object-file layer's side of Core start-up and shut-down, and the
// directory services that the field kinds call (kwDirectoryServices over
// kwDirectory).
//
// Start-up (after the virtual devices): the in-file directory services are
// installed; the KWB file class and the three loader classes are registered
// (each that the program links), which installs the loaders; then the
// global resource is created in the Bootstrap pool with an empty directory
// named "system" holding one load reference. Shut-down drops the load
// reference of every directory the global resource holds (after the job
// queue stops), and, later, empties and releases the resource and removes
// the services.

namespace Core {

class kwMetaObject;
class kwObject;
class kwRefMetaField;

// The services object (one per process).
kwDirectoryServices* kwGetObjectFileDirectoryServices();
// Installs it (tests without the Core start-up call this).
void kwInstallObjectFileDirectoryServices();

// The start-up and shut-down steps (called through the Core's storage
// services; see core/io/core_storage_services.h).
void kwRegisterObjectLoaders();
void kwCreateResourceCollection();
void kwReleaseResourceDirectories();
void kwDestroyResourceCollection();

// Null when a reader of an outside file (text, binary or platform object
// file) may create an object of the class; else the reason it may not, for
// the reader's report. Refused: the engine's own machinery, which no object
// file holds (the object stream manager, the object handle manager, the
// file context, the storage devices, the memory context and its pools), and
// any singleton class whose instance is live (a file never replaces it).
const char* kwObjectFileRefusal(const kwMetaObject* meta);
// kwObjectFileRefusal for one read, which may ask for each of its objects:
// a class found plain (neither refused nor a singleton, so its answer cannot
// change) is remembered in `plain` and answered at once after that.
const char* kwObjectFileRefusal(const kwMetaObject* meta, std::vector<const kwMetaObject*>& plain);

// Objects of a run-time class (a script class, a class of an object file)
// answer their class from their "_meta" field, which no file holds. The
// field of a class whose objects carry one, or null.
kwRefMetaField* kwRunTimeClassField(const kwMetaObject* meta);
// A reader gives an object it made under `meta` that class at once, while
// the field is empty, so that the checks and hooks of the load see it. (A
// native class that script classes derive from answers its own class while
// the field is empty, so the field itself is looked at.) `field` is
// kwRunTimeClassField(meta); null leaves the object as it is.
void kwTakeRunTimeClass(kwObject* object, kwRefMetaField* field);

// The object-file classes of the catalogue, registered in one call.
void kwRegisterObjectFileClasses();

}  // namespace Core
