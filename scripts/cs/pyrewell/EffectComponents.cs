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

// A level's world or screen effect system (Level.VfxWorld, Level.VfxScreen).
// Effects are named "namespace.name" (a bare name is both). The spawn forms
// answer the spawned effect's handle, null when the effect is unknown
// (spawn, spawn1, spawn4 to spawn7), a required argument is missing or all
// 64 handles of the system are held; spawn2 and spawn3 answer a handle
// that is not alive for an unknown effect. Angles are radians. kill lets
// the effect fade; hardKill ends it at the next update.
[Native]
public class VfxSystem
{
    public extern void reportPoolSizes();
    public extern VfxSpawnedEffectDotNetHandle spawn(string name, Entity entity);
    public extern VfxSpawnedEffectDotNetHandle spawn1(string name, Entity entity, Matrix44 offset, bool useEntityScale);
    public extern VfxSpawnedEffectDotNetHandle spawn2(string name, Entity entity, Entity secondEntity);
    public extern VfxSpawnedEffectDotNetHandle spawn3(string name, Entity entity, Matrix44 offset, bool useEntityScale,
                                                      Entity secondEntity, Matrix44 secondOffset, bool secondUseEntityScale);
    public extern VfxSpawnedEffectDotNetHandle spawn4(string name, Vector3 position, Vector3 angles);
    public extern VfxSpawnedEffectDotNetHandle spawn5(string name, Vector3 position, Vector3 angles, float scale);
    public extern VfxSpawnedEffectDotNetHandle spawn6(string name, Vector3 position, Vector3 angles,
                                                      Vector3 secondPosition, Vector3 secondAngles);
    public extern VfxSpawnedEffectDotNetHandle spawn7(string name, Vector3 position, Vector3 angles, float scale,
                                                      Vector3 secondPosition, Vector3 secondAngles, float secondScale);
    public extern void kill(VfxSpawnedEffectDotNetHandle effect);
    public extern void hardKill(VfxSpawnedEffectDotNetHandle effect);
    public extern bool isAlive(VfxSpawnedEffectDotNetHandle effect);
}

// A spawned effect as a script holds it.
[Native]
public class VfxSpawnedEffectDotNetHandle
{
}
