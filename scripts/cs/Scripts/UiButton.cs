namespace Sample
{
    // The sample menu's button: logs "ui click NAME" for each click while it
    // is enabled (NAME is set by the menu's file) and shows the click on the
    // wipe sprite (the menu file's wipe), whose wipe it completes. It logs
    // "ui menu open SampleMenu" once the interface says its menu is open.
    public class UiButton : TrellisScriptedButton
    {
        public string buttonName;
        public TrellisVisual wipe;
        private bool menuSeenOpen;

        public override void onClick()
        {
            if (getEnabled() && getVisual() != null)
            {
                Debug.WriteLine("ui click " + buttonName);
                TrellisScriptInterfaceBindings ui = TrellisScriptInterfaceBindings.Instance;
                if (ui != null && wipe != null)
                {
                    ui.setWipeProgressWrapped(wipe, 1.0f);
                }
            }
        }

        public override void onUpdate()
        {
            if (menuSeenOpen)
            {
                return;
            }
            TrellisScriptInterfaceBindings ui = TrellisScriptInterfaceBindings.Instance;
            if (ui != null && ui.isMenuOpenWrapped("SampleMenu"))
            {
                menuSeenOpen = true;
                Debug.WriteLine("ui menu open SampleMenu");
            }
        }
    }
}
