// The game's world: entities, the levels that hold them, the game.
[Native]
public partial class Entity
{
    // Moves the entity by the offset in the space given (0 world, 1 parent,
    // 2 local).
    public extern void move(float x, float y, float z, int space);
    // Its position in world space (a fresh value the script may keep).
    public extern Vector3Const getPositionWrapped();
    // The name it was placed under in its level.
    public extern string Name { get; set; }
}

[Native]
public class Level
{
    // Its physics system, null when the level has none.
    public extern PhysicsSystem Physics { get; }
    // Its world and screen effect systems, null when the level has none.
    public extern VfxSystem VfxWorld { get; }
    public extern VfxSystem VfxScreen { get; }
}

// A level's physics world: each frame it advances in fixed steps of
// FixedTimeStep seconds, at most MaxSubSteps of them.
[Native]
public class PhysicsSystem
{
    public extern int MaxSubSteps { get; set; }
    public extern float FixedTimeStep { get; set; }
}

[Native]
public class CameraSystem
{
}

[Native]
public class Game
{
}
