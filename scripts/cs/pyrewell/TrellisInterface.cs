// The interface's script side: the UI's menus and materials as scripts see
// them. Instance is the interface object the methods are called on.
[Native]
public class TrellisScriptInterfaceBindings
{
    public static extern TrellisScriptInterfaceBindings Instance { get; }
    public extern bool isMenuOpenWrapped(string name);
    public extern bool isDomainOpenWrapped(string name);
    // A sprite's wipe material shows the progress (0 to 1); anything else
    // is left as it is.
    public extern void setWipeProgressWrapped(object visual, float progress);
}

// A visual of the UI, as a field of a script's widget names it.
[Native]
public class TrellisVisual
{
}
