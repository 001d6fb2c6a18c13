// Components. Every lifecycle call of a script component reaches the script
// class's override of the method of the same name; a method the script does
// not override does nothing.
[Native]
public partial class Component
{
}

[Native]
public class DotNetComponent : Component
{
    // The thread waits for the next frame, or for the seconds given. A call
    // made by the engine (an override) cannot wait: a message handler can.
    public extern void waitFrame();
    public extern void wait(float seconds);

    public extern void print(int value);

    public virtual extern void onCreate();
    public virtual extern void onDestroy();
    public virtual extern void onInitialize();
    public virtual extern void onPostInitialize();
    public virtual extern void onDeinitialize();
    public virtual extern void onStart();
    public virtual extern void onRun();
    public virtual extern void onEdit();
    public virtual extern void onEnabled();
    public virtual extern void onDisabled();
    public virtual extern void onUpdate(Duration duration);
    public virtual extern void onSystemUpdate(Duration duration);
    public virtual extern void onComponentAdded(Component component);
    public virtual extern void onComponentRemoved(Component component);
    public virtual extern void onScreenEnter();
    public virtual extern void onScreenExit();
}
