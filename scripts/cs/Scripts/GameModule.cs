// The game module's classes as the game's scripts see them. Each extern
// member binds to the engine class's native of its name ("<name>_Internal";
// overloads carry their numbers: "getVisual1"). A member called on an
// object without its engine object answers false, 0, null or "". The
// components' lifecycle calls (onUpdateWrapped and the others) are
// Component's.

// The player's progress on the device: a save file on "mem:" with a backup
// and a temporary companion. initialize loads the save (or, when it is
// missing or damaged, its backup) and answers whether one was loaded; the
// objects added under names go into the next write, which replaces the
// save (the old one becomes the backup); add them again before each write.
[Native]
public class SaveData
{
    public SaveData() {}
    public extern string SavePath { get; }
    public extern bool initialize(string path);
    public extern void deinitialize();
    public extern void writeSaveDataToKwx();
    public extern void addObject(object value, string name);
    public extern object getObjectByName(string name);
    public extern void clearPreviousSave();
    public extern void deleteSave();
    public extern bool doesSaveExist();
    public extern bool isInitialized();
}

// The switches of one device tier.
[Native]
public class Wyl3DeviceSettings
{
    public extern bool IsHighEndDevice { get; }
    public extern bool UnloadOverworld { get; }
}

// The game's data in the project: a settings row per device model and a
// default. getDeviceSettings answers the running device's row (null before
// the project data is loaded).
[Native]
public class Wyl3GameData
{
    public static extern Wyl3DeviceSettings getDeviceSettings();
    public extern Wyl3DeviceSettings getWyl3DeviceSettings();
}

// The level's wind: a speed along a direction, with random gusts.
[Native]
public class WindManagerComponent : Component
{
    public extern void startGustWrapped();
    public extern float MinimumSpeed { get; set; }
    public extern float Speed { get; }
    public extern Vector3 Wind { get; }
    public extern bool EnableGusts { get; set; }
    public extern Vector2 GustSpeedRange { get; set; }
    public extern Vector2 GustDurationRange { get; set; }
    public extern float GustFrequency { get; set; }
    public extern bool InGust { get; }
}

// The level's look: colour grading, vignette, overlay, bloom, ambient light,
// skybox parallax and shadows.
[Native]
public class RendererSettingsComponent : Component
{
    public extern void userInstantiateWrapped(bool loaded);
    public extern void userReleaseWrapped();
    public extern void blendToLUTWrapped(string path, Duration duration);
    public extern Vector4 AmbientLightColor { get; set; }
    public extern string ColorLUTName1 { get; set; }
    public extern string ColorLUTName2 { get; set; }
    public extern float LutBlendFactor { get; set; }
    public extern string VignetteName { get; set; }
    public extern float VignetteScale { get; set; }
    public extern string OverlayName { get; set; }
    public extern string OverlayCameraName { get; set; }
    public extern float BloomScale { get; set; }
    public extern float SkyboxParallax { get; set; }
    public extern Vector4 ShadowColor { get; set; }
    public extern object ShadowPlane { set; }
}

// The developers' viewer of character models and animations.
[Native]
public class AnimationViewerComponent : Component
{
    public extern bool updateModelWrapped();
    public extern bool updateAnimationWrapped();
    public extern bool updateAnimationSetWrapped();
    public extern bool toggleGroundVisibilityWrapped();
    public extern Entity ModelEntity { get; set; }
    public extern Entity AnimationEntity { get; set; }
    public extern Entity GroundEntity { get; set; }
}

// Bases of game script classes.
[Native]
public class TilePropertiesComponentBase : DotNetComponent
{
}

[Native]
public class HorizontalFieldObject
{
}

// The game's scrolling list of a menu: a few item scenes, copies of a
// template, show a long data list; script classes derived from it override
// the callbacks. Orientation 0 lays the items out in a row, 1 in a column;
// the gap and the sizes are design units.
[Native]
public class Wyl3TrellisScriptedList
{
    public extern float getAbsolutePositionZ();
    public extern float getDeviceAutoScaleRatioY();
    public extern object getVisual();
    public extern object getVisual1(string name, int dataIndex);
    public extern void translateVisualToScene(object scene);
    public virtual extern void activate();
    public virtual extern void deactivate();
    public virtual extern void update();
    public extern void playAnimation(string nameSpace, string name);
    public extern void playAnimation1(string name);
    public extern void playAnimation2(object animation);
    public extern void setListContents(object contents);
    public extern void setDataBinding(string dataField, string nameSpace, string name);
    public extern void createDataBinding(string dataField, string nameSpace, string name);
    public extern void createDataBinding1(string dataField, string nameSpace, string name, string visualField);
    public extern void createLayout(int orientation, int gap, int visibleCount);
    public virtual extern void onInitialize();
    public virtual extern void onUninitialize();
    public virtual extern void onUpdate();
    public virtual extern void onClickDown(int index);
    public virtual extern void onClickDownUpdate(int index);
    public virtual extern void onClick(int index);
    public virtual extern void onRelease();
    public virtual extern void onDrag();
    public virtual extern void onFocus(int index);
    public extern bool isClickInsideList();
    public extern bool isClickInside(string visualName);
    public extern bool isPointInside(object visual, float x, float y);
    public extern bool isMouseInside();
    public extern object getTemplateScene();
    public extern float getSpacing();
    public extern void setSpacing(float spacing);
    public extern float getScrollBarPosition();
    public extern void setScrollBarPosition(float position);
    public extern void setLeftMostItem(int index);
    public extern void setScrollSpeed(float speed);
    public extern void scrollToItem(int target, float seconds);
}
