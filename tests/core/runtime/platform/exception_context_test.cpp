/*
 * Takes the exception context through activation, deactivation and release, and judges the effect
 * by the process-wide SIGBUS handler. The fixture installs a debugger query that returns
 * gDebugger, so a test must set that flag before it activates the context. The signal path is
 * checked once through a real raise in a child process and once by calling the handler directly.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "core/runtime/platform/exception_context.h"
#include "tests/support/test_memory_context.h"

using namespace Core;

namespace {

bool gDebugger = false;
bool debuggerQuery() { return gDebugger; }

void (*currentBusHandler())(int) {
  struct sigaction action {};
  // With a null new action sigaction only reports the current handler and changes nothing.
  sigaction(SIGBUS, nullptr, &action);
  return action.sa_handler;
}

class ExceptionContextTest : public testing::Test {
 protected:
  ExceptionContextTest() {
    kwtest::ensureMemoryContext();
    kwExceptionContext::setDebuggerQuery(&debuggerQuery);
  }
  ~ExceptionContextTest() override { kwExceptionContext::setDebuggerQuery(nullptr); }
};

TEST_F(ExceptionContextTest, WithADebuggerAttachedNothingIsInstalled) {
  gDebugger = true;
  const auto before = currentBusHandler();
  kwExceptionContext* context = kwExceptionContext::getInstance();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->activate(), 0);
  EXPECT_FALSE(context->_active);
  EXPECT_EQ(currentBusHandler(), before);
  kwObjectRelease(context);
}

TEST_F(ExceptionContextTest, HandlerIsInstalledAndRestored) {
  gDebugger = false;
  kwExceptionContext* context = kwExceptionContext::getInstance();
  EXPECT_EQ(context->activate(), 0);
  EXPECT_TRUE(context->_active);
  EXPECT_EQ(currentBusHandler(), &kwOsxExceptionContext::onSignal);
  // Activating twice succeeds, and the single deactivate below is still enough to bring back the
  // default handler: activations are not counted.
  EXPECT_EQ(context->activate(), 0);
  EXPECT_EQ(context->deactivate(), 0);
  EXPECT_FALSE(context->_active);
  EXPECT_EQ(currentBusHandler(), SIG_DFL);
  // Release deactivates an active context and unpublishes it.
  context->activate();
  kwObjectRelease(context);
  EXPECT_EQ(currentBusHandler(), SIG_DFL);
  EXPECT_EQ(kwExceptionContext::findInstance(), nullptr);
}

TEST_F(ExceptionContextTest, BusErrorEndsTheProgramAtOnce) {
  gDebugger = false;
  // The block runs in a child process, so its exit does not end the test run. Code 3 would mean
  // that raise returned; 255 means the handler ended the process first.
  EXPECT_EXIT(
      {
        kwExceptionContext::getInstance()->activate();
        std::raise(SIGBUS);
        std::_Exit(3);
      },
      testing::ExitedWithCode(255), "");
}

TEST_F(ExceptionContextTest, HandlerReturnsWhileTheFaultIsHandledElsewhere) {
  gDebugger = false;
  kwExceptionContext* context = kwExceptionContext::getInstance();
  // Without this flag the direct call below would end the test program itself.
  context->_handlingException = true;
  kwOsxExceptionContext::onSignal(SIGBUS);  // returns instead of ending the process
  context->_handlingException = false;
  kwObjectRelease(context);
}

TEST(ExceptionContextBase, PortableOperationsAreUnsupported) {
  struct Portable : kwExceptionContext {} portable;
  EXPECT_EQ(portable.activate(), 1);
  EXPECT_EQ(portable.deactivate(), 1);
}

}  // namespace
