namespace Sample
{
    // Plays one named skeletal animation (set by the level) on the
    // animation component of its entity from the first update on, and logs
    // when it started. The component is the one the entity reports added.
    public class Animator : DotNetComponent
    {
        public string animation = "walk";
        AnimationComponent component;
        bool playing;

        public override void onComponentAdded(Component added)
        {
            AnimationComponent found = added as AnimationComponent;
            if (found != null)
            {
                component = found;
            }
        }

        public override void onUpdate(Duration duration)
        {
            if (playing || component == null)
            {
                return;
            }
            playing = component.crossFadeWrapped(animation);
            if (playing)
            {
                Debug.WriteLine("Animator: " + Entity.Name + " plays " + animation);
            }
        }
    }
}
