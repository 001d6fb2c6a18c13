/*
 * Checks the framework's class table against a list written out by hand, first as plain data and
 * then against a running Core. The first case needs no Core: it compares count, order and spelling
 * and makes sure no name occurs twice. The second starts the Core, creates the meta objects and
 * walks the table, where one index ties together a name, a built flag and a meta object, and
 * compares each entry with what the registry holds. It then creates everything again to show that
 * the registry does not grow, and shuts the Core down.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/memory/memory_system.h"
#include "framework/registration/framework_classes.h"
#include "framework/systems/kilnworks_systems.h"
#include "game/render_layer/graphics_render_layer.h"
#include "tests/support/cases_apart.h"

// Every case of this program runs in a process of its own, also when the
// program runs whole: the cases start and stop the Core, which starts once
// per process.

namespace {

using namespace Core;

// The framework's class list as written down for the framework, in creation
// order.
const char kClassList[] =
    "VfxWindSpeedSpawnRateData VfxWindSpeedSpawnRate VfxSoundInstanceArrayMetaField "
    "VfxSoundInstanceMetaField VfxSoundInstancePool VfxSoundData VfxSound "
    "VfxCameraShakeInstanceArrayMetaField VfxCameraShakeInstanceMetaField VfxCameraShakeInstancePool "
    "VfxCameraShakeData VfxCameraShake VfxSystem VfxSpawnedEffectDotNetHandle VfxEntityBolt VfxBudget "
    "VfxAuditioner kwNodeUtilityArrayMetaField kwNodeUtilityMetaField TimerBase Timer Texture "
    "SplineArrayMetaField SplineMetaField ModelArrayMetaField ModelMetaField DateTime StringBoolHashTable "
    "AbsoluteTimer UIExampleContainer UISystem UIInput UIDomainLoader RemoteDataTestField "
    "RemoteDataTestClass GlobalDataUnitTest EntityBenchmarkUnitTest FileMemoryUsageRecord MemorySystem "
    "LiveEditStateManager InstalledExtensionAttribute FileUnloadTrackerArrayMetaField "
    "FileUnloadTrackerMetaField FileLoadTrackerArrayMetaField FileLoadTrackerMetaField "
    "FileSystemArrayMetaField FileSystemMetaField FileDependencyAttribute FileDependencyList "
    "FileDependencyObject DotNetManager PathToDotNetLibraryHashTable DeviceSystem DeviceSettings "
    "DeviceArchivesInfo DeviceArchives DebugConsole DebugConsoleOutputNodeList DebugConsoleOutputNode "
    "BuildDependencyList BuildDependencyObject BuildData ArkRegistrationArrayMetaField "
    "ArkRegistrationMetaField ArchetypeManager KilnworksSystems KilnworksDataLoader SoundSystem "
    "SoundAuditioner UnitTestSmokeTestAction UnitTest TestSubLevelsSmokeTestAction TestLevelValidator "
    "TestLevelSmokeTestAction SmokeTestWaitAction SmokeTestProfileAction SmokeTestManager SmokeTestHelper "
    "SmokeTestDotNetAction SmokeTestActionList SmokeTestAction SmokeTestList SmokeTest "
    "ResetEntitiesSmokeTestAction LoadLevelSmokeTestAction GoldenImageSmokeTestAction "
    "ChangeModeSmokeTestAction ApiSmokeTestAction ScreenshotManagerArrayMetaField "
    "ScreenshotManagerMetaField PostEffectHelpers LightMappedModelSystem LightMappedModel "
    "LightMappedFieldAttribute DebugGridArrayMetaField DebugGridMetaField "
    "kwScreenSpaceCascadeShadowRenderPass kwMaskedFullScreenRenderPass kwDeferredAmbientRenderPass "
    "kwDeferredShadingRenderPass kwDeferredLightPool kwDeferredLightList kwDeferredLight "
    "kwDeferredLightAttr AmbientOcclusionRenderPass AmbientOcclusionRenderData TextureDensityMaterial "
    "BilateralBlurMaterial AOMaterial SSAOMaterial ScreenSpaceShadowMaterial DeferredLightMaterial "
    "DeferredAmbientMaterial FXAAMaterial SystemGBufferMaterial OverdrawUnlitMaterial "
    "StandardLightmappedMaterial StandardNormalAOMaterial StandardNormalMaterial "
    "StandardFresnelSpecularNormalMaterial StandardSpecularNormalAOMaterial "
    "StandardSpecularNormalMaterial StandardSpecularMaterial StandardDiffuseMaterial "
    "StandardVertexLitMaterial StandardUnlitMaterial StandardMaterial ReflectiveSpecularMaterial "
    "ReflectiveDiffuseMaterial ReflectiveVertexLitMaterial ReflectiveUnlitMaterial ReflectiveMaterial "
    "MonochromeUnlitMaterial MaterialSlotAssignmentList MaterialSlotAssignment MaterialInfo "
    "TrellisWipeParametersAttr TrellisWipeMaterial TrellisPremultiplyAlphaMaterial TrellisMaterial "
    "EggsMaterial DiffuseMaterial PyrewellBaseMaterialList PyrewellBaseMaterial BlendSpecularMaterial "
    "BlendDiffuseMaterial BlendVertexLitMaterial BlendUnlitMaterial BlendMaterial "
    "RenderStateOverridesArrayMetaField RenderStateOverridesMetaField Renderer RemoteDataObjectAttribute "
    "RemoteDataFieldAttribute EntityVoxelItemHashTable QuerySystem QrReaderCallback QrReader "
    "SoundBankData SoundBankHandleList RendererSettings RendererSettingsFileList "
    "RendererSettingsFileObject ProjectData Project LevelCallbacks PyrewellSettings GameData "
    "EntityTagManager EntityTagList EntityTag DeviceCallbacks CameraStyleManager CallbackManager "
    "LoamfastCallbacks Statistics PlinthTagList PlinthTag PlinthController ProbeResultList ProbeResult "
    "PhysicsInteropt PointConstraint HingeConstraint Constraint SphereCollisionShape CollisionShape "
    "CapsuleCollisionShape PhysicsSystem PhysicsFilterMatrix PhysicsFilterList PhysicsFilter "
    "NotificationProcessor Message IntersectionTestsArrayMetaField IntersectionTestsMetaField "
    "LocalizedStringList LocalizedString LocalizedObjectStreamManager ObjectDirectoryBoolHashTable "
    "StringObjectDirectoryHashTable LocalizeAttribute LocalizationLanguagesArrayMetaField "
    "LocalizationLanguagesMetaField LiveUpdateManager LiveUpdateMetaFunctionProvider "
    "TouchVirtualStickMovable TouchVirtualStick TouchStickVisual TouchVirtualInputList TouchVirtualInput "
    "TouchVirtualButton TouchButtonVisual TouchStickMovableVisualDebug TouchButtonVisualDebug "
    "TouchVirtualInputResolver TouchInputResolver MouseInputResolver KeyboardInputResolver "
    "StringRefInputResolverRefHashTable InputResolverList InputResolver ControllerInputResolver "
    "InputManager StringRefIntHashTable InputLookupEntryList InputLookupEntry InputAxisListTable "
    "InputAxisList InputAxis Input NavigationMeshInfo SubLevelList SubLevel kwStringRefLevelRefHashTable "
    "LevelList Level GameSystem Game GameCenterError GameCenterCallback GameCenterAchievementList "
    "GameCenterAchievement GameCenter ExternalEntity EntityBounds EntityTagEntityListHashTable "
    "EntityHandleList NonRefCountedEntityList EntityList PendingEntityInfoList PendingEntityInfoPool "
    "PendingEntityInfo Entity TimeOfDayScriptInterfaceBindings TimeOfDayScriptInterface "
    "kwSystemTimeBindings NotificationInterfaceBindings NotificationInterface "
    "LiveEditStateManagerBindings KeyboardInterfaceBindings KeyboardInterface KeyboardTraits "
    "IosReportInterface DebugBindings DebugPerformanceBindings BrowserInterfaceBindings BrowserInterface "
    "CSoundInstanceBindings CSoundBindings DotNetUnitTest DotNetTestLevelValidator DotNetSmokeTestAction "
    "Screen kwRayBindings ProbeResultListBindings ProbeResultBindings SaveMetadataBase KeyValuePairList "
    "KeyValuePair LoamfastPlayerProfileList LoamfastPlayerProfileBase LoamfastMessageList "
    "LoamfastMessageBase LoamfastInterfaceBindings LoamfastInterface Script_lfMakeGoodRewardInfo "
    "Script_lfInventoryItemList Script_lfInventoryItem Script_lfCommerceCurrencyList "
    "Script_lfCommerceCurrency Script_lfFacebookPostParameters Script_lfFacebookActionParameters "
    "Script_lfCloudStorageFileInfo Script_lfFriendInfoList Script_lfFriendInfo Script_lfLongList "
    "Script_lfLong LoamfastCustomProfileDataList LoamfastCustomProfileDataBase LoamfastCommerceList "
    "LoamfastCommerceBase DotNetNotificationProcessor DotNetMessage TrellisScriptInterfaceBindings "
    "TrellisScriptInterface Memory InputBindings ProjectBindings UISystemBindings QuerySystemBindings "
    "PhysicsSystemBindings CameraSystemBindings GameBindings LevelBindings SubLevelBindings "
    "TrellisDomainLoaderComponentBindings ModelComponentBindings CameraComponentBindings "
    "RigidBodyComponentBindings CharacterControllerComponentBindings StaticPlaneColliderComponentBindings "
    "SphereColliderComponentBindings ModelColliderComponentBindings CylinderColliderComponentBindings "
    "ColliderComponentBindings BoxColliderComponentBindings SplineFollowComponentBindings "
    "SnapToMouseComponentBindings LookAtComponentBindings FollowComponentBindings FlyComponentBindings "
    "SunComponentBindings NamedDirectionalLightComponentBindings DirectionalLightComponentBindings "
    "SpotLightComponentBindings PointLightComponentBindings PropertiesComponentBindings "
    "TransformComponentBindings TriggerComponentBindings SpawnerComponentBindings EffectComponentBindings "
    "AttachComponentBindings AnimationComponentBindings ComponentBindings kwFilePathBindings ScriptFlow "
    "YieldObject Random ObjectHandleManager TimePool Time DurationPool Duration DotNetPools "
    "VectorOpImplArrayMetaField VectorOpImplMetaField kwMath kwAABoxBindings kwVolumeBindings "
    "Matrix44Pool Matrix44 QuaternionPool Quaternion Vector4Const Vector4ConstPool Vector4 Vector4Pool "
    "Vector3Const Vector3ConstPool Vector3 Vector3Pool Vector2Const Vector2ConstPool Vector2 Vector2Pool "
    "ColorConst ColorConstPool Color ColorPool DotNetHelper Console DotNetComponent DebugOrientationPool "
    "DebugOrientation DebugStarPool DebugStar DebugFrustumPool DebugFrustum DebugAABoxPool DebugAABox "
    "DebugCylinderPool DebugCylinder DebugTrianglePool DebugTriangle DebugSpherePool DebugSphere "
    "DebugCirclePool DebugCircle DebugLinePool DebugLine DebugGeometryParamsPool DebugGeometryParams "
    "DebugGeometryManagerBindings DebugGeometryBindings DebugGeometry DebugSettings DebugPerformance "
    "DebugGraph DebugGraphSegment DebugMenuCategoryAttribute DebugMenu DebugMemoryReport DebugLevelLoader "
    "DebugChannelHashTable TrellisDomainLoaderComponent SoundSourceComponent SoundListenerComponent "
    "SoundBankComponent SoundBankList MovieComponent MovieCompleteMessage ModelChangedMessage "
    "ModelComponent ModelComponentShaderParameterAttr MaterialNodeList EffectComponent "
    "EffectComponentItemList EffectComponentItem CameraExtentsTrackerComponent CameraComponent "
    "ConstraintComponent StaticPlaneColliderComponent SphereColliderComponent ModelColliderComponent "
    "CylinderColliderComponent ColliderComponent MessageColliderUpdated CapsuleColliderComponent "
    "BoxColliderComponent RigidBodyComponent CollisionMessage PhysicsControllerComponent "
    "CharacterControllerComponent SplineFollowComponent SplineControlPointList SplineControlPoint "
    "SnapToMouseComponent LookAtComponent FollowComponent FlyComponent SunComponent SpotLightComponent "
    "PointLightComponent NamedDirectionalLightComponent LightComponent LightAnimatorComponent "
    "FlickerLightComponent EnvironmentLightComponent DirectionalLightComponent TransformComponent "
    "MessageScaleUpdated PropertiesComponent LevelParamsComponent FileDependencyComponent "
    "BuildDependencyComponent TriggerComponent CollisionObjectList EntityExitTriggerMessage "
    "ExitTriggerMessage EntityEnterTriggerMessage EnterTriggerMessage SpawnerComponent SpawnEntityMessage "
    "AttachComponent AnimationInfoList AnimationInfo AnimationControllerList AnimationController "
    "AnimationComponent AnimationClipList AnimationClip NavigationMeshComponent "
    "ComponentUpdateBalancerDataArrayMetaField ComponentUpdateBalancerDataMetaField "
    "ComponentUpdateBalancer ComponentHashTable PendingComponentInfoList PendingComponentInfoPool "
    "PendingComponentInfo ComponentHandleList ComponentList Component ComponentCategoryAttribute "
    "RequiresComponentAttribute AllowMultipleAttribute ComponentAttribute SaffrelFieldsAttribute "
    "SaffrelCameraSettingsList SaffrelCameraSettings kwRenderCameraList CameraSystem "
    "CameraMetaFunctionProvider CameraStyleList CameraStyle CameraShakeMessage LoamfastTaskManager "
    "LoamfastTaskList LoamfastTask LoamfastSettings LoamfastManager "
    "kwCollaborativeDiffusionMapParamsArrayMetaField kwCollaborativeDiffusionMapParamsMetaField "
    "kwCollaborativeDiffusionMap AISystem EntityBenchmarkTimerHelperArrayMetaField "
    "EntityBenchmarkTimerHelperMetaField SplineSegmentArrayMetaField SplineSegmentMetaField "
    "SplineSegmentList ";

// Splits the list at white space, keeping its order. The list is many adjacent literals that the
// compiler joins without a separator, so each line has to end in a space: without it the last name
// of one line and the first of the next would fuse, as in
// VfxSoundInstanceArrayMetaFieldVfxSoundInstanceMetaField, and 519 names would come out instead of
// 520. The space after the very last name adds nothing, because extraction then fails at the end
// of the text.
std::vector<std::string> expectedNames() {
  std::istringstream in(kClassList);
  std::vector<std::string> names;
  std::string name;
  while (in >> name) names.push_back(name);
  return names;
}

// Brings the process to the state in which framework classes can be registered. The memory budgets
// and the storage services are put in place first and kwCoreInit comes last, so that both are
// there when the Core starts. The case that calls this must also shut the Core down.
void startCore() {
  MemorySystem::computeBudgetsFor(0, nullptr);
  kwInstallCoreStorageServices();
  kwCoreInit(kwCoreHeaderVersion);
}

// Works on the table alone. The names stand in creation order, so a class added to the framework
// has to be written into the list at the same position, and the number 520 has to be raised in
// each check here.
TEST(FrameworkClasses, TheListHoldsEveryNameInCreationOrder) {
  const std::vector<std::string> names = expectedNames();
  // A fatal check, because the loop below indexes the parsed names up to 519 and would read past
  // the end of a shorter list.
  ASSERT_EQ(names.size(), 520u);
  ASSERT_EQ(getFrameworkClassCount(), 520);
  // Comparing with a std::string compares characters, not addresses. The check is not fatal and
  // prints the index: one misspelt name gives one failure, two swapped neighbours give two, and a
  // name moved elsewhere shifts those between its old and new position.
  for (int i = 0; i < 520; ++i) EXPECT_EQ(getFrameworkClassName(i), names[static_cast<size_t>(i)]) << i;
  // Valid indices are 0 to 519; the first one past the end has to answer with null rather than
  // read beyond the table.
  EXPECT_EQ(getFrameworkClassName(520), nullptr);
  // A set drops repeats, so a name written twice would leave 519. Uniqueness matters because the
  // registry lookup in the next case goes by name alone and could not tell two such classes apart.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 520u);
}

// Walks the table after creation and treats the two kinds of entry differently: a built class must
// be registered exactly once under its table name, an unbuilt one must be absent. The order of the
// opening steps matters, since the render layer and the memory system's meta object have to be
// there before createFrameworkMetaObjects runs.
TEST(FrameworkClasses, EveryBuiltClassRegistersOnceUnderItsNameAndASecondCallRegistersNothing) {
  startCore();
  // The framework renderer's class comes with the program's render layer.
  installGraphicsRenderLayer();
  // A singleton that start-up made before keeps its meta object.
  kwMetaObject* memoryMeta = MemorySystem::getClassMetaSafe();
  kwMetaRegistry* registry = kwMetaRegistry::get();
  createFrameworkMetaObjects();
  // The total also covers whatever was registered before the framework's classes, so it is kept
  // for comparison with the second run and not checked against 520.
  const int afterFirst = registry->getMetaObjectCount();
  int built = 0;
  for (int i = 0; i < getFrameworkClassCount(); ++i) {
    const char* name = getFrameworkClassName(i);
    SCOPED_TRACE(name);
    // An entry can be listed without its class being built into this program. Its name must then
    // lead to nothing in the registry, and the checks on a meta object are skipped.
    if (!isFrameworkClassBuilt(i)) {
      EXPECT_EQ(kwFindMetaObject(name), nullptr);
      continue;
    }
    ++built;
    kwMetaObject* meta = getFrameworkClassMeta(i);
    ASSERT_NE(meta, nullptr);
    // The lookup by name and the lookup by table index must meet at the same object, which ties
    // the registered name to its position.
    EXPECT_EQ(kwFindMetaObject(name), meta);
    int entries = 0;
    // The whole registry is scanned for the pointer, as a lookup by name yields one object and
    // would hide a second entry. Each comparison adds 0 or 1, so 1 means registered once, 0 means
    // created but not entered, and 2 means entered twice.
    for (int k = 0; k < registry->getMetaObjectCount(); ++k) entries += registry->getMetaObject(k) == meta;
    EXPECT_EQ(entries, 1);
  }
  // Keeps the loop from passing with nothing checked: were all entries reported as unbuilt, the
  // expectations on meta objects would not run. It is a lower bound, so building more classes
  // needs no change here.
  EXPECT_GE(built, 4);
  // Must be the same object as before creation; a replacement would leave earlier holders of the
  // pointer with a meta object the class no longer uses.
  EXPECT_EQ(MemorySystem::getClassMetaBase(), memoryMeta);
  EXPECT_EQ(kwFindMetaObject("KilnworksSystems"), KilnworksSystems::getClassMetaBase());

  createFrameworkMetaObjects();
  // The total must not move by even one, which covers entries outside the framework's table too,
  // unlike the count per class above.
  EXPECT_EQ(registry->getMetaObjectCount(), afterFirst);
  // Comes last because the registry and the meta objects are used up to here; their pointers must
  // not be touched after it.
  kwCoreShutdown();
}

}  // namespace
