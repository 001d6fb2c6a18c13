#pragma once

// The memory context for tests that need pools found by id, index or
// address. Each test case runs in a process of its own, so the context is
// started once per process and left running.

namespace Core {
class kwMemoryPool;
}

namespace kwtest {

// Starts the memory context with its initial pools and frames (no default
// frame pools) unless it runs already.
void ensureMemoryContext();

// Pushes a frame on the calling thread that binds every built-in pool id to
// one pool; pops it again on destruction.
class ScopedPoolFrame {
 public:
  explicit ScopedPoolFrame(Core::kwMemoryPool* pool);
  ~ScopedPoolFrame();
  ScopedPoolFrame(const ScopedPoolFrame&) = delete;
  ScopedPoolFrame& operator=(const ScopedPoolFrame&) = delete;

 private:
  bool _pushed = false;
};

}  // namespace kwtest
