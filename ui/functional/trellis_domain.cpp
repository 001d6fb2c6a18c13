/*
 * Loads and unloads the menu files of a domain and ties domains and menus into the functional
 * tree. loadMenus goes from file name to object directory to the menus inside it, gives each menu
 * the domain as parent and collects it in _loadedMenus, where findMenu searches by handle name.
 * unloadMenus undoes this, emptying the list before the files go. The root makes itself the parent
 * of its domains and can stop event handling at the top of the tree.
 */
#include "ui/functional/trellis_domain.h"

#include <cstring>

#include "core/io/kwx/kwx_unresolved_entry.h"
#include "core/io/objects/object_directory.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_loader.h"
#include "ui/visual/trellis_scene.h"

namespace {

// A menu with no scene to show (its scene reference named an object no
// loaded file holds, or nothing) draws nothing when it opens: said once, as
// its file loads, naming the file, the menu and the field (and the name it
// gave, when the file kept it).
void reportMenuWithoutScene(const Core::kwObjectDirectory* directory, const char* fileName, const TrellisMenu* menu) {
  const char* reference = nullptr;
  // The loop ends at the first record with a reference text for this menu's _associatedScene. If
  // there is none, reference stays null and the shorter message is used.
  for (int i = 0; i < directory->getUnresolvedExternalCount() && reference == nullptr; ++i) {
    const Core::kwKWXUnresolvedEntry& record = directory->getUnresolvedExternal(i);
    if (record._object == menu && record._field != nullptr &&
        std::strcmp(record._field->_fieldName.c_str(), "_associatedScene") == 0) {
      // The text is only borrowed from the directory's record, so the report has to be made while
      // the directory is still held.
      reference = record._reference;
    }
  }
  const char* name = Trellis::handleNameOf(menu);
  if (reference != nullptr) {
    Core::kwReportWarning("Trellis: %s: field '_associatedScene' of menu '%s' names '%s', which no loaded file holds; "
                          "the menu shows nothing.",
                          fileName, name != nullptr ? name : "?", reference);
  } else {
    Core::kwReportWarning("Trellis: %s: field '_associatedScene' of menu '%s' holds no scene; the menu shows nothing.",
                          fileName, name != nullptr ? name : "?");
  }
}

}  // namespace

KW_REGISTER_CLASS(TrellisDomain, KW_FIELDS_TrellisDomain)
KW_REGISTER_CLASS(TrellisDomainList, KW_NO_FIELDS, Core::kwHolds<TrellisDomain>{})
KW_REGISTER_CLASS(TrellisRoot, KW_FIELDS_TrellisRoot)

namespace Trellis {

const char* handleNameOf(const Core::kwObject* object) {
  // Null objects and objects without a handle answer null, so callers must test the result before
  // comparing or printing it.
  if (object == nullptr || !object->hasHandle()) return nullptr;
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance();
  if (handles == nullptr) return nullptr;
  Core::kwHandle handle;
  handles->getHandleForObject(handle, const_cast<Core::kwObject*>(object));
  if (handle.isNull()) return nullptr;
  // The record's interned text: it lives as long as the handle record.
  const char* text = handle.getName().getText();
  return text;
}

}  // namespace Trellis

void TrellisDomain::loadMenus(Core::kwMemoryPool* pool) {
  TrellisInstance* ui = TrellisInstance::findInstance();
  // Without a UI instance or its loader nothing is loaded, and _loadedMenus stays as it was.
  if (_menus == nullptr || _loadedMenus == nullptr || ui == nullptr || ui->_loader == nullptr) return;
  Core::kwMetaObject* menuClass = TrellisMenu::getClassMetaSafe();
  for (int i = 0; i < _menus->getCount(); ++i) {
    const Core::kwStringRef name = (*_menus)[i];
    Core::kwObjectDirectory* directory = ui->_loader->load(name.c_str(), pool, 0);
    if (directory == nullptr) continue;  // a name that loads nothing is skipped
    for (int j = 0; j < directory->getObjectCount(); ++j) {
      Core::kwObject* object = directory->getObject(j);
      // isOfType also accepts classes derived from TrellisMenu; the other objects of the file are
      // passed over.
      if (object == nullptr || !object->isOfType(menuClass)) continue;
      auto* menu = static_cast<TrellisMenu*>(object);
      setParentOf(menu);
      _loadedMenus->append(menu);
      // The report reads the directory's unresolved records, so it must come before the release
      // below.
      if (!menu->hasSceneToShow()) reportMenuWithoutScene(directory, name.c_str(), menu);
    }
    directory->release();  // the loader keeps its load
  }
}

void TrellisDomain::unloadMenus() {
  // The list is emptied ahead of the guard, so the domain forgets its menus even when no UI
  // instance or loader is left to unload the files.
  if (_loadedMenus != nullptr) _loadedMenus->removeAll();
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (_menus == nullptr || ui == nullptr || ui->_loader == nullptr) return;
  for (int i = 0; i < _menus->getCount(); ++i) {
    const Core::kwStringRef name = (*_menus)[i];
    if (!name.isEmpty()) ui->_loader->unloadByPath(name.c_str());
  }
}

// Searches in load order, so when two files each hold a menu named "Options", "OPTIONS" finds the
// one from the earlier file. A menu without a handle name can't be found.
TrellisMenu* TrellisDomain::findMenu(const char* name) const {
  if (_loadedMenus == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < _loadedMenus->getCount(); ++i) {
    TrellisMenu* menu = _loadedMenus->getAt(i);
    const char* menuName = Trellis::handleNameOf(menu);
    if (menuName != nullptr && Core::kwStricmp(menuName, name) == 0) return menu;
  }
  return nullptr;
}

void TrellisRoot::userInstantiate(bool fromFile) {
  TrellisFunctional::userInstantiate(fromFile);
  if (_domainChildren == nullptr) return;
  // Domains sit in their own list, which the base's adoption of _children does not visit. Without
  // this loop, unhandled keys and parent lookups would stop at the domain.
  for (int i = 0; i < _domainChildren->getCount(); ++i) setParentOf(_domainChildren->getAt(i));
}

bool TrellisRoot::handleEvents(bool keyInput) {
  // Blocking covers the root's own events and keys that bubble up to it. A descendant has already
  // tried its own events by then, so those are not held back here.
  if (_blockEvents) return false;
  return TrellisFunctional::handleEvents(keyInput);
}
