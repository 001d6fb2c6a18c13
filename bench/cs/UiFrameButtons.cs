namespace Bench
{
    // A button whose class overrides none of the hooks.
    public class SilentButton : TrellisScriptedButton
    {
    }
}
