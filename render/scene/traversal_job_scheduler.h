#pragma once

#include <cstdint>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// Cuts one walk into jobs of the job queue. While a walk's root is visited
// with the scheduler attached, light nodes (below a third of the job budget)
// are queued into the open job's input stream, preceded by a state record
// whenever the walking instance's state changed; heavy nodes are visited by
// the walking instance itself, so their lighter descendants are queued in
// turn. A job is submitted when the next node would take it over the budget
// and at the end of the walk. Each job runs its own traversal instance on a
// worker; the traversal joins them in creation order.

namespace Core {
struct jqJobType;
}

namespace Sg {

class kwNode;
class kwTraversal;
class kwTraversalInstance;

#define KW_FIELDS_kwTraversalJobScheduler(F)                                                            \
  F(_maxWeight, ::Core::kwIntMetaField, ::Core::kwNotPersistent())                                                      \
  F(_maxPerNodeWeight, ::Core::kwIntMetaField, ::Core::kwNotPersistent())                                               \
  F(_currentWeight, ::Core::kwIntMetaField, ::Core::kwNotPersistent())                                                  \
  F(_currentInstance, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwTraversalInstance>(), ::Core::kwNotPersistent()) \
  F(_jobCounter, ::Core::kwIntMetaField, ::Core::kwNotPersistent())                                                     \
  F(_jobModule, ::Core::kwRawRefMetaField, ::Core::kwNotPersistent())                                                   \
  F(_stateDirty, ::Core::kwBoolMetaField, ::Core::kwNotPersistent())                                                    \
  F(_oldTestState, ::Core::kwUnsignedIntMetaField, ::Core::kwNotPersistent())

class kwTraversalJobScheduler : public Core::kwObject {
  KW_CLASS(kwTraversalJobScheduler, Core::kwObject, KW_FIELDS_kwTraversalJobScheduler)
  kwTraversalJobScheduler() = default;

  // Visits a node of the walking instance: queued when light, else handled
  // by the instance itself. The handler result (2 when the job input ran
  // out of memory).
  int visit(kwTraversalInstance* caller, kwNode* node);
  // Queues a node into the open job (opening one when none is); true when
  // the job's input ran out of memory.
  bool queueNode(kwTraversalInstance* caller, kwNode* node);
  // Submits the open job, if any.
  void flush();
  // Runs queued batches on the calling thread until every submitted job
  // has finished.
  void waitForJobs();

  void userRelease() override;

  int _maxWeight = 0;
  int _maxPerNodeWeight = 0;
  int _currentWeight = 0;
  kwTraversalInstance* _currentInstance = nullptr;  // counted
  int32_t _jobCounter = 0;                          // changed atomically by the job queue
  const Core::jqJobType* _jobModule = nullptr;
  bool _stateDirty = false;
  uint32_t _oldTestState = 0;
};

// The job body: runs a job instance's input on the calling thread. A null
// registration function builds the instance's table with its own
// registerTraversalFunctions.
using kwTraversalRegistrationFunction = void (*)(kwTraversalInstance* instance);
void kwRunTraversalJob(kwTraversalInstance* instance, kwTraversalRegistrationFunction registration);

// The job data handed to the job queue: the job instance's address.
struct kwTraversalJobData {
  kwTraversalInstance* instance;
};

}  // namespace Sg
