// Engine objects by handle name ("namespace.name"): any object, or only an
// entity. Unknown names answer null and leave the engine's handle table as
// it was.
[Native]
public static class ObjectHandleManager
{
    public static extern object getObjectByHandle(string name);
    public static extern Entity getEntity(string name);
}

// The one generator every script shares: a draw by one script moves the
// sequence of all others. getInt(min, max) includes both ends (max <= min
// gives min); getInt1 is any 32-bit value; the floats are in [0, 1) or
// between min and max. Setting the seed stores it times 16807.
[Native]
public static class Random
{
    public static extern int getInt(int min, int max);
    public static extern int getInt1();
    public static extern float getFloat(float min, float max);
    public static extern float getFloat1();
    public static extern bool getBool();
    public static extern uint Seed { get; set; }
}
