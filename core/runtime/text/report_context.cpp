/*
 * Keeps a linked list of context lines for each thread, which reports append below their message.
 * A kwReportContext formats its text and pushes itself on the calling thread's list when
 * constructed, and unlinks itself when destroyed; the list does not own its entries. The list head
 * sits in a kwMemoStack, held in a thread-local slot and made on first use.
 */
#include "core/runtime/text/report_context.h"

#include <new>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/threads/thread.h"

namespace Core {

// Records where the memory came from, because destroy must return it to the same place.
kwMemoStack* kwMemoStack::create(kwMemoryPool* pool) {
  if (pool == nullptr) {
    auto* stack = new (std::nothrow) kwMemoStack();
    if (stack != nullptr) stack->_fromSystemHeap = true;
    return stack;
  }
  void* memory = pool->allocateSized(sizeof(kwMemoStack), alignof(kwMemoStack));
  if (memory == nullptr) return nullptr;
  auto* stack = new (memory) kwMemoStack();
  stack->_objectPool = pool;
  if (pool->getPoolIndexValue() >= 0) stack->setPoolIndexBits(static_cast<uint32_t>(pool->getPoolIndexValue()));
  return stack;
}

void kwMemoStack::destroy() {
  // One made through its meta object goes the object model's way.
  if (!_fromSystemHeap && _objectPool == nullptr) {
    kwObject::destroy();
    return;
  }
  userRelease();
  if (_fromSystemHeap) {
    delete this;
    return;
  }
  // Read before the destructor runs, since the member may not be used after it.
  kwMemoryPool* pool = _objectPool;
  this->~kwMemoStack();
  if (pool != nullptr) pool->freeSized(this, sizeof(kwMemoStack));
}

kwMemoStack* kwMemoStack::getCurrent() {
  kwThread* thread = kwThread::getCurrent();
  if (thread == nullptr) return nullptr;
  return static_cast<kwMemoStack*>(thread->getThreadLocalObject(kwThread::kSlotReportContext));
}

kwMemoStack* kwMemoStack::getOrCreateCurrent() {
  kwThread* thread = kwThread::getCurrent();
  if (thread == nullptr) return nullptr;
  auto* stack = static_cast<kwMemoStack*>(thread->getThreadLocalObject(kwThread::kSlotReportContext));
  if (stack != nullptr) return stack;
  stack = create(kwGetMemoryPool(kwPoolIdStatic));
  if (stack == nullptr) return nullptr;
  thread->setThreadLocalObject(kwThread::kSlotReportContext, stack);  // the slot holds the reference
  stack->release();
  return stack;
}

kwReportContext::kwReportContext(const char* format, ...) {
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    _text.vformat(format, args);
    va_end(args);
  }
  kwMemoStack* stack = kwMemoStack::getOrCreateCurrent();
  if (stack == nullptr) return;
  _next = stack->_head;
  stack->_head = this;
}

// When the newest line goes first, it is the head. Otherwise the list is searched: with C, B, A
// linked in that order, destroying B makes C point to A.
kwReportContext::~kwReportContext() {
  kwMemoStack* stack = kwMemoStack::getCurrent();
  if (stack == nullptr || stack->_head == nullptr) return;
  if (stack->_head == this) {
    stack->_head = _next;
    return;
  }
  for (kwReportContext* line = stack->_head; line->_next != nullptr; line = line->_next) {
    if (line->_next == this) {
      line->_next = _next;
      return;
    }
  }
}

void kwReportContext::appendContextLines(kwStringBuf& out) {
  const kwMemoStack* stack = kwMemoStack::getCurrent();
  if (stack == nullptr || stack->_head == nullptr) return;
  // kwReportV has already ended the message with a newline, so this one leaves a blank line before
  // the context; the newest line comes first.
  out.appendChar('\n');
  for (const kwReportContext* line = stack->_head; line != nullptr; line = line->_next) {
    out.append(line->getText());
    out.appendChar('\n');
  }
}

}  // namespace Core
