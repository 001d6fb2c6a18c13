// The online layer for scripts: the interface's operations (each runs the
// engine's native of its name), the online value types and the bases a
// script extends for its own messages, save metadata, commerce items and
// profiles. Failures give the failure value of the operation: false, -1
// for a task handle, null or the default the script passed.
[Native]
public class LoamfastInterface
{
    public static extern LoamfastInterface Instance { get; }

    public extern bool haveLoamfastWrapped();
    public extern object getLoamfastArchiveNamesWrapped();
    public extern bool isLoggedInWrapped();
    public extern string getUsernameWrapped();
    public extern bool checkSharedCredentialsWrapped();
    public extern bool getConnectedWrapped();
    public extern int getUserConnectionStatusWrapped();
    public extern void reconnectWrapped();
    public extern bool LogOnWrapped(string userName, string password);
    public extern void LogOffWrapped();
    public extern Script_lfLong getUserIdWrapped();
    public extern Script_lfLong getAnonymousUserIdWrapped();
    public extern void displayUserInterfaceWithoutSettingsWrapped(int screen);
    public extern void forceLoamfastUpdateWrapped();

    // Tasks.
    public extern int checkTaskStatusWrapped(int handle);
    public extern int getTaskErrorCodeWrapped(int handle);
    public extern bool isTaskCompleteWrapped(int handle);
    public extern void endTaskWrapped(ref int handle);
    public extern int startGetServerTimeTaskWrapped();
    public extern object getServerTimeWrapped();

    // Cloud storage.
    public extern int getCloudStorageConnectionStatusWrapped();
    public extern bool getCloudStorageFileInfoWrapped(string fileName, Script_lfCloudStorageFileInfo info);
    public extern bool getCloudStorageFileConflictStatusWrapped(string fileName, ref int status);
    public extern int transitionAnonymousCloudStorageToLoggedInUserWrapped();
    public extern int beginCopyFromOthersCloudStorageWrapped(Script_lfLong userId, string from, string to);
    public extern int beginGetFriendMetadataWrapped(Script_lfLong friendId, string fileName, SaveMetadataBase metadata);

    // Remote and user-cache variables: the value stored, else the default.
    public extern int getRemoteVariableAsIntWrapped(string key, int defaultValue);
    public extern float getRemoteVariableAsFloatWrapped(string key, float defaultValue);
    public extern string getRemoteVariableAsStringWrapped(string key, string defaultValue);
    public extern int getUserCacheVariableAsIntWrapped(string key, int defaultValue);
    public extern float getUserCacheVariableAsFloatWrapped(string key, float defaultValue);
    public extern string getUserCacheVariableAsStringWrapped(string key, string defaultValue);
    public extern bool setUserCacheVariableAsIntWrapped(string key, int value);
    public extern bool setUserCacheVariableAsFloatWrapped(string key, float value);
    public extern bool setUserCacheVariableAsStringWrapped(string key, string value);

    // Friends and messages.
    public extern int startGetIncomingFriendInvitesWrapped();
    public extern int getNumIncomingFriendInvitesWrapped(int handle);
    public extern object getFriendsWithCurrentGameWrapped();
    public extern int beginGetMessagesWrapped();
    public extern object getMessagesOfTypeWrapped(LoamfastMessageBase type);
    public extern int sendMessageWrapped(LoamfastMessageBase message);

    // Content deployment and cross promotion.
    public extern bool getContentDeploymentEnabledWrapped();
    public extern string getContentGetFailedManifestNameWrapped();
    public extern void contentClearFailedManifestNameWrapped();
    public extern void lfContentUnmarkActiveManifestForDeleteOnActivateWrapped();
    public extern int startBackgroundDownloadWrapped();
    public extern bool isNewBackgroundDownloadedContentAvailableWrapped();
    public extern void retryFailedContentWrapped();
    public extern bool isAppInstalledWrapped(int application);
    public extern string lfGetCrossPromotionUrlWrapped(int a, int b);

    // Facebook.
    public extern void enableFacebookWrapped();
    public extern void facebookAppBecameActiveWrapped();
    public extern Script_lfFacebookActionParameters getDefaultFacebookActionWrapped();
    public extern bool facebookPostActionWrapped(Script_lfFacebookActionParameters action);
    public extern Script_lfFacebookPostParameters getDefaultFacebookPostWrapped();
    public extern bool facebookPostToWallWrapped(Script_lfFacebookPostParameters post);

    // Rewards and operator messages.
    public extern Script_lfMakeGoodRewardInfo getMakeGoodRewardWrapped();
    public extern void clearMakeGoodRewardWrapped();
    public extern string getEmergencyMessageWrapped(string language, int size);

