namespace Sample
{
    // Keeps two values in the online user cache once the player is online:
    // a text and a number are stored, read back and logged. Ten updates
    // after the title's client parameters are in (their "sampleGreeting" is
    // there; the online layer reloads its analytics settings from them
    // meanwhile) it logs the analytics event named by eventName with the
    // pairs of eventPairs (both set by the level).
    public class OnlineValues : DotNetComponent
    {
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
