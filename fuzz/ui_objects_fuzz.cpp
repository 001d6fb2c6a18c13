// libFuzzer target: any bytes as the UI's root file and as a menu file, read
// through the UI's loader as the UI reads them: the instance initialised
// from the root, every domain of the root opened (and one domain made here
// whose one menu file is the same bytes), every loaded menu opened and every
// scene of the files made active, ten updates along a pointer path with keys
// held, then every scene's animations played (an animation that no scene
// lists on a scene of its own) for a hundred updates, then the domains closed
// and the UI shut down. KWX text when the
// bytes begin with '<', else the binary form; the last byte's low bit keeps
// dropped engine objects in the reaper lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object/containers/string_ref_list.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "fuzz/fuzz_engine.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_domain.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_module.h"
#include "ui/visual/trellis_loader.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual_system.h"

namespace {

constexpr int kUpdates = 10;
constexpr int kAnimationUpdates = 100;

// The player input of the run: the pointer walks across the screen, down on
// every other update, and one button per update is held for every player.
int gUpdate = 0;

class FuzzInput : public TrellisInput {
  KW_CLASS(FuzzInput, TrellisInput, KW_NO_FIELDS)
  FuzzInput() = default;
  bool isButtonActive(int, int button, int) override { return button == gUpdate % 20; }
  bool isButtonActiveWithRepeat(int reason, int button, int player, float& hold, TrellisKeyRepeatInfo*) override {
    hold += 0.1f;
    return isButtonActive(reason, button, player);
  }
  int getActivator(int, int) override { return Trellis::kP1 + gUpdate % 4; }
  bool getPointerOnPress(Math::kwVec2f& position) override { return getPointer(position); }
  bool getPointer(Math::kwVec2f& position) override {
    position = Math::kwVec2f(102.4f * static_cast<float>(gUpdate), 76.8f * static_cast<float>(gUpdate));
    return gUpdate % 2 == 1;
  }
  void getPointerState(Math::kwVec2f& position, bool& down, bool& pressed) override {
    down = getPointer(position);
    pressed = down;
  }
};

void activateScenes(Core::kwObjectDirectory* directory, TrellisInstance* ui) {
  if (directory == nullptr) return;
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    Core::kwObject* object = directory->getObject(i);
    if (object != nullptr && object->isOfType(TrellisScene::getClassMetaSafe())) {
      ui->addActiveScene(static_cast<TrellisScene*>(object));
    }
  }
}

// Every scene of the directory plays the animations it lists; an animation
// that no scene lists plays on the holder scene (which lists it).
void playAnimations(Core::kwObjectDirectory* directory, TrellisScene* holder) {
  if (directory == nullptr) return;
  std::vector<TrellisAnimation*> listed;
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    Core::kwObject* object = directory->getObject(i);
    if (object == nullptr || !object->isOfType(TrellisScene::getClassMetaSafe())) continue;
    auto* scene = static_cast<TrellisScene*>(object);
    for (int a = 0; scene->_animList != nullptr && a < scene->_animList->getCount(); ++a) {
      TrellisAnimation* animation = scene->_animList->getAt(a);
      listed.push_back(animation);
      scene->playAnimation(animation, 0.0f, -1.0f, a % 2 == 0 ? 1.0f : -1.0f);
    }
  }
  for (int i = 0; holder != nullptr && i < directory->getObjectCount(); ++i) {
    Core::kwObject* object = directory->getObject(i);
    if (object == nullptr || !object->isOfType(TrellisAnimation::getClassMetaSafe())) continue;
    auto* animation = static_cast<TrellisAnimation*>(object);
    if (std::find(listed.begin(), listed.end(), animation) != listed.end()) continue;
    holder->_animList->append(animation);
    holder->playAnimation(animation, 0.0f, -1.0f, 1.0f);
  }
}

