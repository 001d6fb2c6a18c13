#include "tests/support/test_memory_context.h"

#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "core/runtime/memory/pool_ids.h"

namespace kwtest {

void ensureMemoryContext() {
  Core::kwMemoryContext* context = Core::kwMemoryContext::get();
  if (context == nullptr) {
    context = Core::kwMemoryContext::create();
    if (context == nullptr) return;
    context->createInitialPools();
  }
  if (!context->isActive()) context->activateFrames();
}

ScopedPoolFrame::ScopedPoolFrame(Core::kwMemoryPool* pool) {
  ensureMemoryContext();
  Core::kwMemoryContext* context = Core::kwMemoryContext::get();
  if (context == nullptr) return;
  Core::kwMemoryPoolFrame* frame = nullptr;
  if (context->createMemoryPoolFrame(&frame, context->_bootstrapPool, 0) != 0 || frame == nullptr) return;
  const int pushed = context->pushMemoryPoolFrame(frame);
  Core::kwObjectRelease(frame);  // the manager holds it
  if (pushed != 0) return;
  _pushed = true;
  for (int id = 0; id < Core::kwPoolIdBuiltinCount; ++id) {
    // No names: they would be interned in whatever string pool the test
    // runs with, which may be gone before the frame is popped.
    context->bindPoolInCurrentThread(id, pool, nullptr, -1);
  }
}

ScopedPoolFrame::~ScopedPoolFrame() {
  if (_pushed && Core::kwMemoryContext::get() != nullptr) Core::kwMemoryContext::get()->popMemoryPoolFrame();
}

}  // namespace kwtest
