namespace Sample
{
    // Beside the crates, once a second: a burst of the sample's sparks from
    // the level's world effects, the burst before it ended at once.
    public class Sparks : DotNetComponent
    {
        float waited = 1.0f;
        int spawned;
        VfxSpawnedEffectDotNetHandle last;

        public override void onUpdate(Duration duration)
        {
            waited += duration.get();
            if (waited < 1.0f)
            {
                return;
            }
            waited -= 1.0f;
            VfxSystem effects = Level.VfxWorld;
            if (effects == null)
            {
                return;
            }
            if (last != null)
            {
                effects.hardKill(last);
            }
            last = effects.spawn5("sparks.effect", new Vector3(3.0f, 2.0f, 0.5f), new Vector3(0.0f, 0.0f, 0.0f), 1.0f);
            spawned++;
            Debug.WriteLine("Sparks: spawned " + spawned);
        }
    }
}
