/*
 * Creates the exception singleton on first use and lets it turn a bus error into an immediate
 * exit. activate asks the debugger query before installing onSignal, and the handler finds its
 * state through the published instance. _active records whether the handler is installed, which
 * deactivate and userRelease rely on.
 */
#include "core/runtime/platform/exception_context.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <new>

#include "core/runtime/platform/debugger_query.h"

namespace Core {

namespace {

std::atomic<kwDebuggerQuery> gDebuggerQuery{&kwIsDebuggerAttached};

}  // namespace

kwExceptionContext* kwExceptionContext::getInstance() {
  kwExceptionContext* instance = findInstance();
  if (instance != nullptr) return instance;
  lockCreation();
  // Looks again under the creation lock, since another thread may have published an instance after
  // the first look.
  instance = findInstance();
  if (instance == nullptr) {
    kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdStatic);
    void* memory = pool != nullptr ? pool->allocateSized(sizeof(kwOsxExceptionContext), alignof(kwOsxExceptionContext)) : nullptr;
    if (memory != nullptr) {
      kwOsxExceptionContext* created = new (memory) kwOsxExceptionContext(pool);
      created->userInstantiate(false);  // publishes it
      instance = findInstance();
    }
  }
  unlockCreation();
  return instance;
}

void kwExceptionContext::userRelease() {
  if (_active) deactivate();
  kwTSingleton::userRelease();
}

void kwExceptionContext::setDebuggerQuery(kwDebuggerQuery query) {
  // Null puts the default back, so activate can call the stored pointer without a check.
  gDebuggerQuery.store(query != nullptr ? query : &kwIsDebuggerAttached, std::memory_order_release);
}

int kwOsxExceptionContext::activate() {
  if (_active || gDebuggerQuery.load(std::memory_order_acquire)()) return 0;
  struct sigaction action {};
  action.sa_handler = &kwOsxExceptionContext::onSignal;
  sigemptyset(&action.sa_mask);
  // _active is set only if the handler really went in, so a later deactivate won't reset an action
  // that was not installed here.
  if (sigaction(SIGBUS, &action, nullptr) == 0) _active = true;
  return 0;
}

int kwOsxExceptionContext::deactivate() {
  if (!_active) return 0;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
  _active = false;
  return 0;
}

// Only async-signal-safe work: one atomic load of the published instance.
void kwOsxExceptionContext::onSignal(int) {
  const kwExceptionContext* context = findInstance();
  if (context != nullptr && context->_handlingException) return;
  // _exit runs no atexit handlers and flushes no streams, work that is not allowed in a signal
  // handler.
  _exit(-1);
}

}  // namespace Core
