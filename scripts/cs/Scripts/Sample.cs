namespace Sample
{
    public class Ping : DotNetMessage
    {
    }

    public class Pong : DotNetMessage
    {
    }

    // Sends itself a Ping when the level starts; the handler runs on a
    // thread of its own, so it may wait, and logs after each wait before
    // it sends the Pong another component logs.
    public class Starter : DotNetComponent
    {
        public override void onStart()
        {
            Debug.WriteLine("Starter: started");
            sendMessage(new Ping());
        }

        public void onPing(Ping ping)
        {
            waitFrame();
            Debug.WriteLine("Starter: after waitFrame");
            wait(0.25f);
            Debug.WriteLine("Starter: after wait");
            ScriptFlow.YieldFrames(2);
            Debug.WriteLine("Starter: after YieldFrames");
            ScriptFlow.YieldSeconds(0.25f);
            Debug.WriteLine("Starter: after YieldSeconds");
            sendMessage(new Pong());
        }
    }

    public class Listener : DotNetComponent
    {
        public void onPong(Pong pong)
        {
            Debug.WriteLine("Listener: pong");
        }
    }
}
