// The threads program's copy of the shared set-up (see support_test.cpp).
#include "tests/script/interpreter/support_test.cpp"
#include "tests/script/debugger/debugger_support.inc"
