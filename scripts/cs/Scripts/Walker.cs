namespace Sample
{
    // Moves its entity every update through its transform: speed units a
    // second along its forward axis, and a turn of turn degrees a second
    // about its up axis (the first of the rotation's three angles). Every
    // 30th update logs the entity's world position.
    public class Walker : DotNetComponent
    {
        public float speed = 1.0f;
        public float turn = 0.0f;
        int updates;

        public override void onUpdate(Duration duration)
        {
            Entity entity = Entity;
            TransformComponent transform = entity != null ? entity.TransformComponent : null;
            if (transform == null) return;
            float step = duration.get();
            Vector3 forward = transform.getWorldForwardWrapped();
            float distance = speed * step;
            transform.moveWrapped(forward.X * distance, forward.Y * distance, forward.Z * distance);
            transform.rotateDegreesWrapped(turn * step, 0.0f, 0.0f);
            updates = updates + 1;
            if (updates % 30 == 0)
            {
                Vector3 p = transform.getPositionWrapped();
                Debug.WriteLine("Walker: at " + p.X.ToString() + " " + p.Y.ToString() + " " + p.Z.ToString());
            }
        }
    }
}
