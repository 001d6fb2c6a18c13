// What scripts reach of every component, of the transform and of the
// properties component. Each method binds to the native of its own name
// (the overloads carry their numbers in their names: "setPositionWrapped1"
// takes the space). Spaces: 0 world, 1 parent, 2 local; getters answer in
// world space except the rotation angles (parent), setters write parent
// space except setScale (world). Every vector, quaternion and matrix
// answered is a fresh value the script may keep.
public partial class Component
{
    public extern Level Level { get; }
    public extern object SubLevel { get; }
    public extern bool isValidWrapped();
    public extern bool getEnabledWrapped();
    public extern bool getFlagWrapped(int flag);
    public extern void setFlagWrapped(int flag, bool on);
    public extern Component getMasterWrapped();
    public extern Component getInstanceWrapped();
    public extern object getInstancesWrapped();
    public extern Level getLevelWrapped();
    public extern object getSubLevelWrapped();
    public extern Component getComponentWrapped(System.Type type);
    public extern void onCreateWrapped();
    public extern void onInitializeWrapped();
    public extern void onPostInitializeWrapped();
    public extern void onRunWrapped();
    public extern void onEditWrapped();
    public extern void onStartWrapped();
    public extern void onDeinitializeWrapped();
    public extern void onDestroyWrapped();
    public extern void onEnabledWrapped();
    public extern void onDisabledWrapped();
    public extern void onUpdateWrapped(Duration duration);
    public extern void onSystemUpdateWrapped(Duration duration);
    public extern void onComponentAddedWrapped(Component component);
    public extern void onComponentRemovedWrapped(Component component);
    public extern void onPreAssetUpdateWrapped(string asset);
    public extern void onPostAssetUpdateWrapped(string asset);
    // The two vectors change in place; the priority comes back through its
    // reference.
    public extern void onComputeBoundsWrapped(Vector3 min, Vector3 max, ref int priority);
    public extern void onScreenEnterWrapped();
    public extern void onScreenExitWrapped();
    public extern void printWrapped(int value);
    public extern void sendMessageWrapped(object message);
    public extern void sendMessageWrapped1(object message, Entity target);
    public extern void sendMessageWrapped2(object message, object targets);
    public extern void dirtyWrapped();
    public extern Component cloneWrapped();
    public extern void setUpdateFrequencyWrapped(int frames);
    public extern bool getUpdateOffScreenWrapped();
    public extern bool Enabled { set; }
    // Setting it only records the entity: the component is not attached.
    public extern Entity Entity { get; set; }
}

[Native]
public class TransformComponent : Component
{
    public extern void markDirtyWrapped();
    public extern void setPositionWrapped(Vector3 position);
    public extern void setPositionWrapped1(Vector3 position, int space);
    public extern Vector3 getPositionWrapped();
    public extern Vector3 getPositionWrapped1(int space);
    public extern void setOrientationWrapped(Quaternion orientation);
    public extern void setOrientationWrapped1(Quaternion orientation, int space);
    public extern Quaternion getOrientationWrapped();
    public extern Quaternion getOrientationWrapped1(int space);
    public extern void setRotationAnglesWrapped(Vector3 degrees);
    public extern void setRotationAnglesWrapped1(Vector3 degrees, int space);
    public extern Vector3 getRotationAnglesWrapped();
    public extern Vector3 getRotationAnglesWrapped1(int space);
    public extern void setScaleWrapped(Vector3 scale);
    public extern void setScaleWrapped1(Vector3 scale, int space);
    public extern Vector3 getScaleWrapped();
    public extern Vector3 getScaleWrapped1(int space);
    public extern void moveWrapped(float x, float y, float z);
    public extern void moveWrapped1(float x, float y, float z, int space);
    public extern void moveWrapped2(Vector3 offset);
    public extern void moveWrapped3(Vector3 offset, int space);
    public extern void rotateWrapped(Quaternion rotation);
    public extern void rotateDegreesWrapped(float x, float y, float z);
    public extern void rotateDegreesWrapped1(float x, float y, float z, int space);
    public extern void rotateRadiansWrapped(float x, float y, float z);
    public extern void rotateRadiansWrapped1(float x, float y, float z, int space);
    public extern void lookAtWrapped(Vector3 target);
    public extern void lookAtWrapped1(Vector3 target, int restriction);
    public extern bool rotateTowardsWrapped(Vector3 target, float speed, Duration step);
    public extern bool rotateTowardsWrapped1(Vector3 target, float speed, Duration step, int restriction);
    public extern void getTransformAxesWrapped(Vector3 forward, Vector3 up, Vector3 right);
    public extern void getTransformAxesWrapped1(Vector3 forward, Vector3 up, Vector3 right, int space);
    public extern void getAxesWrapped(Vector3 forward, Vector3 up, Vector3 right);
    public extern Vector3 getTransformedUpWrapped();
    public extern Vector3 getTransformedUpWrapped1(int space);
    public extern Vector3 getTransformedRightWrapped();
    public extern Vector3 getTransformedRightWrapped1(int space);
    public extern Vector3 getTransformedForwardWrapped();
    public extern Vector3 getTransformedForwardWrapped1(int space);
    public extern Vector3 getTransformedXWrapped();
    public extern Vector3 getTransformedXWrapped1(int space);
    public extern Vector3 getTransformedYWrapped();
    public extern Vector3 getTransformedYWrapped1(int space);
    public extern Vector3 getTransformedZWrapped();
    public extern Vector3 getTransformedZWrapped1(int space);
    public extern Vector3 getWorldUpWrapped();
    public extern Vector3 getWorldRightWrapped();
    public extern Vector3 getWorldForwardWrapped();
    public extern Matrix44 getTransformWrapped();
    public extern Matrix44 getTransformWrapped1(int space);
    public extern void setTransformWrapped(Matrix44 transform);
    public extern void setTransformWrapped1(Matrix44 transform, int space);
    public extern Vector3 ForwardAxis { get; set; }
    public extern Vector3 RightAxis { get; }
    public extern Vector3 UpAxis { get; set; }
}

[Native]
public class PropertiesComponent : Component
{
    public extern int getPhysicsTypeWrapped();
    public extern uint getPhysicsMaskWrapped();
}

// The level's parameters and the build's and files' dependency lists: they
// carry data for the engine and offer scripts nothing beyond Component's.
[Native]
public class LevelParamsComponent : Component
{
}

[Native]
public class BuildDependencyComponent : Component
{
}

[Native]
public class FileDependencyComponent : Component
{
}
