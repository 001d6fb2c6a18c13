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
            sendMessageWrapped(new Ping());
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
            sendMessageWrapped(new Pong());
        }
    }

    public class Listener : DotNetComponent
    {
        public void onPong(Pong pong)
        {
            Debug.WriteLine("Listener: pong");
        }
    }

    // A component whose update never returns, as a faulty script's may: the
    // step budget of a run ("DotNet/@stepLimit") ends it each frame with the
    // script machine's report, and the game goes on. The sample level does
    // not use it; the program's tests do.
    public class Spinner : DotNetComponent
    {
        public override void onUpdate(Duration duration)
        {
            int turns = 0;
            while (turns >= 0)
            {
                turns = (turns + 1) & 0x3FFFFFFF;
            }
        }
    }
}

namespace Sample
{
    // Drives the toy reader: switches it on and connects when the level
    // starts, updates it every frame with the frame time, reads the header
    // of each toy that arrives and logs arrivals (or the tag's error: a
    // damaged tag needs a reset) and departures.
    public class ToyWatcher : DotNetComponent
    {
        private int waiting;  // bit per slot: a header read was asked for

        public override void onStart()
        {
            PlinthController.Enabled = true;
            PlinthController.Connect = true;
            PlinthController.AntennaEnabled = true;
        }

        public override void onUpdate(Duration duration)
        {
            PlinthController.update(duration.get());
            kwObjectList tags = PlinthController.PlinthTags;
            if (tags == null)
            {
                return;
            }
            for (int slot = 0; slot < tags.Count; ++slot)
            {
                PlinthTag tag = (PlinthTag)tags[slot];
                int presence = tag.Presence;
                if (presence == (int)PlinthTagPresence.kJustArrived)
                {
                    tag.readTagData();
                    waiting |= 1 << slot;
                }
                else if (presence == (int)PlinthTagPresence.kJustDeparted)
                {
                    waiting &= ~(1 << slot);
                    Debug.WriteLine("toy departed " + slot);
                }
                else if ((waiting & (1 << slot)) != 0 && presence == (int)PlinthTagPresence.kPresent && tag.DoneReading)
                {
                    waiting &= ~(1 << slot);
                    int error = tag.Error;
                    if (error == (int)PlinthTagError.kNoError)
                    {
                        Debug.WriteLine("toy arrived " + slot + " " + tag.SerialNumber + " " + tag.ToyType);
                    }
                    else if (error == (int)PlinthTagError.kToyNeedsReset)
                    {
                        Debug.WriteLine("toy needs reset " + slot);
                    }
                    else
                    {
                        Debug.WriteLine("toy cannot be read " + slot + " (error " + error + ")");
                    }
                }
            }
        }
    }
}

namespace Sample
{
    // Plays the sample bank's chime once, a second into the level, through
    // the sound system, and logs whether it started.
    public class Chime : DotNetComponent
    {
        private float elapsed;
        private bool played;

        public override void onUpdate(Duration duration)
        {
            if (played) return;
            elapsed += duration.get();
            if (elapsed < 1.0f) return;
            played = true;
            CSoundInstance chime = SoundSystem.playSoundWrapped8("chime", "tones");
            Debug.WriteLine(chime != null ? "Chime: playing" : "Chime: no sound");
        }
    }
}
