/*
 * Ties the script debugger to a link, a runtime and the program's settings. Creation wires the
 * live-edit callback to the debugger and publishes the debugger under a fixed handle; after that,
 * update() hands control to the debugger, which services the link itself. The free functions
 * choose which communicator to build, with the program's own request taking precedence over the
 * registry.
 */
#include "script/debugger/debugger/dotnet_communicator.h"

#include <cstring>
#include <string>

#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/inherited_field_replacement.h"
#include "core/runtime/settings/registry.h"
#include "script/debugger/live_edit/message_handler.h"
#include "script/vm/library.h"
#include "script/vm/runtime.h"

namespace DotNet {

void kwDotNetCommunicator::userInstantiate(bool fromFile) {
  kwDotNetCommunicatorBase::userInstantiate(fromFile);
  // Without a debugger or a callback there is nothing to wire, and the object stays a plain link.
  if (_debugger == nullptr || _callback == nullptr) return;
  _debugger->_communicator = this;
  _callback->set(_debugger, &kwDebugLinkDebugger::onLiveEditEvent);
  if (_messageHandler != nullptr && _messageHandler->_callbacks != nullptr) _messageHandler->_callbacks->append(_callback);
  // The tool addresses the debugger by its fixed handle.
  Core::kwHandle handle;
  Core::kwObjectHandleManager::getInstance()->add(handle, _debugger, debuggerHandleName(), true);
  handle.release();
}

void kwDotNetCommunicator::update() {
  if (_debugger != nullptr) {
    // The debugger's update already calls updateLink, so the link is serviced directly just when
    // there is no debugger.
    _debugger->update();
  } else {
    updateLink();
  }
}

void kwDotNetCommunicator::onConnected() {
  kwDotNetCommunicatorBase::onConnected();
  if (_debugger != nullptr) _debugger->_attached = true;
}

void kwDotNetCommunicator::resetLink() {
  kwDotNetCommunicatorBase::resetLink();
  if (_debugger != nullptr) _debugger->_attached = false;
}

void kwDotNetCommunicator::setRuntime(DotNetRuntime* runtime) {
  if (runtime == _runtime) return;
  // Detaches from the old runtime only if it still points at this debugger, so one attached there
  // later by someone else is left alone.
  if (_runtime != nullptr && _runtime->_debugger == _debugger) _runtime->setDebugger(nullptr);
  // The new reference is taken before the old one is dropped, and _runtime is switched in between,
  // so the member does not point at a released runtime.
  Core::kwObjectAddRef(runtime);
  DotNetRuntime* old = _runtime;
  _runtime = runtime;
  Core::kwObjectRelease(old);
  if (runtime != nullptr) runtime->setDebugger(_debugger);
}

namespace {

// The program's request for a debugger link (port -1: none).
struct LinkRequest {
  std::string bindAddress;
  int port = -1;
};
LinkRequest gLinkRequest;

}  // namespace

void requestDebuggerLink(const char* bindAddress, int port) {
  gLinkRequest.bindAddress = bindAddress != nullptr ? bindAddress : "";
  // An invalid port such as 70000 is stored as -1, which reads as no request.
  gLinkRequest.port = port >= 0 && port <= 65535 ? port : -1;
}

// A refusal counts only while a request stands, so withdrawing the request makes this false.
bool debuggerLinkRefused() { return gLinkRequest.port >= 0 && kwDotNetCommunicatorBase::sListenRefused; }

kwDotNetCommunicatorBase* createDevelopmentCommunicator(DotNetRuntime* runtime) {
  if (gLinkRequest.port >= 0) {
    kwDotNetCommunicator* communicator = kwDotNetCommunicator::instantiateFromPool(nullptr);
    if (communicator == nullptr) return nullptr;
    communicator->setRuntime(runtime);
    communicator->_port = gLinkRequest.port;
    communicator->_bindAddress = Core::kwStringRef(gLinkRequest.bindAddress.c_str());
    return communicator;
  }
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  Core::kwStringRef kind;
  if (registry == nullptr || registry->getString("DebugLink/@communicator", kind) != 0) return nullptr;
  kwDotNetCommunicatorBase* made = nullptr;
  if (std::strcmp(kind.c_str(), "debugger") == 0) {
    kwDotNetCommunicator* communicator = kwDotNetCommunicator::instantiateFromPool(nullptr);
    if (communicator != nullptr) communicator->setRuntime(runtime);
    made = communicator;
  } else if (std::strcmp(kind.c_str(), "liveedit") == 0) {
    made = kwDotNetCommunicatorBase::instantiateFromPool(nullptr);
  }
  int port = 0;
  // A missing or out-of-range setting leaves the class's default port in place.
  if (made != nullptr && registry->getInt("DebugLink/@port", port) == 0 && port >= 0 && port <= 65535) made->_port = port;
  return made;
}

void nameLibraryForDebugger(DotNetRuntime* runtime, DotNetLibrary* library, const char* name) {
  if (runtime == nullptr || runtime->_debugger == nullptr ||
      !runtime->_debugger->isOfType(kwDebugLinkDebugger::getClassMetaSafe())) {
    return;
  }
  auto* debugger = static_cast<kwDebugLinkDebugger*>(runtime->_debugger);
  if (debugger->_debugInfo != nullptr) debugger->_debugInfo->setLibraryName(library, name);
}

namespace {

// The debugger's communicator listens on 7265 (the base on 7263).
void setDebuggerPort(Core::kwMetaObject* meta) {
  // Replaces the inherited field's default for this class, so new instances start on this port
  // without any code in the constructor.
  Core::kwReplaceInheritedField<Core::kwIntMetaField>(meta, "_port", nullptr, [](Core::kwIntMetaField* field) {
    const int32_t port = 7265;
    field->setDefault(&port);
  });
}

}  // namespace

KW_REGISTER_CLASS(kwDotNetCommunicator, KW_FIELDS_kwDotNetCommunicator, ::Core::kwClassStep{&setDebuggerPort})

}  // namespace DotNet
