#pragma once

#include "script/debugger/debugger/script_debugger.h"
#include "script/debugger/live_edit/communicator.h"

// The communicator that serves the script debugger: it owns the debugger
// and its live-edit callback, listens on 7265, and its update is the
// debugger's update (which services the link as often as it needs).
//
// A development build makes one when the setting "DebugLink/@communicator"
// asks for it (createDevelopmentCommunicator); its owner updates it once per
// frame and releases it at shut-down.

namespace DotNet {

class DotNetRuntime;

#define KW_FIELDS_kwDotNetCommunicator(F)                                                                  \
  F(_debugger, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDebugLinkDebugger>(),          \
    ::Core::kwConstruct())                                                                                 \
  F(_callback, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDebuggerCallback>(),           \
    ::Core::kwConstruct())                                                                                 \
  F(_runtime, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetRuntime>())

class kwDotNetCommunicator : public kwDotNetCommunicatorBase {
  KW_CLASS(kwDotNetCommunicator, kwDotNetCommunicatorBase, KW_FIELDS_kwDotNetCommunicator)
  kwDotNetCommunicator() = default;

  void userInstantiate(bool fromFile) override;
  void update() override;
  void onConnected() override;
  void resetLink() override;

  // Attaches the debugger to runtime (null detaches it from the old one).
  void setRuntime(DotNetRuntime* runtime);

  kwDebugLinkDebugger* _debugger = nullptr;  // counted, made with the communicator
  kwDebuggerCallback* _callback = nullptr;   // counted, made with the communicator
  DotNetRuntime* _runtime = nullptr;         // counted
};

// Development set-up. The setting "DebugLink/@communicator" names what to
// make: "debugger" (a kwDotNetCommunicator on 7265, its debugger attached
// to runtime), "liveedit" (a plain kwDotNetCommunicatorBase on 7263); any
// other value or none makes nothing (null). "DebugLink/@port" overrides
// the port. The caller holds the one reference.
kwDotNetCommunicatorBase* createDevelopmentCommunicator(DotNetRuntime* runtime);
// The program's debug-link option: from now on createDevelopmentCommunicator
// makes a debugger communicator listening on bindAddress (empty: the
// loopback address) and port, whatever the settings say; a port outside
// 0-65535 withdraws the request.
void requestDebuggerLink(const char* bindAddress, int port);
// True once the link the program asked for could not listen on its port
// (taken by another program, or refused): the request cannot be honoured.
bool debuggerLinkRefused();

// Names a loaded library for the runtime's debug-link debugger (frames and
// auto values carry the name); an empty name forgets it. Nothing happens
// without such a debugger.
void nameLibraryForDebugger(DotNetRuntime* runtime, DotNetLibrary* library, const char* name);

}  // namespace DotNet
