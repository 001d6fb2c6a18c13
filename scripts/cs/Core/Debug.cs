// The engine's output for scripts: Write and WriteLine print through the
// engine's output (Console prints nothing here).
[Native]
public static class Debug
{
    public static extern void Write(string text);
    public static extern void WriteLine(string text);
    public static extern void Assert(bool condition, string message);
    public static extern void Break(string message);
}
