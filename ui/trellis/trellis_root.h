#pragma once

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"

// The root functional object of the UI root file ("ui:/trellisroot.kwz").
//
// First form: a root without domains or children; the UI framework
// completes it (its domains, event blocking, the functional tree).
class TrellisRoot : public Core::kwObject {
  KW_CLASS(TrellisRoot, Core::kwObject, KW_NO_FIELDS)
};
