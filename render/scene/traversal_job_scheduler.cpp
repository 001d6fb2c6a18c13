#include "render/scene/traversal_job_scheduler.h"

#include <cstdint>
#include <cstring>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/threads/atomic_queue_mutex.h"
#include "core/runtime/threads/job_queue.h"
#include "render/scene/traversal.h"
#include "render/scene/traversal_clock.h"

namespace Sg {

namespace {

enum : uint32_t { kJobInputState = 0, kJobInputNode = 1 };

bool jobQueueUp() { return Core::jqGetAtomicHeap() != nullptr; }

// Pauses of the join's spin wait (a few milliseconds) before it sleeps in
// the queue's wait.
constexpr int kSpinWaitLimit = 1 << 17;

// Bytes of a job's input asked for ahead of the record read. The calling
// thread wrote the input: on the worker each of its lines comes from that
// thread's cache, a wait that the walk of one queued node does not cover.
constexpr uintptr_t kInputFetchAhead = 256;

}  // namespace

int kwTraversalJobScheduler::visit(kwTraversalInstance* caller, kwNode* node) {
  if (node == nullptr) return kTraversalContinue;
  if (node->_traversalWeight < _maxPerNodeWeight) {
    return queueNode(caller, node) ? kTraversalAbort : kTraversalContinue;
  }
  // A heavy node is split at its children: the caller runs its handler,
  // which pushes its state and visits (queues) the children.
  _stateDirty = true;
  const int result = caller->runHandler(node);
  _stateDirty = true;
  return result;
}

bool kwTraversalJobScheduler::queueNode(kwTraversalInstance* caller, kwNode* node) {
  const int weight = node->_traversalWeight;
  if (_currentInstance != nullptr && _currentWeight + weight > _maxWeight) flush();
  _currentWeight += weight;
  if (_currentInstance == nullptr) {
    kwTraversal* traversal = caller->_traversal;
    kwTraversalInstance* job = traversal != nullptr ? traversal->createInstance() : nullptr;
    if (job == nullptr) {
      caller->_outOfMemory = true;
      return true;
    }
    // The walk list holds the instance; this is the open job's own count.
    Core::kwObjectAddRefNonNull(job);
    _currentInstance = job;
    _stateDirty = true;
  }
  Core::kwStream& input = _currentInstance->_input;
  if (caller->hasStateChanged()) {
    const uint32_t command = kJobInputState;
    input.write(&command, sizeof command);
    caller->writeState(&input);
    caller->clearStateChanged();
  }
  // The command and the node's address, together in one block. In place
  // they are written field by field: a record put together on the stack
  // and copied as a whole is read back wider than it was written, which
  // the processor cannot forward from its pending stores.
  const uint32_t command = kJobInputNode;
  const void* address = node;
  constexpr size_t kRecord = sizeof command + sizeof address;
  uint8_t* const head = input._writeHead;
  if (head != nullptr && static_cast<size_t>(input._writeChunkEnd - head) >= kRecord) {
    std::memcpy(head, &command, sizeof command);
    std::memcpy(head + sizeof command, &address, sizeof address);
    input._writeHead = head + kRecord;
  } else {
    uint8_t record[kRecord];
    std::memcpy(record, &command, sizeof command);
    std::memcpy(record + sizeof command, &address, sizeof address);
    input.write(record, sizeof record);
  }
  return input._outOfMemory;
}

void kwTraversalJobScheduler::flush() {
  kwTraversalInstance* job = _currentInstance;
  if (job == nullptr) return;
  job->_input.closeBlock();
  job->_applyWeight = _currentWeight;
  job->_isJob = true;
  const kwTraversalJobData data{job};
  // Without a job queue (or when it refuses the batch) the job runs here.
  if (_jobModule == nullptr || !jobQueueUp() || Core::jqSubmit(_jobModule, &data, sizeof data, &_jobCounter) != 0) {
    kwRunTraversalJob(job, nullptr);
  } else if (kwTraversal::_debugJobs) {
    waitForJobs();
  }
  _currentWeight = 0;
  _currentInstance = nullptr;
  job->release();
}

void kwTraversalJobScheduler::waitForJobs() {
  if (Core::jqReadCounter(&_jobCounter) == 0 || !jobQueueUp()) return;
  // Queued jobs run here. The last ones, already running on the other
  // worker, end within about a job's time: they are waited for without
  // giving the processor away (a yield may hand it to another process for
  // a whole time slice), up to a bound after which the queue's own wait
  // takes over.
  int idle = 0;
  while (Core::jqReadCounter(&_jobCounter) != 0) {
    if (Core::jqRunOneBatch()) {
      idle = 0;
    } else if (++idle > kSpinWaitLimit) {
      Core::jqWait(&_jobCounter);
      return;
    } else {
      Core::kwCpuRelax();
    }
  }
}

void kwTraversalJobScheduler::userRelease() {
  waitForJobs();
  Core::kwObjectReleaseAndClear(_currentInstance);
  kwObject::userRelease();
}

void kwRunTraversalJob(kwTraversalInstance* instance, kwTraversalRegistrationFunction registration) {
  if (instance == nullptr) return;
  instance->bindHeaps();
  if (instance->isOutOfMemory()) return;
  const double start = kwTraversalClockSeconds();
  // A pooled instance keeps its table from walk to walk.
  if (!instance->hasHandlerTable(registration)) instance->buildHandlerTable(registration);
  instance->beginTraversal();
  Core::kwStream* input = &instance->_input;
  input->_readHead = input->_readChunkBegin = input->_readChunkEnd = nullptr;
  uint32_t command = 0;
  for (;;) {
    // The common record, a node's command and address whole in the block,
    // read in place.
    const uint8_t* head = input->_readHead;
    constexpr size_t kNodeRecord = sizeof command + sizeof(void*);
    if (head != nullptr && static_cast<size_t>(input->_readChunkEnd - head) >= kNodeRecord) {
      // As an integer: the address may lie past the block, which a
      // prefetch never faults on.
      __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(head) + kInputFetchAhead));
      std::memcpy(&command, head, sizeof command);
      if (command == kJobInputNode) {
        void* node = nullptr;
        std::memcpy(&node, head + sizeof command, sizeof node);
        input->_readHead += kNodeRecord;
        if (instance->traverseNode(static_cast<kwNode*>(node)) == kTraversalAbort) break;
        continue;
      }
    }
    if (!kwTraversalInstance::readWord(input, &command)) break;
    if (command == kJobInputState) {
      instance->readState(input);
    } else if (command == kJobInputNode) {
      void* node = nullptr;
      if (!kwTraversalInstance::readPointer(input, &node)) break;
      if (instance->traverseNode(static_cast<kwNode*>(node)) == kTraversalAbort) break;
    }
  }
  instance->endTraversal();
  // Nothing else refers to a job's blocks: a job that ran out gives them
  // back now, for the jobs and walks still to come.
  if (instance->isOutOfMemory()) instance->dropForMemory();
  instance->_applyTime = static_cast<float>(kwTraversalClockSeconds() - start);
}

KW_REGISTER_CLASS(kwTraversalJobScheduler, KW_FIELDS_kwTraversalJobScheduler)

}  // namespace Sg
