/*
 * Creates the meta objects of the framework's classes at start-up, in one fixed order, and answers
 * questions about them by index. A single macro list is expanded into the table kClasses, whose
 * rows hold a name and the function that yields the class. The program first fills in the rows of
 * classes from libraries that are not linked here, through installFrameworkClass, and then calls
 * createFrameworkMetaObjects, which walks the table from top to bottom. The remaining functions
 * read the same table, so they see each installation at once.
 */
#include "framework/registration/framework_classes.h"

#include <cstring>

#include "audio/framework/sound_system.h"
#include "components/component/dependency_components.h"
#include "components/component/transform_component.h"
#include "components/component/transform_messages.h"
#include "components/input/input_services.h"
#include "components/input/touch_resolvers.h"
#include "components/camera/camera_component.h"
#include "components/camera/camera_component_bindings.h"
#include "components/navigation/navigation_mesh_component.h"
#include "components/navigation/navigation_mesh_info.h"
#include "components/physics/physics_filters.h"
#include "core/object/meta/meta_object.h"
#include "devtools/debug/debug_tools.h"
#include "devtools/geometry/debug_geometry_values.h"
#include "devtools/geometry/draw/debug_geometry.h"
#include "effects/framework/vfx_auditioner.h"
#include "effects/framework/vfx_bindings.h"
#include "effects/framework/vfx_camera_shake.h"
#include "effects/framework/vfx_entity_bolt.h"
#include "effects/framework/vfx_sound.h"
#include "effects/framework/vfx_system.h"
#include "effects/framework/vfx_wind_speed_spawn_rate.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/app/late_services.h"
#include "framework/app/project.h"
#include "framework/bindings/component_bindings.h"
#include "framework/bindings/console_bindings.h"
#include "framework/bindings/game_bindings.h"
#include "framework/bindings/input_bindings.h"
#include "framework/bindings/system_bindings.h"
#include "framework/entity/entity.h"
#include "framework/entity/external_entity.h"
#include "framework/entity/tags/entity_tag.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/game.h"
#include "framework/game_center/game_center.h"
#include "framework/keyboard/keyboard_interface.h"
#include "framework/localization/localization.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"
#include "framework/systems_level/level_systems.h"
#include "framework/memory/memory_script.h"
#include "framework/memory/memory_system.h"
#include "framework/meta_fields/framework_meta_fields.h"
#include "framework/platform_scripts/platform_scripts.h"
#include "scripting/handles/script_handles.h"
#include "framework/qr/qr_reader.h"
#include "framework/report/debug_console.h"
#include "framework/report/report_handlers.h"
#include "framework/systems/kilnworks_systems.h"
#include "framework/systems/render_layer.h"
#include "framework/texture_refs/framework_utilities.h"
#include "ui/framework/ui_script_interface.h"
#include "framework/timers/script_timers.h"
#include "devtools/smoke/smoke_tests.h"
#include "devtools/tests/script_test_classes.h"
#include "framework/game/game_data.h"
#include "online/services/loamfast/loamfast_interface.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "render/framework/renderer_settings.h"
#include "scripting/component/dotnet_component.h"
#include "scripting/component/script_flow.h"
#include "framework/callbacks/script_messages.h"
#include "framework/materials/framework_materials.h"
#include "online/services/loamfast/loamfast_callbacks.h"
#include "scripting/manager/script_services.h"
#include "script/values/file_path_bindings.h"
#include "script/values/kw_math.h"
#include "script/values/script_values.h"
#include "script/values/volume_bindings.h"
#include "ui/framework/ui_input.h"

