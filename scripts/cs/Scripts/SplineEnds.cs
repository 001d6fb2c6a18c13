namespace Sample
{
    // Logs, when the level ends, how many control points the spline
    // follower of its entity holds ("SplineEnds: NAME has N points").
    public class SplineEnds : DotNetComponent
    {
        SplineFollowComponent spline;

        public override void onComponentAdded(Component added)
        {
            SplineFollowComponent found = added as SplineFollowComponent;
            if (found != null)
            {
                spline = found;
            }
        }

        public override void onDeinitialize()
        {
            if (spline == null)
            {
                Debug.WriteLine("SplineEnds: " + Entity.Name + " has no spline follower");
                return;
            }
            kwObjectList points = spline.ControlPoints as kwObjectList;
            int count = points != null ? points.Count : 0;
            Debug.WriteLine("SplineEnds: " + Entity.Name + " has " + count.ToString() + " points");
        }
    }
}
