namespace Sample
{
    // The developer tools from a script. On the first crate: every update
    // draws the frame-time display (DebugPerformance), a sphere around the
    // crate and a line up from it (the debug geometry's helpers). With
    // runFromScript set, the edit-time update asks the run/edit state
    // manager for run state, once (the argument does not matter).
    public class DebugTools : DotNetComponent
    {
        public bool runFromScript;

        public override void onSystemUpdate(Duration duration)
        {
            if (!runFromScript)
            {
                return;
            }
            LiveEditStateManager manager = LiveEditStateManager.Instance;
            if (manager != null && manager.CurrentState == 0)
            {
                Debug.WriteLine("DebugTools: the script asks for run state");
                manager.setRunStateWrapped1(false);
            }
        }

        public override void onStart()
        {
            LiveEditStateManager manager = LiveEditStateManager.Instance;
            Debug.WriteLine("DebugTools: running, state " + (manager != null ? manager.CurrentState : -1));
        }

        public override void onUpdate(Duration duration)
        {
            DebugPerformance performance = DebugPerformance.Instance;
            if (performance != null)
            {
                performance.updateWrapped();
            }
            Entity entity = Entity;
            TransformComponent transform = entity != null ? entity.TransformComponent : null;
            DebugGeometry geometry = DebugGeometry.Instance;
            if (transform == null || geometry == null)
            {
                return;
            }
            Vector3 p = transform.getPositionWrapped();
            geometry.drawSphereWrapped1(p, 0.6f, new Vector4(1.0f, 1.0f, 0.0f, 1.0f));
            geometry.drawLineWrapped2(p, new Vector3(p.X, p.Y, p.Z + 2.0f), new Vector4(1.0f, 0.0f, 1.0f, 1.0f), 1);
        }
    }
}
