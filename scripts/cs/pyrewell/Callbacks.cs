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

[Native]
public class QrReaderCallback
{
    public virtual extern void onQrCodeFound(string text);
}

// Why the online service's user interface closed.
[Native]
public enum lfUserInterfaceReasonForClose
{
    LF_UI_STILL_OPEN = 0,
    LF_UI_CLOSE_LOGIN = 1,
    LF_UI_CLOSE_LOGOUT = 2,
    LF_UI_CLOSE_CANCEL = 3,
    LF_UI_CLOSE_TERMINATE_LOGIN = 4,
    LF_UI_CLOSE_UNKNOWN = 5,
    LF_UI_CLOSE_INVALID_TOKEN = 6,
    LF_UI_CLOSE_FACEBOOK_REAUTH = 7,
    LF_UI_CLOSE_MULTIPLE_LOG_ON = 8,
    LF_UI_CLOSE_AD_SHOWN_AND_ACCEPTED = 9,
    LF_UI_CLOSE_AD_NOT_SHOWN = 10,
}

// The online service's events: a script derives from it and overrides the
// ones it wants.
[Native]
public class LoamfastCallbacks
{
    public virtual extern void userInterfaceOpen();
    public virtual extern void userInterfaceClose(lfUserInterfaceReasonForClose reason);
    public virtual extern void connectionStatusChanged();
    public virtual extern void usernameChanged();
    public virtual extern void userLoggedOn(bool loggedOn);
    public virtual extern void userLoggedOff();
    public virtual extern void backgroundContentDownloadComplete();
    public virtual extern void backgroundContentDownloadFailed();
    public virtual extern void sharedCredentialsAccepted();
    public virtual extern void sharedCredentialsDenied();
    public virtual extern void facebookNeedsAuthorization();
    public virtual extern void facebookAuthorizationSucceeded();
    public virtual extern void facebookAuthorizationFailed();
    public virtual extern void makeGoodRewardReadyToClaim();
    public virtual extern void emergencyMessageAvailable();
    public virtual extern void emergencyMessageInvalid();
}
