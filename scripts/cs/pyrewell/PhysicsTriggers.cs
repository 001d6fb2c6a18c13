// Trigger volumes: the entity that comes in gets an EnterTriggerMessage and
// the trigger's own entity an EntityEnterTriggerMessage naming it; leaving
// sends the two exit messages alike. The sender is the trigger's entity.
// The lifecycle calls are Component's.
[Native]
public class TriggerComponent : Component
{
    public extern void onMessageColliderUpdatedWrapped(MessageColliderUpdated message);
    public extern bool AllowCollision { get; }
}

[Native]
public class EnterTriggerMessage
{
}

[Native]
public class ExitTriggerMessage
{
}

[Native]
public class EntityEnterTriggerMessage
{
    public extern Entity EnterEntity { get; set; }
}

[Native]
public class EntityExitTriggerMessage
{
    public extern Entity ExitEntity { get; set; }
}
