// Framework callbacks: scripts derive from these classes and override the
// methods they want; the others do nothing.
[Native]
public class DeviceCallbacks
{
    public virtual extern void applicationWillResignActive();
    public virtual extern void applicationDidEnterBackground();
    public virtual extern void applicationWillEnterForeground();
    public virtual extern void applicationDidBecomeActive();
}

[Native]
public class LevelCallbacks
{
    public virtual extern void updateCamera(CameraSystem cameraSystem);
    public virtual extern void setOnScreenEntities(Level level);
}

[Native]
public class KeyValuePair
{
    public extern string Key { get; set; }
    public extern string Value { get; set; }
}

[Native]
public class KeyValuePairList
{
}

[Native]
public class NotificationProcessor
{
}

// A notification's user information, one pair per entry.
[Native]
public class DotNetNotificationProcessor : NotificationProcessor
{
    public virtual extern void processUserInfo(KeyValuePairList userInfo);
}