namespace {

// The framework renderer's class comes with the render layer (null without
// one).
struct LayerRenderer {
  // Asks the render layer on each call and keeps nothing, so the answer follows the layer in place
  // at that moment. The struct exists only to offer a getClassMetaSafe with the shape the B
  // entries need, since the renderer's real type is not named here. The row itself still counts as
  // built when the layer has no renderer class; only the meta object is then null.
  static Core::kwMetaObject* getClassMetaSafe() { return getRenderLayer().getRendererClassMeta(); }
};

// The framework's classes in creation order. B(name, type) is a class built
// in the tree, registered through type::getClassMetaSafe; P(name) a class
// built in a library the framework does not link (the sound and movie
// components), whose registration the program installs before start-up
// (installFrameworkClass); L(name) a class whose owner has not declared it
// yet, skipped until then. Switching an entry on is changing its L(name)
// into B(name, type) (and including the class's header above).
#define KW_FRAMEWORK_CLASS_LIST(B, P, L) \
  B(VfxWindSpeedSpawnRateData, VfxWindSpeedSpawnRateData) \
  B(VfxWindSpeedSpawnRate, VfxWindSpeedSpawnRate) \
  B(VfxSoundInstanceArrayMetaField, VfxSoundInstanceArrayMetaField) \
  B(VfxSoundInstanceMetaField, VfxSoundInstanceMetaField) \
  B(VfxSoundInstancePool, VfxSoundInstancePool) \
  B(VfxSoundData, VfxSoundData) \
  B(VfxSound, VfxSound) \
  B(VfxCameraShakeInstanceArrayMetaField, VfxCameraShakeInstanceArrayMetaField) \
  B(VfxCameraShakeInstanceMetaField, VfxCameraShakeInstanceMetaField) \
  B(VfxCameraShakeInstancePool, VfxCameraShakeInstancePool) \
  B(VfxCameraShakeData, VfxCameraShakeData) \
  B(VfxCameraShake, VfxCameraShake) \
  B(VfxSystem, VfxSystem) \
  B(VfxSpawnedEffectDotNetHandle, VfxSpawnedEffectDotNetHandle) \
  B(VfxEntityBolt, VfxEntityBolt) \
  B(VfxBudget, VfxBudget) \
  B(VfxAuditioner, VfxAuditioner) \
  B(kwNodeUtilityArrayMetaField, kwNodeUtilityArrayMetaField) \
  B(kwNodeUtilityMetaField, kwNodeUtilityMetaField) \
  B(TimerBase, TimerBase) \
  B(Timer, Timer) \
  B(Texture, Texture) \
  B(SplineArrayMetaField, SplineArrayMetaField) \
  B(SplineMetaField, SplineMetaField) \
  B(ModelArrayMetaField, ModelArrayMetaField) \
  B(ModelMetaField, ModelMetaField) \
  B(DateTime, DateTime) \
  B(StringBoolHashTable, StringBoolHashTable) \
  B(AbsoluteTimer, AbsoluteTimer) \
  B(UIExampleContainer, UIExampleContainer) \
  B(UISystem, UISystem) \
  B(UIInput, UIInput) \
  B(UIDomainLoader, UIDomainLoader) \
  B(RemoteDataTestField, RemoteDataTestField) \
  B(RemoteDataTestClass, RemoteDataTestClass) \
  B(GlobalDataUnitTest, GlobalDataUnitTest) \
  B(EntityBenchmarkUnitTest, EntityBenchmarkUnitTest) \
  B(FileMemoryUsageRecord, FileMemoryUsageRecord) \
  B(MemorySystem, MemorySystem) \
  B(LiveEditStateManager, LiveEditStateManager) \
  B(InstalledExtensionAttribute, InstalledExtensionAttribute) \
  B(FileUnloadTrackerArrayMetaField, FileUnloadTrackerArrayMetaField) \
  B(FileUnloadTrackerMetaField, FileUnloadTrackerMetaField) \
  B(FileLoadTrackerArrayMetaField, FileLoadTrackerArrayMetaField) \
  B(FileLoadTrackerMetaField, FileLoadTrackerMetaField) \
  B(FileSystemArrayMetaField, FileSystemArrayMetaField) \
  B(FileSystemMetaField, FileSystemMetaField) \
  B(FileDependencyAttribute, FileDependencyAttribute) \
  B(FileDependencyList, FileDependencyList) \
  B(FileDependencyObject, FileDependencyObject) \
  B(DotNetManager, DotNetManager) \
  B(PathToDotNetLibraryHashTable, PathToDotNetLibraryHashTable) \
  B(DeviceSystem, DeviceSystem) \
  B(DeviceSettings, DeviceSettings) \
  B(DeviceArchivesInfo, DeviceArchivesInfo) \
  B(DeviceArchives, DeviceArchives) \
  B(DebugConsole, DebugConsole) \
  B(DebugConsoleOutputNodeList, DebugConsoleOutputNodeList) \
  B(DebugConsoleOutputNode, DebugConsoleOutputNode) \
  B(BuildDependencyList, BuildDependencyList) \
  B(BuildDependencyObject, BuildDependencyObject) \
  B(BuildData, BuildData) \
  B(ArkRegistrationArrayMetaField, ArkRegistrationArrayMetaField) \
  B(ArkRegistrationMetaField, ArkRegistrationMetaField) \
  B(ArchetypeManager, ArchetypeManager) \
  B(KilnworksSystems, KilnworksSystems) \
  B(KilnworksDataLoader, KilnworksDataLoader) \
  B(SoundSystem, SoundSystem) \
  B(SoundAuditioner, SoundAuditioner) \
  B(UnitTestSmokeTestAction, UnitTestSmokeTestAction) \
  B(UnitTest, UnitTest) \
  B(TestSubLevelsSmokeTestAction, TestSubLevelsSmokeTestAction) \
  B(TestLevelValidator, TestLevelValidator) \
  B(TestLevelSmokeTestAction, TestLevelSmokeTestAction) \
  B(SmokeTestWaitAction, SmokeTestWaitAction) \
  B(SmokeTestProfileAction, SmokeTestProfileAction) \
  B(SmokeTestManager, SmokeTestManager) \
  B(SmokeTestHelper, SmokeTestHelper) \
  B(SmokeTestDotNetAction, SmokeTestDotNetAction) \
  B(SmokeTestActionList, SmokeTestActionList) \
  B(SmokeTestAction, SmokeTestAction) \
  B(SmokeTestList, SmokeTestList) \
  B(SmokeTest, SmokeTest) \
  B(ResetEntitiesSmokeTestAction, ResetEntitiesSmokeTestAction) \
  B(LoadLevelSmokeTestAction, LoadLevelSmokeTestAction) \
  B(GoldenImageSmokeTestAction, GoldenImageSmokeTestAction) \
  B(ChangeModeSmokeTestAction, ChangeModeSmokeTestAction) \
  B(ApiSmokeTestAction, ApiSmokeTestAction) \
  B(ScreenshotManagerArrayMetaField, ScreenshotManagerArrayMetaField) \
  B(ScreenshotManagerMetaField, ScreenshotManagerMetaField) \
  P(PostEffectHelpers) \
  B(LightMappedModelSystem, LightMappedModelSystem) \
  B(LightMappedModel, LightMappedModel) \
  B(LightMappedFieldAttribute, LightMappedFieldAttribute) \
  B(DebugGridArrayMetaField, DebugGridArrayMetaField) \
  B(DebugGridMetaField, DebugGridMetaField) \
  P(kwScreenSpaceCascadeShadowRenderPass) \
  P(kwMaskedFullScreenRenderPass) \
  P(kwDeferredAmbientRenderPass) \
  P(kwDeferredShadingRenderPass) \
  P(kwDeferredLightPool) \
  P(kwDeferredLightList) \
  P(kwDeferredLight) \
  P(kwDeferredLightAttr) \
  P(AmbientOcclusionRenderPass) \
  P(AmbientOcclusionRenderData) \
  B(TextureDensityMaterial, TextureDensityMaterial) \
  B(BilateralBlurMaterial, BilateralBlurMaterial) \
  B(AOMaterial, AOMaterial) \
  B(SSAOMaterial, SSAOMaterial) \
  B(ScreenSpaceShadowMaterial, ScreenSpaceShadowMaterial) \
  B(DeferredLightMaterial, DeferredLightMaterial) \
  B(DeferredAmbientMaterial, DeferredAmbientMaterial) \
  B(FXAAMaterial, FXAAMaterial) \
  B(SystemGBufferMaterial, SystemGBufferMaterial) \
  B(OverdrawUnlitMaterial, OverdrawUnlitMaterial) \
  B(StandardLightmappedMaterial, StandardLightmappedMaterial) \
  B(StandardNormalAOMaterial, StandardNormalAOMaterial) \
  B(StandardNormalMaterial, StandardNormalMaterial) \
  B(StandardFresnelSpecularNormalMaterial, StandardFresnelSpecularNormalMaterial) \
  B(StandardSpecularNormalAOMaterial, StandardSpecularNormalAOMaterial) \
  B(StandardSpecularNormalMaterial, StandardSpecularNormalMaterial) \
  B(StandardSpecularMaterial, StandardSpecularMaterial) \
  B(StandardDiffuseMaterial, StandardDiffuseMaterial) \
  B(StandardVertexLitMaterial, StandardVertexLitMaterial) \
  B(StandardUnlitMaterial, StandardUnlitMaterial) \
  B(StandardMaterial, StandardMaterial) \
  B(ReflectiveSpecularMaterial, ReflectiveSpecularMaterial) \
  B(ReflectiveDiffuseMaterial, ReflectiveDiffuseMaterial) \
  B(ReflectiveVertexLitMaterial, ReflectiveVertexLitMaterial) \
  B(ReflectiveUnlitMaterial, ReflectiveUnlitMaterial) \
  B(ReflectiveMaterial, ReflectiveMaterial) \
  B(MonochromeUnlitMaterial, MonochromeUnlitMaterial) \
  P(MaterialSlotAssignmentList) \
  P(MaterialSlotAssignment) \
  B(MaterialInfo, MaterialInfo) \
  B(TrellisWipeParametersAttr, TrellisWipeParametersAttr) \
  B(TrellisWipeMaterial, TrellisWipeMaterial) \
  B(TrellisPremultiplyAlphaMaterial, TrellisPremultiplyAlphaMaterial) \
  B(TrellisMaterial, TrellisMaterial) \
  B(EggsMaterial, EggsMaterial) \
  B(DiffuseMaterial, DiffuseMaterial) \
  B(PyrewellBaseMaterialList, PyrewellBaseMaterialList) \
  B(PyrewellBaseMaterial, PyrewellBaseMaterial) \
  B(BlendSpecularMaterial, BlendSpecularMaterial) \
  B(BlendDiffuseMaterial, BlendDiffuseMaterial) \
  B(BlendVertexLitMaterial, BlendVertexLitMaterial) \
  B(BlendUnlitMaterial, BlendUnlitMaterial) \
  B(BlendMaterial, BlendMaterial) \
  B(RenderStateOverridesArrayMetaField, RenderStateOverridesArrayMetaField) \
  B(RenderStateOverridesMetaField, RenderStateOverridesMetaField) \
  B(Renderer, LayerRenderer) \
  B(RemoteDataObjectAttribute, RemoteDataObjectAttribute) \
  B(RemoteDataFieldAttribute, RemoteDataFieldAttribute) \
  B(EntityVoxelItemHashTable, EntityVoxelItemHashTable) \
  B(QuerySystem, QuerySystem) \
  B(QrReaderCallback, QrReaderCallback) \
  B(QrReader, QrReader) \
  B(SoundBankData, SoundBankData) \
  B(SoundBankHandleList, SoundBankHandleList) \
  B(RendererSettings, RendererSettings) \
  B(RendererSettingsFileList, RendererSettingsFileList) \
  B(RendererSettingsFileObject, RendererSettingsFileObject) \
  B(ProjectData, ProjectData) \
  B(Project, Project) \
  B(LevelCallbacks, LevelCallbacks) \
  B(PyrewellSettings, PyrewellSettings) \
  B(GameData, GameData) \
  B(EntityTagManager, EntityTagManager) \
  B(EntityTagList, EntityTagList) \
  B(EntityTag, EntityTag) \
  B(DeviceCallbacks, DeviceCallbacks) \
  B(CameraStyleManager, CameraStyleManager) \
  B(CallbackManager, CallbackManager) \
  B(LoamfastCallbacks, LoamfastCallbacks) \
  B(Statistics, Statistics) \
  P(PlinthTagList) \
  P(PlinthTag) \
  P(PlinthController) \
  B(ProbeResultList, ProbeResultList) \
  B(ProbeResult, ProbeResult) \
  P(PhysicsInteropt) \
  P(PointConstraint) \
  P(HingeConstraint) \
  P(Constraint) \
  P(SphereCollisionShape) \
  P(CollisionShape) \
  P(CapsuleCollisionShape) \
  B(PhysicsSystem, PhysicsSystem) \
  B(PhysicsFilterMatrix, PhysicsFilterMatrix) \
  B(PhysicsFilterList, PhysicsFilterList) \
  B(PhysicsFilter, PhysicsFilter) \
  B(NotificationProcessor, NotificationProcessor) \
  B(Message, Message) \
  B(IntersectionTestsArrayMetaField, IntersectionTestsArrayMetaField) \
  B(IntersectionTestsMetaField, IntersectionTestsMetaField) \
  B(LocalizedStringList, LocalizedStringList) \
  B(LocalizedString, LocalizedString) \
  B(LocalizedObjectStreamManager, LocalizedObjectStreamManager) \
  B(ObjectDirectoryBoolHashTable, ObjectDirectoryBoolHashTable) \
  B(StringObjectDirectoryHashTable, StringObjectDirectoryHashTable) \
  B(LocalizeAttribute, LocalizeAttribute) \
  B(LocalizationLanguagesArrayMetaField, LocalizationLanguagesArrayMetaField) \
  B(LocalizationLanguagesMetaField, LocalizationLanguagesMetaField) \
  B(LiveUpdateManager, LiveUpdateManager) \
  B(LiveUpdateMetaFunctionProvider, LiveUpdateMetaFunctionProvider) \
  B(TouchVirtualStickMovable, TouchVirtualStickMovable) \
  B(TouchVirtualStick, TouchVirtualStick) \
  B(TouchStickVisual, TouchStickVisual) \
  B(TouchVirtualInputList, TouchVirtualInputList) \
  B(TouchVirtualInput, TouchVirtualInput) \
  B(TouchVirtualButton, TouchVirtualButton) \
  B(TouchButtonVisual, TouchButtonVisual) \
  B(TouchStickMovableVisualDebug, TouchStickMovableVisualDebug) \
  B(TouchButtonVisualDebug, TouchButtonVisualDebug) \
  B(TouchVirtualInputResolver, TouchVirtualInputResolver) \
  B(TouchInputResolver, TouchInputResolver) \
  B(MouseInputResolver, MouseInputResolver) \
  B(KeyboardInputResolver, KeyboardInputResolver) \
  B(StringRefInputResolverRefHashTable, StringRefInputResolverRefHashTable) \
  B(InputResolverList, InputResolverList) \
  B(InputResolver, InputResolver) \
  B(ControllerInputResolver, ControllerInputResolver) \
  B(InputManager, InputManager) \
  B(StringRefIntHashTable, StringRefIntHashTable) \
  B(InputLookupEntryList, InputLookupEntryList) \
  B(InputLookupEntry, InputLookupEntry) \
  B(InputAxisListTable, InputAxisListTable) \
  B(InputAxisList, InputAxisList) \
  B(InputAxis, InputAxis) \
  B(Input, Input) \
  B(NavigationMeshInfo, NavigationMeshInfo) \
  B(SubLevelList, SubLevelList) \
  B(SubLevel, SubLevel) \
  B(kwStringRefLevelRefHashTable, kwStringRefLevelRefHashTable) \
  B(LevelList, LevelList) \
  B(Level, Level) \
  B(GameSystem, GameSystem) \
  B(Game, Game) \
  B(GameCenterError, GameCenterError) \
  B(GameCenterCallback, GameCenterCallback) \
  B(GameCenterAchievementList, GameCenterAchievementList) \
  B(GameCenterAchievement, GameCenterAchievement) \
  B(GameCenter, GameCenter) \
  B(ExternalEntity, ExternalEntity) \
  B(EntityBounds, EntityBounds) \
  B(EntityTagEntityListHashTable, EntityTagEntityListHashTable) \
  B(EntityHandleList, EntityHandleList) \
  B(NonRefCountedEntityList, NonRefCountedEntityList) \
  B(EntityList, EntityList) \
  B(PendingEntityInfoList, PendingEntityInfoList) \
  B(PendingEntityInfoPool, PendingEntityInfoPool) \
  B(PendingEntityInfo, PendingEntityInfo) \
  B(Entity, Entity) \
  B(TimeOfDayScriptInterfaceBindings, TimeOfDayScriptInterfaceBindings) \
  B(TimeOfDayScriptInterface, TimeOfDayScriptInterface) \
  B(kwSystemTimeBindings, kwSystemTimeBindings) \
  B(NotificationInterfaceBindings, NotificationInterfaceBindings) \
  B(NotificationInterface, NotificationInterface) \
  B(LiveEditStateManagerBindings, LiveEditStateManagerBindings) \
  B(KeyboardInterfaceBindings, KeyboardInterfaceBindings) \
  B(KeyboardInterface, KeyboardInterface) \
  B(KeyboardTraits, KeyboardTraits) \
  B(IosReportInterface, IosReportInterface) \
  B(DebugBindings, DebugBindings) \
  B(DebugPerformanceBindings, DebugPerformanceBindings) \
  B(BrowserInterfaceBindings, BrowserInterfaceBindings) \
  B(BrowserInterface, BrowserInterface) \
  L(CSoundInstanceBindings) \
  L(CSoundBindings) \
  B(DotNetUnitTest, DotNetUnitTest) \
  B(DotNetTestLevelValidator, DotNetTestLevelValidator) \
  B(DotNetSmokeTestAction, DotNetSmokeTestAction) \
  B(Screen, Screen) \
  P(kwRayBindings) \
  L(ProbeResultListBindings) \
  P(ProbeResultBindings) \
  B(SaveMetadataBase, SaveMetadataBase) \
  B(KeyValuePairList, KeyValuePairList) \
  B(KeyValuePair, KeyValuePair) \
  B(LoamfastPlayerProfileList, LoamfastPlayerProfileList) \
  B(LoamfastPlayerProfileBase, LoamfastPlayerProfileBase) \
  B(LoamfastMessageList, LoamfastMessageList) \
  B(LoamfastMessageBase, LoamfastMessageBase) \
  B(LoamfastInterfaceBindings, LoamfastInterfaceBindings) \
  B(LoamfastInterface, LoamfastInterface) \
  B(Script_lfMakeGoodRewardInfo, Script_lfMakeGoodRewardInfo) \
  B(Script_lfInventoryItemList, Script_lfInventoryItemList) \
  B(Script_lfInventoryItem, Script_lfInventoryItem) \
  B(Script_lfCommerceCurrencyList, Script_lfCommerceCurrencyList) \
  B(Script_lfCommerceCurrency, Script_lfCommerceCurrency) \
  B(Script_lfFacebookPostParameters, Script_lfFacebookPostParameters) \
  B(Script_lfFacebookActionParameters, Script_lfFacebookActionParameters) \
  B(Script_lfCloudStorageFileInfo, Script_lfCloudStorageFileInfo) \
  B(Script_lfFriendInfoList, Script_lfFriendInfoList) \
  B(Script_lfFriendInfo, Script_lfFriendInfo) \
  B(Script_lfLongList, Script_lfLongList) \
  B(Script_lfLong, Script_lfLong) \
  B(LoamfastCustomProfileDataList, LoamfastCustomProfileDataList) \
  B(LoamfastCustomProfileDataBase, LoamfastCustomProfileDataBase) \
  B(LoamfastCommerceList, LoamfastCommerceList) \
  B(LoamfastCommerceBase, LoamfastCommerceBase) \
  B(DotNetNotificationProcessor, DotNetNotificationProcessor) \
  B(DotNetMessage, DotNetMessage) \
  B(TrellisScriptInterfaceBindings, TrellisScriptInterfaceBindings) \
  B(TrellisScriptInterface, TrellisScriptInterface) \
  B(Memory, Memory) \
  B(InputBindings, InputBindings) \
  B(ProjectBindings, ProjectBindings) \
  B(UISystemBindings, UISystemBindings) \
  B(QuerySystemBindings, QuerySystemBindings) \
  B(PhysicsSystemBindings, PhysicsSystemBindings) \
  B(CameraSystemBindings, CameraSystemBindings) \
  B(GameBindings, GameBindings) \
  B(LevelBindings, LevelBindings) \
  B(SubLevelBindings, SubLevelBindings) \
  P(TrellisDomainLoaderComponentBindings) \
  P(ModelComponentBindings) \
  B(CameraComponentBindings, CameraComponentBindings) \
  P(RigidBodyComponentBindings) \
  P(CharacterControllerComponentBindings) \
  P(StaticPlaneColliderComponentBindings) \
  P(SphereColliderComponentBindings) \
  P(ModelColliderComponentBindings) \
  P(CylinderColliderComponentBindings) \
  P(ColliderComponentBindings) \
  P(BoxColliderComponentBindings) \
  P(SplineFollowComponentBindings) \
  P(SnapToMouseComponentBindings) \
  P(LookAtComponentBindings) \
  P(FollowComponentBindings) \
  P(FlyComponentBindings) \
  P(SunComponentBindings) \
  P(NamedDirectionalLightComponentBindings) \
  P(DirectionalLightComponentBindings) \
  P(SpotLightComponentBindings) \
  P(PointLightComponentBindings) \
  B(PropertiesComponentBindings, PropertiesComponentBindings) \
  B(TransformComponentBindings, TransformComponentBindings) \
  P(TriggerComponentBindings) \
  P(SpawnerComponentBindings) \
  P(EffectComponentBindings) \
  P(AttachComponentBindings) \
  P(AnimationComponentBindings) \
  B(ComponentBindings, ComponentBindings) \
  B(kwFilePathBindings, kwFilePathBindings) \
  B(ScriptFlow, ScriptFlow) \
  B(YieldObject, YieldObject) \
  B(Random, Random) \
  B(ObjectHandleManager, ObjectHandleManager) \
  B(TimePool, TimePool) \
  B(Time, Time) \
  B(DurationPool, DurationPool) \
  B(Duration, Duration) \
  B(DotNetPools, DotNetPools) \
  B(VectorOpImplArrayMetaField, VectorOpImplArrayMetaField) \
  B(VectorOpImplMetaField, VectorOpImplMetaField) \
  B(kwMath, kwMath) \
  B(kwAABoxBindings, kwAABoxBindings) \
  B(kwVolumeBindings, kwVolumeBindings) \
  B(Matrix44Pool, Matrix44Pool) \
  B(Matrix44, Matrix44) \
  B(QuaternionPool, QuaternionPool) \
  B(Quaternion, Quaternion) \
  B(Vector4Const, Vector4Const) \
  B(Vector4ConstPool, Vector4ConstPool) \
  B(Vector4, Vector4) \
  B(Vector4Pool, Vector4Pool) \
  B(Vector3Const, Vector3Const) \
  B(Vector3ConstPool, Vector3ConstPool) \
  B(Vector3, Vector3) \
  B(Vector3Pool, Vector3Pool) \
  B(Vector2Const, Vector2Const) \
  B(Vector2ConstPool, Vector2ConstPool) \
  B(Vector2, Vector2) \
  B(Vector2Pool, Vector2Pool) \
  B(ColorConst, ColorConst) \
  B(ColorConstPool, ColorConstPool) \
  B(Color, Color) \
  B(ColorPool, ColorPool) \
  B(DotNetHelper, DotNetHelper) \
  B(Console, Console) \
  B(DotNetComponent, DotNetComponent) \
  B(DebugOrientationPool, DebugOrientationPool) \
  B(DebugOrientation, DebugOrientation) \
  B(DebugStarPool, DebugStarPool) \
  B(DebugStar, DebugStar) \
  B(DebugFrustumPool, DebugFrustumPool) \
  B(DebugFrustum, DebugFrustum) \
  B(DebugAABoxPool, DebugAABoxPool) \
  B(DebugAABox, DebugAABox) \
  B(DebugCylinderPool, DebugCylinderPool) \
  B(DebugCylinder, DebugCylinder) \
  B(DebugTrianglePool, DebugTrianglePool) \
  B(DebugTriangle, DebugTriangle) \
  B(DebugSpherePool, DebugSpherePool) \
  B(DebugSphere, DebugSphere) \
  B(DebugCirclePool, DebugCirclePool) \
  B(DebugCircle, DebugCircle) \
  B(DebugLinePool, DebugLinePool) \
  B(DebugLine, DebugLine) \
  B(DebugGeometryParamsPool, DebugGeometryParamsPool) \
  B(DebugGeometryParams, DebugGeometryParams) \
  B(DebugGeometryManagerBindings, DebugGeometryManagerBindings) \
  B(DebugGeometryBindings, DebugGeometryBindings) \
  B(DebugGeometry, DebugGeometry) \
  B(DebugSettings, DebugSettings) \
  B(DebugPerformance, DebugPerformance) \
  B(DebugGraph, DebugGraph) \
  B(DebugGraphSegment, DebugGraphSegment) \
  B(DebugMenuCategoryAttribute, DebugMenuCategoryAttribute) \
  B(DebugMenu, DebugMenu) \
  B(DebugMemoryReport, DebugMemoryReport) \
  B(DebugLevelLoader, DebugLevelLoader) \
  B(DebugChannelHashTable, DebugChannelHashTable) \
  P(TrellisDomainLoaderComponent) \
  P(SoundSourceComponent) \
  P(SoundListenerComponent) \
  P(SoundBankComponent) \
  P(SoundBankList) \
  P(MovieComponent) \
  P(MovieCompleteMessage) \
  P(ModelChangedMessage) \
  P(ModelComponent) \
  P(ModelComponentShaderParameterAttr) \
  P(MaterialNodeList) \
  P(EffectComponent) \
  P(EffectComponentItemList) \
  P(EffectComponentItem) \
  B(CameraExtentsTrackerComponent, CameraExtentsTrackerComponent) \
  B(CameraComponent, CameraComponent) \
  P(ConstraintComponent) \
  P(StaticPlaneColliderComponent) \
  P(SphereColliderComponent) \
  P(ModelColliderComponent) \
  P(CylinderColliderComponent) \
  P(ColliderComponent) \
  P(MessageColliderUpdated) \
  P(CapsuleColliderComponent) \
  P(BoxColliderComponent) \
  P(RigidBodyComponent) \
  P(CollisionMessage) \
  P(PhysicsControllerComponent) \
  P(CharacterControllerComponent) \
  P(SplineFollowComponent) \
  P(SplineControlPointList) \
  P(SplineControlPoint) \
  P(SnapToMouseComponent) \
  P(LookAtComponent) \
  P(FollowComponent) \
  P(FlyComponent) \
  P(SunComponent) \
  P(SpotLightComponent) \
  P(PointLightComponent) \
  P(NamedDirectionalLightComponent) \
  P(LightComponent) \
  P(LightAnimatorComponent) \
  P(FlickerLightComponent) \
  P(EnvironmentLightComponent) \
  P(DirectionalLightComponent) \
  B(TransformComponent, TransformComponent) \
  B(MessageScaleUpdated, MessageScaleUpdated) \
  B(PropertiesComponent, PropertiesComponent) \
  B(LevelParamsComponent, LevelParamsComponent) \
  B(FileDependencyComponent, FileDependencyComponent) \
  B(BuildDependencyComponent, BuildDependencyComponent) \
  P(TriggerComponent) \
  P(CollisionObjectList) \
  P(EntityExitTriggerMessage) \
  P(ExitTriggerMessage) \
  P(EntityEnterTriggerMessage) \
  P(EnterTriggerMessage) \
  P(SpawnerComponent) \
  P(SpawnEntityMessage) \
  P(AttachComponent) \
  P(AnimationInfoList) \
  P(AnimationInfo) \
  P(AnimationControllerList) \
  P(AnimationController) \
  P(AnimationComponent) \
  P(AnimationClipList) \
  P(AnimationClip) \
  B(NavigationMeshComponent, NavigationMeshComponent) \
  B(ComponentUpdateBalancerDataArrayMetaField, ComponentUpdateBalancerDataArrayMetaField) \
  B(ComponentUpdateBalancerDataMetaField, ComponentUpdateBalancerDataMetaField) \
  B(ComponentUpdateBalancer, ComponentUpdateBalancer) \
  B(ComponentHashTable, ComponentHashTable) \
  B(PendingComponentInfoList, PendingComponentInfoList) \
  B(PendingComponentInfoPool, PendingComponentInfoPool) \
  B(PendingComponentInfo, PendingComponentInfo) \
  B(ComponentHandleList, ComponentHandleList) \
  B(ComponentList, ComponentList) \
  B(Component, Component) \
  B(ComponentCategoryAttribute, ComponentCategoryAttribute) \
  B(RequiresComponentAttribute, RequiresComponentAttribute) \
  B(AllowMultipleAttribute, AllowMultipleAttribute) \
  B(ComponentAttribute, ComponentAttribute) \
  B(SaffrelFieldsAttribute, SaffrelFieldsAttribute) \
  B(SaffrelCameraSettingsList, SaffrelCameraSettingsList) \
  B(SaffrelCameraSettings, SaffrelCameraSettings) \
  B(kwRenderCameraList, kwRenderCameraList) \
  B(CameraSystem, CameraSystem) \
  B(CameraMetaFunctionProvider, CameraMetaFunctionProvider) \
  B(CameraStyleList, CameraStyleList) \
  B(CameraStyle, CameraStyle) \
  B(CameraShakeMessage, CameraShakeMessage) \
  B(LoamfastTaskManager, LoamfastTaskManager) \
  B(LoamfastTaskList, LoamfastTaskList) \
  B(LoamfastTask, LoamfastTask) \
  B(LoamfastSettings, LoamfastSettings) \
  B(LoamfastManager, LoamfastManager) \
  B(kwCollaborativeDiffusionMapParamsArrayMetaField, kwCollaborativeDiffusionMapParamsArrayMetaField) \
  B(kwCollaborativeDiffusionMapParamsMetaField, kwCollaborativeDiffusionMapParamsMetaField) \
  B(kwCollaborativeDiffusionMap, kwCollaborativeDiffusionMap) \
  B(AISystem, AISystem) \
  B(EntityBenchmarkTimerHelperArrayMetaField, EntityBenchmarkTimerHelperArrayMetaField) \
  B(EntityBenchmarkTimerHelperMetaField, EntityBenchmarkTimerHelperMetaField) \
  B(SplineSegmentArrayMetaField, SplineSegmentArrayMetaField) \
  B(SplineSegmentMetaField, SplineSegmentMetaField) \
  L(SplineSegmentList)

// One row of the table. The function and the flag together tell three kinds apart: a function and
// false is a class built in the tree, true is one the program may install, and null with false is
// one not declared yet. Only the function changes at run time, and only in rows with the flag set.
struct FrameworkClass {
  // Made from the list entry by the preprocessor, so it is a string literal that lives as long as
  // the program and can be handed out without copying. Installation looks rows up by this text, so
  // renaming an entry also changes the name the program has to pass.
  const char* name;                       // the registered name
  // Both the start-up loop and getFrameworkClassMeta call it, so it has to cope with being called
  // more than once. It may itself return null, as the renderer's does without a renderer class.
  Core::kwMetaGetFunction getClassMetaSafe;  // null: not built (or not installed) yet
  // Stays true after the installation, so it says that a row may be filled, not whether it has
  // been; the function pointer tells that.
  bool installable;                        // the program installs its registration
};

// Name and type are separate because they can differ: B(Renderer, LayerRenderer) becomes
// {"Renderer", &LayerRenderer::getClassMetaSafe, false}. The comma at the end is part of the row,
// which lets the list entries follow one another without separators.
#define KW_BUILT_CLASS(name, type) {#name, &type::getClassMetaSafe, false},
// Takes no type, because naming one would need a header and a link to a library the framework does
// without. P(SoundSourceComponent) becomes {"SoundSourceComponent", nullptr, true} and waits for
// the program.
#define KW_INSTALLED_CLASS(name) {#name, nullptr, true},
// Differs from an installable row only in the flag, and that is enough for installFrameworkClass
// to refuse it. The row still takes up its place, so switching the class on later moves no other
// index.
#define KW_LATER_CLASS(name) {#name, nullptr, false},
// Main thread only: the installed entries are filled in before start-up.
FrameworkClass kClasses[] = {KW_FRAMEWORK_CLASS_LIST(KW_BUILT_CLASS, KW_INSTALLED_CLASS, KW_LATER_CLASS)};
// Counts every row, with those that have no function included, so it is the range of valid indices
// and not the number of classes that exist. It is an int so that it compares with the signed index
// parameters below without a conversion that would turn -1 into a huge number.
constexpr int kClassCount = static_cast<int>(sizeof(kClasses) / sizeof(kClasses[0]));
// Stops the build when an entry is added or lost by accident, for instance in a merge of the long
// list. A deliberate addition or removal has to change the number as well; turning an L or P entry
// into a B entry does not, because the row count stays the same.
static_assert(kClassCount == 520);

}  // namespace

