namespace Sample
{
    // The game's progress on the device: how many times the sample level
    // ran, kept in the save "mem:/save/progress.kwx" as the pair
    // ("runs", N). It logs the device's tier when the level starts
    // ("game device high-end true") and the count ("save runs N"), and
    // writes the new count when the level ends. A save that loads but holds
    // no readable count (another file, an edited value) is reported and not
    // written over in that run, so its backup stays as it was. The count
    // stops at the largest int.
    public class GameProgress : DotNetComponent
    {
        private const string savePath = "mem:/save/progress.kwx";
        private const int mostRuns = 2147483647;
        private SaveData save;
        private int runs;
        private bool keepSave;

        public override void onInitialize()
        {
            Wyl3DeviceSettings device = Wyl3GameData.getDeviceSettings();
            bool highEnd = device != null && device.IsHighEndDevice;
            Debug.WriteLine("game device high-end " + (highEnd ? "true" : "false"));
            save = new SaveData();
            runs = 0;
            keepSave = false;
            if (save.initialize(savePath))
            {
                KeyValuePair kept = save.getObjectByName("progress") as KeyValuePair;
                int count = -1;
                if (kept != null && kept.Key == "runs" && kept.Value != null)
                {
                    // int.Parse reads what it can; only a count written as
                    // this script writes one is taken.
                    count = int.Parse(kept.Value);
                    if (count.ToString() != kept.Value)
                    {
                        count = -1;
                    }
                }
                if (count < 0)
                {
                    keepSave = true;
                    Debug.WriteLine("save holds no readable \"progress\"; it is not written over in this run");
                }
                else
                {
                    runs = count;
                }
            }
            if (runs < mostRuns)
            {
                runs = runs + 1;
            }
            Debug.WriteLine("save runs " + runs.ToString());
        }

        public override void onDeinitialize()
        {
            if (save == null || !save.isInitialized())
            {
                return;
            }
            if (keepSave)
            {
                save.deinitialize();
                save = null;
                return;
            }
            KeyValuePair progress = new KeyValuePair();
            progress.Key = "runs";
            progress.Value = runs.ToString();
            save.addObject(progress, "progress");
            save.writeSaveDataToKwx();
            save.deinitialize();
            save = null;
        }
    }
}
