namespace Sample
{
    // Keeps two values in the online user cache once the player is online:
    // a text and a number are stored, read back and logged.
    public class OnlineValues : DotNetComponent
    {
        private bool done;

        public override void onUpdate(Duration duration)
        {
            if (done)
            {
                return;
            }
            LoamfastInterface online = LoamfastInterface.Instance;
            if (online == null || !online.getConnectedWrapped())
            {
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
        }
    }
}
