#pragma once

#include "core/object/meta/object.h"
#include "core/runtime/text/string_buf.h"
#include "core/object/registration/class_registration_macros.h"

// Context lines of reports.
//
// A kwReportContext is a scoped record on the caller's stack: while it lives,
// every report of the calling thread lists its line after the message, newest
// first. The lines of a thread form an intrusive stack whose head is kept by
// the thread's kwMemoStack, in thread-local slot 2 of its engine thread
// object. Threads without an engine thread object have no context lines.
//
//   void loadLevel(const char* path) {
//     kwReportContext context("While loading %s", path);
//     ...  // reports here end with "While loading <path>"
//   }

namespace Core {

class kwMemoryPool;
class kwReportContext;

// The per-thread stack of context lines.
#define KW_FIELDS_kwMemoStack(F) F(_head, kwRawRefMetaField)

class kwMemoStack : public kwObject {
  KW_CLASS(kwMemoStack, kwObject, KW_FIELDS_kwMemoStack)
 public:
  kwMemoStack() = default;
  // A stack made in the given memory pool (null: the system heap), with one
  // reference; null when the pool cannot serve it.
  static kwMemoStack* create(kwMemoryPool* pool);
  // The calling thread's stack, or null (no engine thread, or none yet).
  static kwMemoStack* getCurrent();
  // The same, creating the stack when the thread is an engine thread
  // without one (in the memory pool of the Static id).
  static kwMemoStack* getOrCreateCurrent();

  kwReportContext* _head = nullptr;  // newest line, or null (not counted)

 protected:
  // A stack made by create without a pool is deleted; one made by create in
  // a pool is freed into it; one made through its meta object is destroyed
  // as every object is.
  void destroy() override;

 private:
  kwMemoryPool* _objectPool = nullptr;
  bool _fromSystemHeap = false;
};

class kwReportContext {
 public:
  static constexpr int kTextCapacity = 256;

  // Formats the line (cut at 255 characters) and pushes it on the calling
  // thread's stack.
  explicit kwReportContext(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Pops the line. Contexts are strictly nested scopes; a line that is not
  // the head (out-of-order end) is unlinked where it is.
  ~kwReportContext();
  kwReportContext(const kwReportContext&) = delete;
  kwReportContext& operator=(const kwReportContext&) = delete;

  const char* getText() const { return _text.c_str(); }
  kwReportContext* getNext() const { return _next; }

  // Appends "\n" and then each line of the calling thread, newest first,
  // each followed by "\n"; nothing when the thread has no lines.
  static void appendContextLines(kwStringBuf& out);

 private:
  kwReportContext* _next = nullptr;  // next older line
  kwStackStringBuf<kTextCapacity> _text;
};

}  // namespace Core
