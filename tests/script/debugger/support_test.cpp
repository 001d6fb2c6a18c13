// The debugger tests run in the interpreter tests' environment (Core, the
// runtime's classes, a runtime and a "Runtime" library) with their Program
// builder; this file adds the debug-link pieces.
#include "tests/script/interpreter/support_test.cpp"
#include "tests/script/debugger/debugger_support.inc"
