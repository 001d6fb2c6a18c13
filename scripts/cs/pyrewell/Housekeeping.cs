// The scripts' housekeeping: the console (prints nothing in this build),
// questions about classes and the build, and the memory reports.
[Native]
public static class Console
{
    public static extern void WriteLine(string text);
    public static extern void Error(string text);
    public static extern void Warning(string text);
    public static extern void Log(string channel, string text);
}

[Native]
public static class DotNetHelper
{
    // The object's class (its script class for script objects); null for null.
    public static extern object GetMeta(object value);
    // GetMeta<T>() (the class T names) is not declared: the script library
    // importer takes no generic methods.
    // Always 3.
    public static extern int GetBuildType();
    // False while the debug GUI shows nothing.
    public static extern bool PyrewellMenuEnabled { get; }
}

[Native]
public static class Memory
{
    public static extern void dumpPools();
    public static extern void printReport();
    public static extern void startLeakTracking();
    public static extern void stopLeakTracking();
    // Bytes allocated in the pool of a kind (0 temporary, 1 image, 2
    // geometry, 3 audio); -1 for any other kind.
    public static extern int getMemoryUse(int kind);
}

// Hands its level's AI system the navigation mesh of a loaded object file.
[Native]
public class NavigationMeshComponent : Component
{
}
