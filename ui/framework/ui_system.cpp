/*
 * Builds and opens a notification entirely in code, and opens or closes UI domains from a list of
 * names. The notification is put together from the inside out: texts into a panel, the panel into
 * the notification, then a binding from the notification's info to the message text, and only then
 * is it opened. Each operation starts by looking up the UI instance and returns at once without
 * one.
 */
#include "ui/framework/ui_system.h"

#include "core/object/containers/smart_pointer.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/utils/data_binding.h"
#include "framework/game/game.h"
#include "framework/memory/memory_system.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_scene.h"

KW_REGISTER_CLASS(UISystem, KW_NO_FIELDS)

namespace {

template <class T>
T* make() {
  // The new object comes with one reference that belongs to the caller, who must release it or
  // hand it to a field.
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
}

// The text box is as large as the whole panel, so the alignments alone decide where in the panel
// the text appears.
TrellisText* cornerText(const char* text, int horizontal, int vertical) {
  TrellisText* t = make<TrellisText>();
  t->_text = Core::kwStringRef(text);
  t->markDirty();
  t->_width = 400.0f;
  t->markDirty();
  t->_height = 200.0f;
  t->markDirty();
  t->_horizontalAlignment = horizontal;
  t->_verticalAlignment = vertical;
  return t;
}

// A binding entity over a field of an object (not counted: the panel and
// the notification outlive their bindings).
Utils::kwDataBindingEntity* entity(Core::kwObject* object, const char* field) {
  auto* e = make<Utils::kwDataBindingEntity>();
  e->_object = object;
  e->_fieldName = Core::kwStringRef(field);
  return e;
}

}  // namespace

void UISystem::createNotification(const char* message, float displayTime) {
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui == nullptr) return;
  Core::kwSmartPointer<TrellisScene> panel(make<TrellisScene>());
  panel->release();  // the smart pointer holds the one reference
  panel->_width = 400.0f;
  panel->markDirty();
  panel->_height = 200.0f;
  panel->markDirty();
  panel->_x = 880.0f;
  panel->markDirty();
  panel->_y = 520.0f;
  panel->markDirty();
  // Pairs of horizontal and vertical alignment. The two scales differ: the centred message below
  // uses 2 horizontally but 1 vertically.
  static constexpr int kCorners[4][2] = {{0, 0}, {0, 2}, {1, 0}, {1, 2}};
  for (const auto& corner : kCorners) {
    TrellisText* t = cornerText("X", corner[0], corner[1]);
    panel->_children->append(t);
    // The child list keeps its own reference, so the one from cornerText is given back.
    t->release();
  }
  TrellisText* messageText = cornerText("Testing the corners of the screen", 2, 1);
  panel->_children->append(messageText);
  messageText->release();

  Core::kwSmartPointer<TrellisNotification> notification(make<TrellisNotification>());
  notification->release();
  // An info the notification already has is kept; otherwise the reference from make passes to the
  // field.
  if (notification->_notificationInfo == nullptr) {
    notification->_notificationInfo = make<TrellisNotificationInfo>();
  }
  TrellisNotificationInfo* info = notification->_notificationInfo;
  info->_message = Core::kwStringRef(message != nullptr ? message : "");
  info->_displayTime = displayTime;
  // Settles the reference counts only; the next line stores the pointer, so the two belong
  // together.
  Core::kwObjectReplaceRef(notification->_notificationScene, panel.get());
  notification->_notificationScene = panel.get();
  notification->attachNotificationScene();

  auto* bindings = make<Utils::kwDataBindingList>();
  auto* binding = make<Utils::kwDataBinding>();
  // The message reaches the screen through this binding; until it is applied the text still shows
  // its initial wording.
  binding->_destination = entity(messageText, "_text");
  binding->_source = entity(info, "_message");
  bindings->append(binding);
  binding->release();
  Core::kwObjectReplaceRef(panel->_dataBindingList, bindings);
  panel->_dataBindingList = bindings;
  bindings->release();

  ui->openMenu(notification.get(), Core::kwHandle(), nullptr);
}

void UISystem::openDomains(const Core::kwStringRefList* names) {
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (names == nullptr || ui == nullptr || names->getCount() == 0) return;
  // Holds the instance for the whole loop, so that it stays valid whatever opening a domain sets
  // off.
  Core::kwSmartPointer<TrellisInstance> keep(ui);
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(kPoolIdPyrewellPersistent);
  for (int i = 0; i < names->getCount(); ++i) {
    if (const char* name = (*names)[i].c_str()) ui->openDomain(name, pool);
  }
}

void UISystem::closeDomains(const Core::kwStringRefList* names) {
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (names == nullptr || ui == nullptr || !ui->_initialized) return;
  Core::kwSmartPointer<TrellisInstance> keep(ui);
  LoadingScope loading;
  for (int i = 0; i < names->getCount(); ++i) {
    const char* name = (*names)[i].c_str();
    if (name == nullptr) continue;
    // The order matters: menus are told to close, the update lets them leave, and then their
    // domain goes. It is done per name, so each domain is finished before the next begins.
    ui->closeDomainMenus(name);
    ui->update(0.0f);
    ui->closeDomain(name);
  }
}
