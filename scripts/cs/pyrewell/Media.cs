// The movie component and its message, and the component that opens UI
// domains. A movie component plays its movies in sequence (a lifted finger
// skips one) and sends its MovieCompleteMessage to its entity after the
// last; playMovie starts the sequence at an index (past the files: nothing
// plays).
[Native]
public class MovieComponent : Component
{
    public extern void playMovie(int index);
    public extern void onUpdateWrapped(Duration duration);
}

[Native]
public class MovieCompleteMessage
{
}

// Opening and closing are idempotent; an empty domain list does nothing.
[Native]
public class TrellisDomainLoaderComponent : Component
{
    public extern void onInitializeWrapped();
    public extern void onDeinitializeWrapped();
    public extern void onEnabledWrapped();
    public extern void onDisabledWrapped();
    public extern void openDomainsWrapped();
    public extern void closeDomainsWrapped();
    public extern bool DomainsOpen { get; }
}
