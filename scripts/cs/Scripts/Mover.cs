namespace Sample
{
    // Steers its entity by the "Horizontal" and "Vertical" axes (the stick
    // on the left half of the screen) and hops when "Jump" goes down: up at
    // once, back down after its hang time. Logs where it stands when a drag
    // ends and when it lands.
    public class Mover : DotNetComponent
    {
        private float speed = 3.0f;
        private float hopHeight = 1.0f;
        private bool moving;
        private float airborne;

        public override void onUpdate(Duration duration)
        {
            float seconds = duration.get();
            Entity entity = Entity;
            if (entity == null)
            {
                return;
            }
            float x = Input.getAxisWrapped("Horizontal");
            float y = Input.getAxisWrapped("Vertical");
            if (x != 0.0f || y != 0.0f)
            {
                entity.move(x * speed * seconds, y * speed * seconds, 0.0f, 0);
                moving = true;
            }
            else if (moving)
            {
                moving = false;
                report("Mover: stopped at ", entity);
            }
            if (airborne > 0.0f)
            {
                airborne = airborne - seconds;
                if (airborne <= 0.0f)
                {
                    airborne = 0.0f;
                    entity.move(0.0f, 0.0f, -hopHeight, 0);
                    report("Mover: landed at ", entity);
                }
            }
            else if (Input.getButtonDownWrapped("Jump"))
            {
                Duration hang = new Duration(0.5f);
                airborne = hang.get();
                entity.move(0.0f, 0.0f, hopHeight, 0);
                report("Mover: jump at ", entity);
            }
        }

        private static void report(string what, Entity entity)
        {
            Vector3Const p = entity.getPositionWrapped();
            Debug.WriteLine(what + p.X + " " + p.Y + " " + p.Z);
        }
    }
}
