#include "components/media/media_components.h"

#include <cstdio>

#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/entity/entity.h"
#include "framework/memory/memory_system.h"
#include "framework/registration/framework_classes.h"
#include "ui/ui_system.h"

namespace {

Core::kwObject* domainFileDependencies(Core::kwObject* self) {
  auto* loader = dynamic_cast<TrellisDomainLoaderComponent*>(self);
  return loader != nullptr ? loader->getDomainFileDependencies() : nullptr;
}

void addDomainLoaderFunctions(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&domainFileDependencies)}};
  static const char* const names[] = {"getDomainFileDependencies", nullptr};
  meta->addMetaFunctions(records, names);
}

// The framework sound system's reader of an entity's banks.
Core::kwObject* soundBankListOf(Entity* entity) {
  auto* banks = static_cast<SoundBankComponent*>(
      entity != nullptr ? entity->getComponent(SoundBankComponent::getClassMetaSafe()) : nullptr);
  return banks != nullptr ? banks->_soundBankList : nullptr;
}

}  // namespace

KW_REGISTER_CLASS(MovieCompleteMessage, KW_NO_FIELDS)
// Movie file names and the model class are never translated.
KW_REGISTER_CLASS(MovieComponent, KW_FIELDS_MovieComponent,
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(SoundBankList, KW_NO_FIELDS, Core::kwHolds<CAudioArchive>{})
KW_REGISTER_CLASS(SoundBankComponent, KW_FIELDS_SoundBankComponent)
KW_REGISTER_CLASS(SoundListenerComponent, KW_NO_FIELDS)
KW_REGISTER_CLASS(SoundSourceComponent, KW_FIELDS_SoundSourceComponent)
KW_REGISTER_CLASS(TrellisDomainLoaderComponent, KW_FIELDS_TrellisDomainLoaderComponent,
                  Core::kwClassStep{&addDomainLoaderFunctions})

// ---- Sound ----

void SoundListenerComponent::onUpdate(float) {
  const Entity* entity = getEntity();
  SoundSystem* sound = SoundSystem::getInstance();
  if (entity == nullptr || sound == nullptr) return;
  sound->setListenerPosition(entity->getPosition(TES_WORLD));
}

void SoundSourceComponent::play() {
  if (!_playOnStart) return;
  if (_soundInstanceHandle.getObject() != nullptr) return;  // still playing: no second instance
  CSoundSystem* system = CSoundSystem::_classMeta != nullptr ? CSoundSystem::getInstance() : nullptr;
  if (system == nullptr) {
    _soundInstanceHandle = Core::kwHandle{};
    return;
  }
  _soundInstanceHandle = system->playSound(_soundHandle, getEntity(), Math::kwVec3f{0.0f, 0.0f, 0.0f}, 1.0f);
}

void SoundSourceComponent::stop() {
  auto* instance = static_cast<CSoundInstance*>(_soundInstanceHandle.getObject());
  if (instance == nullptr) return;
  instance->stopSound();
  _soundInstanceHandle = Core::kwHandle{};
}

// ---- UI domains ----

void TrellisDomainLoaderComponent::openDomains() {
  if (_domainsOpen || _domains == nullptr || _domains->getCount() == 0) return;
  UISystem::openDomains(_domains);
  _domainsOpen = true;
}

void TrellisDomainLoaderComponent::closeDomains() {
  if (!_domainsOpen || _domains == nullptr || _domains->getCount() == 0) return;
  UISystem::closeDomains(_domains);
  _domainsOpen = false;
}

Core::kwStringRefList* TrellisDomainLoaderComponent::getDomainFileDependencies() const {
  auto* list = static_cast<Core::kwStringRefList*>(
      Core::kwStringRefList::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(kPoolIdPyrewellPersistent)));
  if (list == nullptr || _domains == nullptr) return list;
  for (int i = 0; i < _domains->getCount(); ++i) {
    const Core::kwStringRef& name = _domains->getData()[i];
    // A null name is written as its text, never handed to the formatter.
    const char* text = name.get() != nullptr ? name.get() : "(null)";
    char path[512];
    std::snprintf(path, sizeof(path), "ui:/domain_%s.kwz", text);
    list->append(Core::kwStringRef(path));
  }
  return list;
}

void registerMediaComponentClasses() {
  installFrameworkClass("TrellisDomainLoaderComponent", &TrellisDomainLoaderComponent::getClassMetaSafe);
  installFrameworkClass("SoundSourceComponent", &SoundSourceComponent::getClassMetaSafe);
  installFrameworkClass("SoundListenerComponent", &SoundListenerComponent::getClassMetaSafe);
  installFrameworkClass("SoundBankComponent", &SoundBankComponent::getClassMetaSafe);
  installFrameworkClass("SoundBankList", &SoundBankList::getClassMetaSafe);
  installFrameworkClass("MovieComponent", &MovieComponent::getClassMetaSafe);
  installFrameworkClass("MovieCompleteMessage", &MovieCompleteMessage::getClassMetaSafe);
  SoundSystemCallbacks::setBankListReader(&soundBankListOf);
}