// Runs once the installations are done: a P class whose function is still null at this point is
// passed over, and installing it afterwards does not bring the loop back to it. The order is that
// of the list, which is not arranged by dependency. TimeOfDayScriptInterfaceBindings, for example,
// comes before the TimeOfDayScriptInterface it binds.
Core::kwMetaObject* createFrameworkMetaObjects() {
  // Comes before the loop so that the render layer's field classes are registered ahead of every
  // class in the list, whichever of them has fields of those kinds.
  getRenderLayer().registerFieldClasses();
  Core::kwMetaObject* last = nullptr;
  // The array order is the creation order, so moving an entry in the list changes the order in
  // which classes are created here.
  for (const FrameworkClass& entry : kClasses) {
    // A row without a function sets the result back to null instead of keeping the previous class,
    // and the loop goes on to the next row. A missing class therefore never stops the ones after
    // it from being created.
    last = entry.getClassMetaSafe != nullptr ? entry.getClassMetaSafe() : nullptr;
  }
  // This is what the last row gave, not the last class that was created. The list ends with
  // L(SplineSegmentList), which has no function, so the result is null for as long as that entry
  // stays an L. A null here is thus no sign that the creation failed.
  return last;
}

// Fills in the function of a P entry and tells whether the name belonged to one. Call it before
// createFrameworkMetaObjects, because the function is only stored here and no class is created.
// "SoundListenerComponent" is accepted, while "QrReader" (built in the tree) and
// "SplineSegmentList" (not declared yet) give false and leave their rows as they were.
bool installFrameworkClass(const char* name, Core::kwMetaGetFunction getClassMetaSafe) {
  // strcmp must not be given a null pointer, so this has to come before the search.
  if (name == nullptr) return false;
  // A reference that is not const, since the function is written into the table's own row; a copy
  // would lose it when the loop moves on.
  for (FrameworkClass& entry : kClasses) {
    // The flag is tested first, which skips the text comparison for rows that can never match. The
    // comparison is exact, so upper and lower case matter and part of a name does not match. The
    // search is linear, which is cheap enough for a few hundred rows at start-up.
    if (entry.installable && std::strcmp(entry.name, name) == 0) {
      // A second installation under the same name replaces the first one. Passing null empties the
      // row again, after which the class counts as not built, though the call still returns true
      // because the name was found.
      entry.getClassMetaSafe = getClassMetaSafe;
      return true;
    }
  }
  // Reached for an unknown name as well as for a known one that is not installable; the caller
  // cannot tell the two apart from the result.
  return false;
}

