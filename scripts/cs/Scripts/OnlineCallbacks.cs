namespace Sample
{
    // The sample's answers to the online service's events: when the
    // operators' emergency message becomes active it logs
    // "online emergency TEXT" with the English text.
    public class OnlineCallbacks : LoamfastCallbacks
    {
        public override void emergencyMessageAvailable()
        {
            LoamfastInterface online = LoamfastInterface.Instance;
            string text = online != null ? online.getEmergencyMessageWrapped("en", 256) : "";
            Debug.WriteLine("online emergency " + text);
        }
    }
}
