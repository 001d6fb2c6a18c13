// The engine's object lookups for scripts.
[Native]
public static class Kilnworks
{
    // The object of a handle (namespace, name); null when there is none.
    public static extern object GetObject(string nameSpace, string name);
    // The runtime's prefix of script type names.
    public static extern string Prefix { get; }
    public static extern int GetRefCount(object value);
}
