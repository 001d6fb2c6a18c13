// Yields of the running script thread: frames (0 returns at once), or
// seconds of the engine's clock.
[Native]
public static class ScriptFlow
{
    public static extern void YieldFrames(int frames);
    public static extern void YieldSeconds(float seconds);
}
