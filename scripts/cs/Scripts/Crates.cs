namespace Sample
{
    // On each crate: logs the crate's first collision, with the entity it
    // touched, and every trigger the crate enters.
    public class CrateWatcher : DotNetComponent
    {
        bool touched;

        public void onCollisionMessage(CollisionMessage message)
        {
            if (touched)
            {
                return;
            }
            touched = true;
            Entity other = message.OtherEntity;
            Debug.WriteLine("CrateWatcher: " + Entity.Name + " touched " + (other != null ? other.Name : "nothing"));
        }

        public void onEnterTriggerMessage(EnterTriggerMessage message)
        {
            Debug.WriteLine("CrateWatcher: " + Entity.Name + " entered a trigger");
        }
    }

    // On a trigger volume: logs every entity that enters it.
    public class TriggerWatcher : DotNetComponent
    {
        public void onEntityEnterTriggerMessage(EntityEnterTriggerMessage message)
        {
            Entity entered = message.EnterEntity;
            Debug.WriteLine("TriggerWatcher: " + Entity.Name + " entered by " + (entered != null ? entered.Name : "nothing"));
        }
    }

    // On the level's settings entity: the level's physics world steps in
    // 1/240 s, eight steps a frame of 1/30 s. The sample's crates are
    // cubes of half an engine unit (1.27 cm in physics units), smaller than
    // what the world's default step of 1/60 s resolves: at that step a
    // falling crate passes through the ground in one step and never rests.
    public class PhysicsSteps : DotNetComponent
    {
        public override void onInitialize()
        {
            PhysicsSystem physics = Level.Physics;
            if (physics != null)
            {
                physics.FixedTimeStep = 1.0f / 240.0f;
                physics.MaxSubSteps = 10;
            }
        }
    }
}
