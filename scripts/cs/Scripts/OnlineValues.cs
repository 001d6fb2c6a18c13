namespace Sample
{
    // Keeps two values in the online user cache once the player is online:
    // a text and a number are stored, read back and logged. Ten updates
    // after the title's client parameters are in (their "sampleGreeting" is
    // there; the online layer reloads its analytics settings from them
    // meanwhile) it logs the analytics event named by eventName with the
    // pairs of eventPairs (both set by the level).
    //
    // Once the cloud storage is online it also pushes a save slot of its
    // own (a short text with game metadata), pulls it back with validation,
    // compares and logs "online cloud pushed N" and "online cloud pulled N"
    // (N: the text's bytes).
    public class OnlineValues : DotNetComponent
    {
        private const string cloudSlot = "sample_save";
        private const string cloudText = "sample save: level 3, hero Tamsin";
        private const string cloudMetadata = "sample slot";
        private int cloudStep;
        private int cloudHandle = -1;
        private bool done;
        private bool eventLogged;
        private int updatesWithParameters;
        public string eventName;
        public KeyValuePairList eventPairs;

        public override void onUpdate(Duration duration)
        {
            LoamfastInterface online = LoamfastInterface.Instance;
            if (online == null || !online.getConnectedWrapped())
            {
                return;
            }
            cloudSave(online);
            if (done)
            {
                logEvent(online);
                return;
            }
            done = true;
            bool stored = online.setUserCacheVariableAsStringWrapped("hero", "Tamsin");
            stored = online.setUserCacheVariableAsIntWrapped("level", 3) && stored;
            if (!stored)
            {
                Debug.WriteLine("online kv: the values were not stored");
            }
            string hero = online.getUserCacheVariableAsStringWrapped("hero", "none");
            int level = online.getUserCacheVariableAsIntWrapped("level", -1);
            Debug.WriteLine("online kv hero=" + hero);
            Debug.WriteLine("online kv level=" + level.ToString());
            logEvent(online);
        }

        // 0: waiting for the cloud, 1: pushing, 2: pulling, 3: done.
        private void cloudSave(LoamfastInterface online)
        {
            if (cloudStep == 0)
            {
                if (online.getCloudStorageConnectionStatusWrapped() != 3)
                {
                    return;
                }
                cloudHandle = online.beginCloudStoragePushTextWrapped(cloudSlot, cloudText, cloudMetadata);
                cloudStep = cloudHandle == -1 ? 3 : 1;
                if (cloudHandle == -1)
                {
                    Debug.WriteLine("online cloud: the push was refused");
                }
                return;
            }
            if (cloudStep == 3 || !online.isTaskCompleteWrapped(cloudHandle))
            {
                return;
            }
            int error = online.getTaskErrorCodeWrapped(cloudHandle);
            string result = online.getCloudStorageTextResultWrapped(cloudHandle);
            if (cloudStep == 1)
            {
                if (result != cloudText)
                {
                    Debug.WriteLine("online cloud: the push failed with " + error.ToString());
                    cloudStep = 3;
                    return;
                }
                Debug.WriteLine("online cloud pushed " + byteCount(result).ToString());
                cloudHandle = online.beginCloudStoragePullTextWrapped(cloudSlot);
                cloudStep = cloudHandle == -1 ? 3 : 2;
                if (cloudHandle == -1)
                {
                    Debug.WriteLine("online cloud: the pull was refused");
                }
                return;
            }
            cloudStep = 3;
            if (result != cloudText)
            {
                Debug.WriteLine("online cloud: the pull failed with " + error.ToString());
                return;
            }
            Debug.WriteLine("online cloud pulled " + byteCount(result).ToString());
        }

        private static int byteCount(string text)
        {
            return text.Length;
        }

        private void logEvent(LoamfastInterface online)
        {
            if (eventLogged || eventName == null || eventPairs == null)
            {
                return;
            }
            if (online.getRemoteVariableAsStringWrapped("sampleGreeting", "") == "")
            {
                return;
            }
            updatesWithParameters = updatesWithParameters + 1;
            if (updatesWithParameters < 10)
            {
                return;
            }
            eventLogged = true;
            online.analyticsLogEventWrapped(eventName, eventPairs, false);
            Debug.WriteLine("online analytics event " + eventName);
        }
    }
}
