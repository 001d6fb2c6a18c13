#include "framework/registration/framework_classes.h"

#include "audio/sound/sound_system.h"
#include "components/component/transform_component.h"
#include "components/input/input_services.h"
#include "core/object/meta/meta_object.h"
#include "devtools/debug/debug_tools.h"
#include "effects/vfx/vfx_auditioner.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/app/late_services.h"
#include "framework/app/project.h"
#include "framework/entity/entity.h"
#include "framework/entity/external_entity.h"
#include "framework/entity/tags/entity_tag.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "framework/systems_level/level_systems.h"
#include "framework/memory/memory_script.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/kilnworks_systems.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "render/context/render_context.h"
#include "scripting/component/dotnet_component.h"
#include "scripting/manager/script_services.h"

namespace {

// The framework's classes in creation order. B(name, type) is a class built
// in the tree, registered through type::getClassMetaSafe; L(name) a class
// whose owner has not declared it yet, skipped until then. Switching an
// entry on is changing its L(name) into B(name, type) (and including the
// class's header above).
#define KW_FRAMEWORK_CLASSES(B, L) \
  L(VfxWindSpeedSpawnRateData) \
  L(VfxWindSpeedSpawnRate) \
  L(VfxSoundInstanceArrayMetaField) \
  L(VfxSoundInstanceMetaField) \
  L(VfxSoundInstancePool) \
  L(VfxSoundData) \
  L(VfxSound) \
  L(VfxCameraShakeInstanceArrayMetaField) \
  L(VfxCameraShakeInstanceMetaField) \
  L(VfxCameraShakeInstancePool) \
  L(VfxCameraShakeData) \
  L(VfxCameraShake) \
  B(VfxSystem, VfxSystem) \
  L(VfxSpawnedEffectDotNetHandle) \
  L(VfxEntityBolt) \
  L(VfxBudget) \
  B(VfxAuditioner, VfxAuditioner) \
  L(kwNodeUtilityArrayMetaField) \
  L(kwNodeUtilityMetaField) \
  L(TimerBase) \
  L(Timer) \
  L(Texture) \
  L(SplineArrayMetaField) \
  L(SplineMetaField) \
  L(ModelArrayMetaField) \
  L(ModelMetaField) \
  L(DateTime) \
  L(StringBoolHashTable) \
  L(AbsoluteTimer) \
  L(UIExampleContainer) \
  B(UISystem, UISystem) \
  L(UIInput) \
  L(UIDomainLoader) \
  L(RemoteDataTestField) \
  L(RemoteDataTestClass) \
  L(GlobalDataUnitTest) \
  L(EntityBenchmarkUnitTest) \
  B(FileMemoryUsageRecord, FileMemoryUsageRecord) \
  B(MemorySystem, MemorySystem) \
  L(LiveEditStateManager) \
  L(InstalledExtensionAttribute) \
  L(FileUnloadTrackerArrayMetaField) \
  L(FileUnloadTrackerMetaField) \
  L(FileLoadTrackerArrayMetaField) \
  L(FileLoadTrackerMetaField) \
  L(FileSystemArrayMetaField) \
  L(FileSystemMetaField) \
  L(FileDependencyAttribute) \
  L(FileDependencyList) \
  L(FileDependencyObject) \
  B(DotNetManager, DotNetManager) \
  L(PathToDotNetLibraryHashTable) \
  B(DeviceSystem, DeviceSystem) \
  L(DeviceSettings) \
  L(DeviceArchivesInfo) \
  L(DeviceArchives) \
  L(DebugConsole) \
  L(DebugConsoleOutputNodeList) \
  L(DebugConsoleOutputNode) \
  L(BuildDependencyList) \
  L(BuildDependencyObject) \
  B(BuildData, BuildData) \
  L(ArkRegistrationArrayMetaField) \
  L(ArkRegistrationMetaField) \
  B(ArchetypeManager, ArchetypeManager) \
  B(KilnworksSystems, KilnworksSystems) \
  B(KilnworksDataLoader, KilnworksDataLoader) \
  B(SoundSystem, SoundSystem) \
  L(SoundAuditioner) \
  L(UnitTestSmokeTestAction) \
  L(UnitTest) \
  L(TestSubLevelsSmokeTestAction) \
  L(TestLevelValidator) \
  L(TestLevelSmokeTestAction) \
  L(SmokeTestWaitAction) \
  L(SmokeTestProfileAction) \
  L(SmokeTestManager) \
  L(SmokeTestHelper) \
  L(SmokeTestDotNetAction) \
  L(SmokeTestActionList) \
  L(SmokeTestAction) \
  L(SmokeTestList) \
  L(SmokeTest) \
  L(ResetEntitiesSmokeTestAction) \
  L(LoadLevelSmokeTestAction) \
  L(GoldenImageSmokeTestAction) \
  L(ChangeModeSmokeTestAction) \
  L(ApiSmokeTestAction) \
  L(ScreenshotManagerArrayMetaField) \
  L(ScreenshotManagerMetaField) \
  L(PostEffectHelpers) \
  B(LightMappedModelSystem, LightMappedModelSystem) \
  L(LightMappedModel) \
  L(LightMappedFieldAttribute) \
  L(DebugGridArrayMetaField) \
  L(DebugGridMetaField) \
  L(kwScreenSpaceCascadeShadowRenderPass) \
  L(kwMaskedFullScreenRenderPass) \
  L(kwDeferredAmbientRenderPass) \
  L(kwDeferredShadingRenderPass) \
  L(kwDeferredLightPool) \
  L(kwDeferredLightList) \
  L(kwDeferredLight) \
  L(kwDeferredLightAttr) \
  L(AmbientOcclusionRenderPass) \
  L(AmbientOcclusionRenderData) \
  L(TextureDensityMaterial) \
  L(BilateralBlurMaterial) \
  L(AOMaterial) \
  L(SSAOMaterial) \
  L(ScreenSpaceShadowMaterial) \
  L(DeferredLightMaterial) \
  L(DeferredAmbientMaterial) \
  L(FXAAMaterial) \
  L(SystemGBufferMaterial) \
  L(OverdrawUnlitMaterial) \
  L(StandardLightmappedMaterial) \
  L(StandardNormalAOMaterial) \
  L(StandardNormalMaterial) \
  L(StandardFresnelSpecularNormalMaterial) \
  L(StandardSpecularNormalAOMaterial) \
  L(StandardSpecularNormalMaterial) \
  L(StandardSpecularMaterial) \
  L(StandardDiffuseMaterial) \
  L(StandardVertexLitMaterial) \
  L(StandardUnlitMaterial) \
  L(StandardMaterial) \
  L(ReflectiveSpecularMaterial) \
  L(ReflectiveDiffuseMaterial) \
  L(ReflectiveVertexLitMaterial) \
  L(ReflectiveUnlitMaterial) \
  L(ReflectiveMaterial) \
  L(MonochromeUnlitMaterial) \
  L(MaterialSlotAssignmentList) \
  L(MaterialSlotAssignment) \
  L(MaterialInfo) \
  L(TrellisWipeParametersAttr) \
  L(TrellisWipeMaterial) \
  L(TrellisPremultiplyAlphaMaterial) \
  L(TrellisMaterial) \
  L(EggsMaterial) \
  L(DiffuseMaterial) \
  L(PyrewellBaseMaterialList) \
  L(PyrewellBaseMaterial) \
  L(BlendSpecularMaterial) \
  L(BlendDiffuseMaterial) \
  L(BlendVertexLitMaterial) \
  L(BlendUnlitMaterial) \
  L(BlendMaterial) \
  L(RenderStateOverridesArrayMetaField) \
  L(RenderStateOverridesMetaField) \
  B(Renderer, Renderer) \
  L(RemoteDataObjectAttribute) \
  L(RemoteDataFieldAttribute) \
  L(EntityVoxelItemHashTable) \
  B(QuerySystem, QuerySystem) \
  L(QrReaderCallback) \
  L(QrReader) \
  L(SoundBankData) \
  L(SoundBankHandleList) \
  L(RendererSettings) \
  L(RendererSettingsFileList) \
  L(RendererSettingsFileObject) \
  B(ProjectData, ProjectData) \
  B(Project, Project) \
  L(LevelCallbacks) \
  B(PyrewellSettings, PyrewellSettings) \
  L(GameData) \
  B(EntityTagManager, EntityTagManager) \
  B(EntityTagList, EntityTagList) \
  B(EntityTag, EntityTag) \
  B(DeviceCallbacks, DeviceCallbacks) \
  L(CameraStyleManager) \
  B(CallbackManager, CallbackManager) \
  L(LoamfastCallbacks) \
  B(Statistics, Statistics) \
  L(PlinthTagList) \
  L(PlinthTag) \
  L(PlinthController) \
  L(ProbeResultList) \
  L(ProbeResult) \
  L(PhysicsInteropt) \
  L(PointConstraint) \
  L(HingeConstraint) \
  L(Constraint) \
  L(SphereCollisionShape) \
  L(CollisionShape) \
  L(CapsuleCollisionShape) \
  B(PhysicsSystem, PhysicsSystem) \
  L(PhysicsFilterMatrix) \
  L(PhysicsFilterList) \
  L(PhysicsFilter) \
  L(NotificationProcessor) \
  L(Message) \
  L(IntersectionTestsArrayMetaField) \
  L(IntersectionTestsMetaField) \
  L(LocalizedStringList) \
  L(LocalizedString) \
  B(LocalizedObjectStreamManager, LocalizedObjectStreamManager) \
  L(ObjectDirectoryBoolHashTable) \
  L(StringObjectDirectoryHashTable) \
  L(LocalizeAttribute) \
  L(LocalizationLanguagesArrayMetaField) \
  L(LocalizationLanguagesMetaField) \
  L(LiveUpdateManager) \
  L(LiveUpdateMetaFunctionProvider) \
  L(TouchVirtualStickMovable) \
  L(TouchVirtualStick) \
  L(TouchStickVisual) \
  L(TouchVirtualInputList) \
  L(TouchVirtualInput) \
  L(TouchVirtualButton) \
  L(TouchButtonVisual) \
  L(TouchStickMovableVisualDebug) \
  L(TouchButtonVisualDebug) \
  L(TouchVirtualInputResolver) \
  L(TouchInputResolver) \
  L(MouseInputResolver) \
  L(KeyboardInputResolver) \
  L(StringRefInputResolverRefHashTable) \
  L(InputResolverList) \
  L(InputResolver) \
  L(ControllerInputResolver) \
  B(InputManager, InputManager) \
  L(StringRefIntHashTable) \
  L(InputLookupEntryList) \
  L(InputLookupEntry) \
  L(InputAxisListTable) \
  L(InputAxisList) \
  L(InputAxis) \
  L(Input) \
  L(NavigationMeshInfo) \
  B(SubLevelList, SubLevelList) \
  B(SubLevel, SubLevel) \
  L(kwStringRefLevelRefHashTable) \
  B(LevelList, LevelList) \
  B(Level, Level) \
  B(GameSystem, GameSystem) \
  B(Game, Game) \
  L(GameCenterError) \
  L(GameCenterCallback) \
  L(GameCenterAchievementList) \
  L(GameCenterAchievement) \
  L(GameCenter) \
  B(ExternalEntity, ExternalEntity) \
  B(EntityBounds, EntityBounds) \
  L(EntityTagEntityListHashTable) \
  B(EntityHandleList, EntityHandleList) \
  B(NonRefCountedEntityList, NonRefCountedEntityList) \
  B(EntityList, EntityList) \
  B(PendingEntityInfoList, PendingEntityInfoList) \
  B(PendingEntityInfoPool, PendingEntityInfoPool) \
  B(PendingEntityInfo, PendingEntityInfo) \
  B(Entity, Entity) \
  L(TimeOfDayScriptInterfaceBindings) \
  L(TimeOfDayScriptInterface) \
  L(kwSystemTimeBindings) \
  L(NotificationInterfaceBindings) \
  L(NotificationInterface) \
  L(LiveEditStateManagerBindings) \
  L(KeyboardInterfaceBindings) \
  L(KeyboardInterface) \
  L(KeyboardTraits) \
  L(IosReportInterface) \
  L(DebugBindings) \
  L(DebugPerformanceBindings) \
  L(BrowserInterfaceBindings) \
  L(BrowserInterface) \
  L(CSoundInstanceBindings) \
  L(CSoundBindings) \
  L(DotNetUnitTest) \
  L(DotNetTestLevelValidator) \
  L(DotNetSmokeTestAction) \
  L(Screen) \
  L(kwRayBindings) \
  L(ProbeResultListBindings) \
  L(ProbeResultBindings) \
  L(SaveMetadataBase) \
  B(KeyValuePairList, KeyValuePairList) \
  B(KeyValuePair, KeyValuePair) \
  L(LoamfastPlayerProfileList) \
  L(LoamfastPlayerProfileBase) \
  L(LoamfastMessageList) \
  L(LoamfastMessageBase) \
  L(LoamfastInterfaceBindings) \
  L(LoamfastInterface) \
  L(Script_lfMakeGoodRewardInfo) \
  L(Script_lfInventoryItemList) \
  L(Script_lfInventoryItem) \
  L(Script_lfCommerceCurrencyList) \
  L(Script_lfCommerceCurrency) \
  L(Script_lfFacebookPostParameters) \
  L(Script_lfFacebookActionParameters) \
  L(Script_lfCloudStorageFileInfo) \
  L(Script_lfFriendInfoList) \
  L(Script_lfFriendInfo) \
  L(Script_lfLongList) \
  L(Script_lfLong) \
  L(LoamfastCustomProfileDataList) \
  L(LoamfastCustomProfileDataBase) \
  L(LoamfastCommerceList) \
  L(LoamfastCommerceBase) \
  L(DotNetNotificationProcessor) \
  L(DotNetMessage) \
  L(TrellisScriptInterfaceBindings) \
  L(TrellisScriptInterface) \
  B(Memory, Memory) \
  L(InputBindings) \
  L(ProjectBindings) \
  L(UISystemBindings) \
  L(QuerySystemBindings) \
  L(PhysicsSystemBindings) \
  L(CameraSystemBindings) \
  L(GameBindings) \
  L(LevelBindings) \
  L(SubLevelBindings) \
  L(TrellisDomainLoaderComponentBindings) \
  L(ModelComponentBindings) \
  L(CameraComponentBindings) \
  L(RigidBodyComponentBindings) \
  L(CharacterControllerComponentBindings) \
  L(StaticPlaneColliderComponentBindings) \
  L(SphereColliderComponentBindings) \
  L(ModelColliderComponentBindings) \
  L(CylinderColliderComponentBindings) \
  L(ColliderComponentBindings) \
  L(BoxColliderComponentBindings) \
  L(SplineFollowComponentBindings) \
  L(SnapToMouseComponentBindings) \
  L(LookAtComponentBindings) \
  L(FollowComponentBindings) \
  L(FlyComponentBindings) \
  L(SunComponentBindings) \
  L(NamedDirectionalLightComponentBindings) \
  L(DirectionalLightComponentBindings) \
  L(SpotLightComponentBindings) \
  L(PointLightComponentBindings) \
  L(PropertiesComponentBindings) \
  L(TransformComponentBindings) \
  L(TriggerComponentBindings) \
  L(SpawnerComponentBindings) \
  L(EffectComponentBindings) \
  L(AttachComponentBindings) \
  L(AnimationComponentBindings) \
  L(ComponentBindings) \
  L(kwFilePathBindings) \
  L(ScriptFlow) \
  L(YieldObject) \
  L(Random) \
  L(ObjectHandleManager) \
  L(TimePool) \
  L(Time) \
  L(DurationPool) \
  L(Duration) \
  L(DotNetPools) \
  L(VectorOpImplArrayMetaField) \
  L(VectorOpImplMetaField) \
  L(kwMath) \
  L(kwAABoxBindings) \
  L(kwVolumeBindings) \
  L(Matrix44Pool) \
  L(Matrix44) \
  L(QuaternionPool) \
  L(Quaternion) \
  L(Vector4Const) \
  L(Vector4ConstPool) \
  L(Vector4) \
  L(Vector4Pool) \
  L(Vector3Const) \
  L(Vector3ConstPool) \
  L(Vector3) \
  L(Vector3Pool) \
  L(Vector2Const) \
  L(Vector2ConstPool) \
  L(Vector2) \
  L(Vector2Pool) \
  L(ColorConst) \
  L(ColorConstPool) \
  L(Color) \
  L(ColorPool) \
  L(DotNetHelper) \
  L(Console) \
  B(DotNetComponent, DotNetComponent) \
  L(DebugOrientationPool) \
  L(DebugOrientation) \
  L(DebugStarPool) \
  L(DebugStar) \
  L(DebugFrustumPool) \
  L(DebugFrustum) \
  L(DebugAABoxPool) \
  L(DebugAABox) \
  L(DebugCylinderPool) \
  L(DebugCylinder) \
  L(DebugTrianglePool) \
  L(DebugTriangle) \
  L(DebugSpherePool) \
  L(DebugSphere) \
  L(DebugCirclePool) \
  L(DebugCircle) \
  L(DebugLinePool) \
  L(DebugLine) \
  L(DebugGeometryParamsPool) \
  L(DebugGeometryParams) \
  L(DebugGeometryManagerBindings) \
  L(DebugGeometryBindings) \
  L(DebugGeometry) \
  L(DebugSettings) \
  L(DebugPerformance) \
  L(DebugGraph) \
  L(DebugGraphSegment) \
  L(DebugMenuCategoryAttribute) \
  B(DebugMenu, DebugMenu) \
  B(DebugMemoryReport, DebugMemoryReport) \
  L(DebugLevelLoader) \
  L(DebugChannelHashTable) \
  L(TrellisDomainLoaderComponent) \
  L(SoundSourceComponent) \
  L(SoundListenerComponent) \
  L(SoundBankComponent) \
  L(SoundBankList) \
  L(MovieComponent) \
  L(MovieCompleteMessage) \
  L(ModelChangedMessage) \
  L(ModelComponent) \
  L(ModelComponentShaderParameterAttr) \
  L(MaterialNodeList) \
  L(EffectComponent) \
  L(EffectComponentItemList) \
  L(EffectComponentItem) \
  L(CameraExtentsTrackerComponent) \
  L(CameraComponent) \
  L(ConstraintComponent) \
  L(StaticPlaneColliderComponent) \
  L(SphereColliderComponent) \
  L(ModelColliderComponent) \
  L(CylinderColliderComponent) \
  L(ColliderComponent) \
  L(MessageColliderUpdated) \
  L(CapsuleColliderComponent) \
  L(BoxColliderComponent) \
  L(RigidBodyComponent) \
  L(CollisionMessage) \
  L(PhysicsControllerComponent) \
  L(CharacterControllerComponent) \
  L(SplineFollowComponent) \
  L(SplineControlPointList) \
  L(SplineControlPoint) \
  L(SnapToMouseComponent) \
  L(LookAtComponent) \
  L(FollowComponent) \
  L(FlyComponent) \
  L(SunComponent) \
  L(SpotLightComponent) \
  L(PointLightComponent) \
  L(NamedDirectionalLightComponent) \
  L(LightComponent) \
  L(LightAnimatorComponent) \
  L(FlickerLightComponent) \
  L(EnvironmentLightComponent) \
  L(DirectionalLightComponent) \
  B(TransformComponent, TransformComponent) \
  L(MessageScaleUpdated) \
  B(PropertiesComponent, PropertiesComponent) \
  B(LevelParamsComponent, LevelParamsComponent) \
  L(FileDependencyComponent) \
  L(BuildDependencyComponent) \
  L(TriggerComponent) \
  L(CollisionObjectList) \
  L(EntityExitTriggerMessage) \
  L(ExitTriggerMessage) \
  L(EntityEnterTriggerMessage) \
  L(EnterTriggerMessage) \
  L(SpawnerComponent) \
  L(SpawnEntityMessage) \
  L(AttachComponent) \
  L(AnimationInfoList) \
  L(AnimationInfo) \
  L(AnimationControllerList) \
  L(AnimationController) \
  L(AnimationComponent) \
  L(AnimationClipList) \
  L(AnimationClip) \
  L(NavigationMeshComponent) \
  L(ComponentUpdateBalancerDataArrayMetaField) \
  B(ComponentUpdateBalancerDataMetaField, ComponentUpdateBalancerDataMetaField) \
  B(ComponentUpdateBalancer, ComponentUpdateBalancer) \
  B(ComponentHashTable, ComponentHashTable) \
  B(PendingComponentInfoList, PendingComponentInfoList) \
  L(PendingComponentInfoPool) \
  B(PendingComponentInfo, PendingComponentInfo) \
  L(ComponentHandleList) \
  B(ComponentList, ComponentList) \
  B(Component, Component) \
  L(ComponentCategoryAttribute) \
  L(RequiresComponentAttribute) \
  L(AllowMultipleAttribute) \
  L(ComponentAttribute) \
  L(SaffrelFieldsAttribute) \
  L(SaffrelCameraSettingsList) \
  L(SaffrelCameraSettings) \
  L(kwRenderCameraList) \
  B(CameraSystem, CameraSystem) \
  B(CameraMetaFunctionProvider, CameraMetaFunctionProvider) \
  L(CameraStyleList) \
  L(CameraStyle) \
  L(CameraShakeMessage) \
  L(LoamfastTaskManager) \
  L(LoamfastTaskList) \
  L(LoamfastTask) \
  B(LoamfastSettings, LoamfastSettings) \
  B(LoamfastManager, LoamfastManager) \
  L(kwCollaborativeDiffusionMapParamsArrayMetaField) \
  L(kwCollaborativeDiffusionMapParamsMetaField) \
  L(kwCollaborativeDiffusionMap) \
  B(AISystem, AISystem) \
  L(EntityBenchmarkTimerHelperArrayMetaField) \
  L(EntityBenchmarkTimerHelperMetaField) \
  L(SplineSegmentArrayMetaField) \
  L(SplineSegmentMetaField) \
  L(SplineSegmentList)

struct FrameworkClass {
  const char* name;                       // the registered name
  Core::kwMetaGetFunction getClassMetaSafe;  // null: not built yet
};

#define KW_BUILT_CLASS(name, type) {#name, &type::getClassMetaSafe},
#define KW_LATER_CLASS(name) {#name, nullptr},
const FrameworkClass kClasses[] = {KW_FRAMEWORK_CLASSES(KW_BUILT_CLASS, KW_LATER_CLASS)};
constexpr int kClassCount = static_cast<int>(sizeof(kClasses) / sizeof(kClasses[0]));
static_assert(kClassCount == 520);

}  // namespace

Core::kwMetaObject* createFrameworkMetaObjects() {
  Core::kwMetaObject* last = nullptr;
  for (const FrameworkClass& entry : kClasses) {
    last = entry.getClassMetaSafe != nullptr ? entry.getClassMetaSafe() : nullptr;
  }
  return last;
}

int getFrameworkClassCount() { return kClassCount; }

const char* getFrameworkClassName(int index) {
  return index >= 0 && index < kClassCount ? kClasses[index].name : nullptr;
}

bool isFrameworkClassBuilt(int index) {
  return index >= 0 && index < kClassCount && kClasses[index].getClassMetaSafe != nullptr;
}

Core::kwMetaObject* getFrameworkClassMeta(int index) {
  return isFrameworkClassBuilt(index) ? kClasses[index].getClassMetaSafe() : nullptr;
}