// The upper bound for a walk over the three functions below: valid indices run from 0 to this
// count less one, 519 with the present list. Rows without a class are part of the walk, so a
// caller that wants only existing classes has to ask isFrameworkClassBuilt for each.
int getFrameworkClassCount() { return kClassCount; }

// An index is simply the position in the list: 0 is VfxWindSpeedSpawnRateData and 519 is
// SplineSegmentList. Adding an entry in the middle shifts all the later ones, so an index holds
// for one build of the list only and the name is what to store.
const char* getFrameworkClassName(int index) {
  // An index outside the table gives null and not an empty text, so check before printing. A row
  // inside it has a name even when its class is not built.
  return index >= 0 && index < kClassCount ? kClasses[index].name : nullptr;
}

// Tells whether the row has a function, without calling it. For a P entry the answer turns from
// false to true with the installation, even before createFrameworkMetaObjects has run.
bool isFrameworkClassBuilt(int index) {
  // The two range tests stand in front of the table access and stop the evaluation early, so a
  // negative or too large index never reads outside the array; it simply counts as not built.
  return index >= 0 && index < kClassCount && kClasses[index].getClassMetaSafe != nullptr;
}

// Goes through the row's own function and does not look at what createFrameworkMetaObjects did, so
// it also answers for a class installed after start-up.
Core::kwMetaObject* getFrameworkClassMeta(int index) {
  // The check covers both a bad index and a missing function, either of which gives null. A built
  // row can give null too: for Renderer the function exists, but the render layer may have no
  // class to return. Test the result even after isFrameworkClassBuilt has said true.
  return isFrameworkClassBuilt(index) ? kClasses[index].getClassMetaSafe() : nullptr;
}
