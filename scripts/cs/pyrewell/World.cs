// The game's world: entities, the levels that hold them, the game.
[Native]
public partial class Entity
{
}

[Native]
public class Level
{
}

[Native]
public class CameraSystem
{
}

[Native]
public class Game
{
}
