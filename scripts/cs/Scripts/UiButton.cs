namespace Sample
{
    // The sample menu's button: logs "ui click NAME" for each click while it
    // is enabled (NAME is set by the menu's file).
    public class UiButton : TrellisScriptedButton
    {
        public string buttonName;

        public override void onClick()
        {
            if (getEnabled() && getVisual() != null)
            {
                Debug.WriteLine("ui click " + buttonName);
            }
        }
    }
}
