// Effects, attachments and spawners. The index forms of isActive, isDone
// and isSpawned ask about one item; the plain forms about the items as a
// whole.
[Native]
public class EffectComponent : Component
{
    public extern void onAnyMessageWrapped(object message);
    public extern void killEffectsWrapped();
    public extern bool isActiveWrapped();
    public extern bool isActiveWrapped1(int index);
    public extern bool isDoneWrapped();
    public extern bool isDoneWrapped1(int index);
    public extern bool isSpawnedWrapped();
    public extern bool isSpawnedWrapped1(int index);
}

// Node types: 0 a bone, 1 a named node of the target's model.
[Native]
public class AttachComponent : Component
{
    public extern Entity TargetEntity { get; set; }
    public extern int AttachNodeType { get; set; }
    public extern string AttachNodeName { get; set; }
    public extern bool AttachPosition { get; set; }
    public extern bool AttachOrientation { get; set; }
    public extern bool AttachScale { get; set; }
    public extern Vector3 RotationOffset { get; set; }
    public extern Vector3 PositionOffset { get; set; }
    public extern Vector3 ScaleOffset { get; set; }
}

// Spawn types: 0 once on the first update, 1 on a SpawnEntityMessage, 2
// only when a script asks.
[Native]
public class SpawnerComponent : Component
{
    public extern void spawnEntityWrapped();
    public extern void spawnEntityAtWrapped(Vector3 position);
    public extern void onSpawnEntityMessageWrapped(object message);
    public extern Entity SpawnArchetype { get; }
    public extern int SpawnType { get; }
}
