/*
 * Builds the one context object, drives it at each online update and takes it down again, and
 * gives the rest of the layer access to its dispatcher and services. Everything hangs on the
 * static context pointer: create sets it, destroy clears it, and the free functions test it first.
 * An update delivers events before it runs tasks and services, so an event that a service posts
 * from its own update waits for a later dispatch.
 */
#include "online/services/network/network_context.h"

#include "online/sdk/nhCore/nh_core.h"
#include "online/services/network/login_sequence.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/platform_services.h"
#include "online/services/network/player_monitor.h"

namespace loamfast {

lfNetworkContext* lfNetworkContext::sContext = nullptr;
lfLogHook lfNetworkContext::sLogHook = nullptr;

void lfNetworkContext::create(const lfInitParameters& parameters) {
  if (sContext) return;
  if (parameters.allocateFunction) {
    // The hooks go in before the core starts and before the context's block is allocated, so that
    // block is obtained and later returned through the same set of functions.
    nhMemory::setAllocateFunction(parameters.allocateFunction);
    nhMemory::setDeallocateFunction(parameters.deallocateFunction);
    nhMemory::setReallocateFunction(parameters.reallocateFunction);
    nhMemory::setAlignedAllocateFunction(parameters.alignedAllocateFunction);
    nhMemory::setAlignedDeallocateFunction(parameters.alignedDeallocateFunction);
    nhMemory::setAlignedReallocateFunction(parameters.alignedReallocateFunction);
    nhCore::init(false);
  } else {
    nhCore::init(true);
  }
  void* memory = nhMemory::allocate(sizeof(lfNetworkContext));
  if (!memory) return;
  sContext = new (memory) lfNetworkContext();
  sContext->_registry.setEnvironment(parameters.environment);
  sContext->addChannel("warn");
  sContext->addChannel("err");
  sContext->addChannel("info");
}

void lfNetworkContext::destroy() {
  lfNetworkContext* context = sContext;
  if (!context) return;
  // Every event posted so far is delivered before the services go.
  context->_dispatcher.flush();
  context->removeAllChannels();
  // The block came from nhMemory with placement new, so the destructor is called by hand and the
  // memory is given back separately. The core quits last, after that memory has been returned.
  context->~lfNetworkContext();
  lfNetworkTaskResolveDNS::freeParkedLookups();
  nhMemory::deallocate(context);
  sContext = nullptr;
  nhCore::quit();
}

void lfNetworkContext::update() {
  _dispatcher.dispatchEvents();
  _taskManager.update();
  _registry.updateServices();
  // Host look-ups that outlived their login step go once their threads end.
  lfNetworkTaskResolveDNS::collectParkedLookups();
}

void lfNetworkContext::shutdownServices() {
  // The extra update gives the manager its pass over the cancelled tasks while the services are
  // still started. The player monitor, for one, stops receiving credential answers once it is
  // stopped.
  _taskManager.cancelAllTasks();
  _taskManager.update();
  _registry.stopServices();
}

void lfNetworkContext::logMessage(uint32_t type, const char* channel, const char* file, const char* function,
                                  uint32_t line, const char* message) {
  // Lines are dropped while no hook is set. The hook is static, so it can be installed before the
  // context exists.
  if (sLogHook) sLogHook(type, channel, file, function, line, message);
}

void postNetworkEvent(lfNetworkEvent* event, void* data) {
  if (lfNetworkContext* context = lfNetworkContext::get()) {
    context->getDispatcher().postEvent(event, data);
  } else if (event) {
    // Nobody will deliver it: a fresh event is freed here.
    nhReference<lfNetworkEvent> dropped(event);
  }
}

lfNetworkServicePlayerMonitor* getPlayerMonitorService() {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return nullptr;
  // The cast is unchecked and relies on the registry keeping this class under this kind; the two
  // getters below rest on the same pairing.
  return static_cast<lfNetworkServicePlayerMonitor*>(context->getRegistry().getService(LF_SERVICE_PLAYER_MONITOR));
}

lfNetworkServiceLink* getLinkService() {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return nullptr;
  return static_cast<lfNetworkServiceLink*>(context->getRegistry().getService(LF_SERVICE_LINK));
}

bool lfNetworkServicePlayerMonitor::isNetworkReachable() {
  lfNetworkServiceLink* link = getLinkService();
  // A missing link service counts as no network.
  return link && link->isNetworkReachable();
}

lfNetworkServiceLSG* getLSGService() {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return nullptr;
  return static_cast<lfNetworkServiceLSG*>(context->getRegistry().getService(LF_SERVICE_LSG));
}

}  // namespace loamfast
