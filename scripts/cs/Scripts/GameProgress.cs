namespace Sample
{
    // The game's progress on the device: how many times the sample level
    // ran, kept in the save "mem:/save/progress.kwx" as the pair
    // ("runs", N). It logs the device's tier when the level starts
    // ("game device high-end true") and the count ("save runs N"), and
    // writes the new count when the level ends.
    public class GameProgress : DotNetComponent
    {
        private const string savePath = "mem:/save/progress.kwx";
        private SaveData save;
        private int runs;

        public override void onInitialize()
        {
            Wyl3DeviceSettings device = Wyl3GameData.getDeviceSettings();
            bool highEnd = device != null && device.IsHighEndDevice;
            Debug.WriteLine("game device high-end " + (highEnd ? "true" : "false"));
            save = new SaveData();
            runs = 0;
            if (save.initialize(savePath))
            {
                KeyValuePair kept = save.getObjectByName("progress") as KeyValuePair;
                if (kept != null && kept.Key == "runs")
                {
                    runs = int.Parse(kept.Value);
                }
            }
            runs = runs + 1;
            Debug.WriteLine("save runs " + runs.ToString());
        }

        public override void onDeinitialize()
        {
            if (save == null || !save.isInitialized())
            {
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
