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
}
