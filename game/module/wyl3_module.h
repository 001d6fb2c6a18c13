#pragma once

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

namespace Core {
class kwMetaEnum;
class kwMetaObject;
}  // namespace Core

// The game module's entry points and registration.
//
// The application delegate calls the two entry points while the
// application finishes launching: setGameOrientations first (before the
// window exists), registerGameModule inside the loading scope between the
// framework's start-up and its initialisation, so that the framework's
// classes (the game classes' parents) are registered first. The program
// hands both to the delegate (installGameModule); the framework does not
// link the game module.
//
// registerGameModule registers the module's two enums, then every game
// class in the order of the class table (each once: a class registered
// already, because another class's registration needed it, is left as it
// is), then sets "Pyrewell/@enableMOTD" to true in the settings registry,
// over anything a configuration file said. No native code reads that
// setting: the scripts read it by its path.
//
// Main thread only.

// Allows the two landscape orientations (mask 12: bits 2 and 3) and nothing
// else.
void setGameOrientations();
void registerGameModule();
// The two enums, each registered once; answers the second
// (ETopBlendMode).
Core::kwMetaEnum* registerGameEnums();
// Ensures the meta of every class of the table, in order.
void registerAllGameTypes();
// Hands the two entry points to the application delegate.
void installGameModule();

// The module's start-up state of its class-wide values: the wind's and the
// overlay's random generators (seed 1, next value 1.0) and the shader
// constants' names (empty) and indices (-1). Runs when the program loads;
// tests run it again.
void resetGameModuleStatics();

// The class table: its length (43), a class's registered name, its meta
// (registering it).
int getGameClassCount();
const char* getGameClassName(int index);
Core::kwMetaObject* getGameClassMeta(int index);

Core::kwMetaEnum* getWyl3TrellisScriptedListInputStateMetaEnum();

// A registered type with no fields and no behaviour, the last class the
// module registers.
class GameStub : public Core::kwObject {
  KW_CLASS(GameStub, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit GameStub(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
};
