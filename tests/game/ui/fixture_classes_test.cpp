// The test classes of the list fixture, registered once for this folder's
// program.
#include "script/bindings/binding_support.h"
#include "tests/game/ui/list_fixture.h"

KW_REGISTER_CLASS(ListTestInput, KW_NO_FIELDS)
KW_REGISTER_CLASS(RecordingList, KW_NO_FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{})
