#pragma once

#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/functional/trellis_functional.h"

// The UI root and its domains. A domain is a list of menu files loaded
// while the domain is open; it is identified by its handle name (its name
// in the root file). The root is the single root object of the root file.

class TrellisMenu;
class TrellisMenuList;
namespace Core {
class kwMemoryPool;
}

#define KW_FIELDS_TrellisDomain(F)                                                                        \
  F(_menus, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>())                        \
  F(_loadedMenus, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisMenuList>(), Core::kwConstruct(),    \
    Core::kwReconstruct(), Core::kwNotPersistent())

class TrellisDomain : public TrellisFunctional {
  KW_CLASS(TrellisDomain, TrellisFunctional, KW_FIELDS_TrellisDomain)
  TrellisDomain() = default;

  // Loads each menu file through the UI loader into the pool and collects
  // the menus of each (in file order, then directory order) with this
  // domain as their parent. A name that loads nothing is skipped.
  void loadMenus(Core::kwMemoryPool* pool);
  // Forgets the loaded menus, then unloads each menu file.
  void unloadMenus();
  // The first loaded menu whose handle name equals the text ignoring case.
  TrellisMenu* findMenu(const char* name) const;

  Core::kwStringRefList* _menus = nullptr;  // counted: the menu files
  TrellisMenuList* _loadedMenus = nullptr;  // made with the domain; runtime
};

class TrellisDomainList : public Core::kwTObjectList<TrellisDomain> {
  KW_CLASS_VIA(TrellisDomainList, Core::kwObjectList, Core::kwTObjectList<TrellisDomain>, KW_NO_FIELDS)
  explicit TrellisDomainList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisDomain>(pool) {}
};

#define KW_FIELDS_TrellisRoot(F)                                                                              \
  F(_domainChildren, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisDomainList>(), Core::kwConstruct(),   \
    Core::kwReconstruct())                                                                                    \
  F(_debugScene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>())                               \
  F(_blockEvents, Core::kwBoolMetaField)

class TrellisRoot : public TrellisFunctional {
  KW_CLASS(TrellisRoot, TrellisFunctional, KW_FIELDS_TrellisRoot)
  TrellisRoot() = default;

  // The functional's, then every domain gets the root as its parent.
  void userInstantiate(bool fromFile) override;
  // False while _blockEvents is set.
  bool handleEvents(bool keyInput) override;

  TrellisDomainList* _domainChildren = nullptr;  // made with the root: every domain
  TrellisScene* _debugScene = nullptr;           // counted; read by nobody
  bool _blockEvents = false;
};

namespace Trellis {
// The name part of an object's handle (null when it has none).
const char* handleNameOf(const Core::kwObject* object);
}  // namespace Trellis
