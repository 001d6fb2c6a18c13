// The test classes of the shared fixtures, registered once for this folder's
// program.
#include "tests/framework/level/game_tree_fixture.h"

namespace {
using Core::kwBoolMetaField;
}

KW_REGISTER_CLASS(TestBuildInfo, KW_FIELDS_TestBuildInfo)
KW_REGISTER_CLASS(TestSmokeTest, KW_NO_FIELDS)
KW_REGISTER_CLASS(FrameComponent, KW_NO_FIELDS)
