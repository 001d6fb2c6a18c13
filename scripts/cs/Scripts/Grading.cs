namespace Sample
{
    // The level's colour grading: at frame 30 the look fades to the warm
    // table over a second, at frame 90 back to the identity table (through
    // the RendererSettingsComponent its entity reports added). At its first
    // update it logs which of the look's images and overlay are there
    // ("Grading: images tables true true, vignette true, overlay true"):
    // only a high-end device loads them.
    public class Grading : DotNetComponent
    {
        RendererSettingsComponent look;
        private const string warm = "textures:/look/lut_warm.kwz";
        private const string identity = "textures:/look/lut_identity.kwz";
        private int frame;

        public override void onComponentAdded(Component added)
        {
            RendererSettingsComponent found = added as RendererSettingsComponent;
            if (found != null)
            {
                look = found;
            }
        }

        public override void onUpdate(Duration duration)
        {
            if (frame == 0)
            {
                Debug.WriteLine("Grading: images tables " + present("system.ColorLUT1") + " " + present("system.ColorLUT2") +
                                ", vignette " + present("system.Vignette") + ", overlay " + present("cloudoverlay.overlay"));
            }
            if (frame == 30)
            {
                blendTo(warm);
            }
            else if (frame == 90)
            {
                blendTo(identity);
            }
            frame++;
        }

        private static string present(string name)
        {
            return ObjectHandleManager.getObjectByHandle(name) != null ? "true" : "false";
        }

        private void blendTo(string table)
        {
            if (look == null)
            {
                return;
            }
            look.blendToLUTWrapped(table, new Duration(1.0f));
            Debug.WriteLine("Grading: to " + table + " at frame " + frame.ToString());
        }
    }
}