void run(const char* rootPath, const char* menuPath, bool threaded) {
  auto* ui = static_cast<TrellisInstance*>(TrellisInstance::getClassMetaSafe()->createInstance(nullptr));
  if (ui == nullptr) return;
  ui->_visualSystem->_screenWidthMain = 1024.0f;
  ui->_visualSystem->_screenHeightMain = 768.0f;
  ui->initialize(rootPath);
  ui->setExpectedResolution(1024.0f, 768.0f);
  ui->_threadedRender = threaded;
  // A domain of this run whose one menu file is the input.
  auto* domain = static_cast<TrellisDomain*>(TrellisDomain::getClassMetaSafe()->createInstance(nullptr));
  Core::kwHandle name;
  if (domain != nullptr && ui->_root != nullptr) {
    domain->_menus = static_cast<Core::kwStringRefList*>(Core::kwStringRefList::getClassMetaSafe()->createInstance(nullptr));
    if (domain->_menus != nullptr) domain->_menus->append(Core::kwStringRef(menuPath));
    Core::kwObjectHandleManager::getInstance()->add(name, domain, Core::kwHandleName("fuzzrun.fuzzdomain"), false);
    ui->_root->_domainChildren->append(domain);
    ui->_root->setParentOf(domain);
  }
  // Every domain of the root opened, their menus opened.
  std::vector<std::string> domains;
  for (int i = 0; ui->_root != nullptr && i < ui->_root->_domainChildren->getCount(); ++i) {
    if (const char* text = Trellis::handleNameOf(ui->_root->_domainChildren->getAt(i))) domains.emplace_back(text);
  }
  for (const std::string& each : domains) ui->openDomain(each.c_str());
  for (int d = 0; d < ui->_openDomains->getCount(); ++d) {
    TrellisMenuList* menus = ui->_openDomains->getAt(d)->_loadedMenus;
    for (int m = 0; menus != nullptr && m < menus->getCount(); ++m) ui->openMenu(menus->getAt(m), Core::kwHandle(), nullptr);
  }
  activateScenes(ui->_rootDir, ui);
  if (TrellisLoader* loader = ui->_loader) {
    for (int i = 0; i < loader->_directories->getCount(); ++i) activateScenes(loader->_directories->getAt(i), ui);
  }
  for (gUpdate = 0; gUpdate < kUpdates; ++gUpdate) ui->update(0.1f);
  // The animations of the files, for a hundred frames.
  auto* holder = static_cast<TrellisScene*>(TrellisScene::getClassMetaSafe()->createInstance(nullptr));
  if (holder != nullptr) {
    ui->addActiveScene(holder);
    playAnimations(ui->_rootDir, holder);
    if (TrellisLoader* loader = ui->_loader) {
      for (int i = 0; i < loader->_directories->getCount(); ++i) playAnimations(loader->_directories->getAt(i), holder);
    }
    for (int i = 0; i < kAnimationUpdates; ++i) ui->update(1.0f / 30.0f);
    ui->removeActiveScene(holder);
    ui->update(0.0f);
    holder->_animList->removeAll();
    holder->_activeAnims->removeAll();
    Core::kwObjectRelease(holder);
  }
  for (const std::string& each : domains) {
    ui->closeDomainMenus(each.c_str());
    ui->update(0.0f);
    ui->closeDomain(each.c_str());
  }
  ui->closeMenuInstances();
  ui->update(0.0f);
  ui->shutdown();
  Core::kwObjectRelease(domain);
  Core::kwObjectRelease(ui);
}

}  // namespace

KW_REGISTER_CLASS(FuzzInput, KW_NO_FIELDS)

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  TrellisModule::registerClasses();
  TrellisInput::getClassMetaSafe()->setInstantiateFunction(&FuzzInput::getClassMetaSafe);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const bool text = size > 0 && data[0] == '<';
  const std::string root = text ? "ram:/ui/fuzz_root.kwx" : "ram:/ui/fuzz_root.kwz";
  const std::string menu = text ? "ram:/ui/fuzz_menu.kwx" : "ram:/ui/fuzz_menu.kwz";
  kwfuzz::MemoryFile rootFile(root.c_str(), data, size);
  kwfuzz::MemoryFile menuFile(menu.c_str(), data, size);
  // The last byte's low bit: released engine objects kept for a draw thread.
  const bool threaded = size > 0 && (data[size - 1] & 1) != 0;
  if (rootFile.ok() && menuFile.ok()) run(root.c_str(), menu.c_str(), threaded);
  return 0;
}