    // Commerce and profiles (inactive here: no task, -1).
    public extern int requestInventoryListWrapped(int first, int count);
    public extern int setInventoryListWrapped(object items, int count);
    public extern int requestCurrencyBalancesWrapped(int count);
    public extern int setBalancesWrapped(object balances, int count);
    public extern object getCurrencyBalancesFromTaskWrapped(int handle, int count);
    public extern int setPlayerPublicProfileWrapped(LoamfastPlayerProfileBase profile);

    // Analytics.
    public extern void analyticsLogEventWrapped(string name, KeyValuePairList pairs, bool timed);
    public extern void analyticsSetCustomUserInformationWrapped(KeyValuePairList pairs);
    public extern void analyticsLogVirtualPurchaseWrapped(string item, int cost, int quantity, string currency,
                                                         KeyValuePairList pairs);
    public extern void analyticsLogRealPurchaseWrapped(int cost, string item, string store, int quantity,
                                                      string currency, KeyValuePairList pairs);
    public extern void analyticsLogRealPurchaseWrapped1(float cost, string item, string store, int quantity,
                                                       string currency, KeyValuePairList pairs);
    public extern void analyticsLogVirtualCurrencyAwardedWrapped(int amount, string currency, KeyValuePairList pairs);
    public extern void analyticsLogEmberlinEventWrapped(string name, KeyValuePairList pairs);

    // A save slot kept as text: pushed (the text and its game metadata),
    // pulled back into a buffer of the slot's file size with validation,
    // and, once the task is complete, its result (the slot's text, "" on
    // failure), which ends the task.
    public extern int beginCloudStoragePushTextWrapped(string fileName, string text, string metadata);
    public extern int beginCloudStoragePullTextWrapped(string fileName);
    public extern string getCloudStorageTextResultWrapped(int handle);
}

// A 64-bit user or item id.
[Native]
public class Script_lfLong
{
    public extern void constructor(int value);
    public extern bool equalTo(Script_lfLong other);
    public extern int getUpper32();
    public extern int getLower32();
    public extern void setUserID(int upper, int lower);
    public extern override string ToString();
}

[Native]
public class Script_lfFriendInfo
{
    public extern Script_lfLong UserId { get; }
    public extern Script_lfLong GamesOwnedSet0 { get; }
}

// What a game keeps with a cloud save: the object's own bytes (120 at
// most). A subclass may declare
//     public int getCapacity()        how many of the bytes it uses (0..120)
//     public void onBytesRewritten()  called once new bytes were copied in
// and the engine calls them in place of its own answers.
[Native]
public class SaveMetadataBase
{
}

[Native]
public class Script_lfCloudStorageFileInfo
{
    public extern void setLocalMetadata(SaveMetadataBase metadata);
    public extern void setCloudMetadata(SaveMetadataBase metadata);
    public extern SaveMetadataBase getLocalMetadata();
    public extern SaveMetadataBase getCloudMetadata();
}

[Native]
public class Script_lfFacebookActionParameters
{
}

[Native]
public class Script_lfFacebookPostParameters
{
}

[Native]
public class Script_lfMakeGoodRewardInfo
{
}

[Native]
public class Script_lfCommerceCurrency
{
}

// The extensible bases: a script class derives from them and adds fields.
[Native]
public class LoamfastCommerceBase
{
    public virtual extern void userInstantiate(bool constructing);
    public virtual extern void userRelease();
    public extern Script_lfLong OwnerId { get; set; }
    public extern Script_lfLong RecipientId { get; set; }
}

[Native]
public class LoamfastCustomProfileDataBase
{
    public virtual extern void userInstantiate(bool constructing);
    public virtual extern void userRelease();
    public extern Script_lfLong OwnerId { get; set; }
}

[Native]
public class LoamfastMessageBase
{
    public extern void parentCopy_internal(LoamfastMessageBase from);
    public virtual extern void userInstantiate(bool constructing);
    public virtual extern void userRelease();
    public virtual extern LoamfastMessageBase copy();
    public extern Script_lfLong SenderId { get; set; }
    public extern Script_lfLong RecipientId { get; set; }
}

[Native]
public class LoamfastPlayerProfileBase
{
    public virtual extern void userInstantiate(bool constructing);
    public extern Script_lfLong OwnerId { get; set; }
    public extern void setCustomData(LoamfastCustomProfileDataBase data);
    public extern LoamfastCustomProfileDataBase getCustomData();
}

[Native]
public class Script_lfInventoryItem
{
    public extern Script_lfLong ItemId { get; set; }
    public extern void setItemMetadata(LoamfastCommerceBase metadata);
    public extern LoamfastCommerceBase getItemMetadata();
}
