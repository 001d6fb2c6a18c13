// The sound layer for scripts. SoundSystem plays, stops and fades sounds by
// name (sound name first, then bank) or by CSound, sets pause levels,
// channel-group volumes and the audio session, and holds the listener
// position a script may give for the next sound update. CSound is a sound
// definition of a loaded bank; CSoundInstance one playback. Plays that
// cannot start answer null; positions default to (0, 0, 0) and volumes to
// 1. Vectors, durations and times answered are fresh values.
[Native]
public class SoundSystem
{
    public static extern void setMapStarting(bool starting);
    public static extern void stopSoundBySubSound(object subSound);
    public static extern void stopAllSounds();
    public static extern void setPauseState(int level, bool on);
    public static extern int getMostSignificantPauseState();
    public static extern void setChannelGroupVolume(string group, float volume);
    public static extern float getChannelGroupVolume(string group);
    public static extern bool isOtherAudioPlaying();
    public static extern void setDuckOtherAudio(bool duck);
    public static extern void setMixWithOtherAudio(bool mix);
    public static extern void restoreAudioSession();
    public static extern CSound getSoundWrapped(string sound, string bank);
    public static extern CSound getSoundWrapped1(string sound, Entity entity);
    public static extern CSoundInstance playSoundWrapped(CSound sound);
    public static extern CSoundInstance playSoundWrapped1(CSound sound, Entity entity);
    public static extern CSoundInstance playSoundWrapped2(CSound sound, Entity entity, Vector3 position);
    public static extern CSoundInstance playSoundWrapped3(CSound sound, Entity entity, Vector3 position, float volume);
    public static extern CSoundInstance playSoundWrapped4(string sound);
    public static extern CSoundInstance playSoundWrapped5(string sound, Entity entity);
    public static extern CSoundInstance playSoundWrapped6(string sound, Entity entity, Vector3 position);
    public static extern CSoundInstance playSoundWrapped7(string sound, Entity entity, Vector3 position, float volume);
    public static extern CSoundInstance playSoundWrapped8(string sound, string bank);
    public static extern CSoundInstance playSoundWrapped9(string sound, string bank, Entity entity);
    public static extern CSoundInstance playSoundWrapped10(string sound, string bank, Entity entity, Vector3 position);
    public static extern CSoundInstance playSoundWrapped11(string sound, string bank, Entity entity, Vector3 position,
                                                           float volume);
    public static extern void playCollisionImpactSoundWrapped(int material, int otherMaterial, float speed,
                                                              Vector3 position);
    public static extern void playCombatImpactSoundWrapped(int material, Vector3 position, float intensity);
    public static extern void playMaterialDeathSoundWrapped(int material, Vector3 position, float volume);
    public static extern bool isPlayingWrapped(CSoundInstance instance);
    // Fading out; the second form stops at once when fade is false. Both
    // answer true.
    public static extern bool stopSoundWrapped(CSoundInstance instance);
    public static extern bool stopSoundWrapped1(CSoundInstance instance, bool fade);
    public static extern void stopSoundByEntityWrapped(CSound sound, Entity entity, bool fade);
    // To volume 1 over 1 second unless given; stopping at the end only when
    // asked.
    public static extern void fadeSoundToVolumeWrapped(CSoundInstance instance);
    public static extern void fadeSoundToVolumeWrapped1(CSoundInstance instance, float volume);
    public static extern void fadeSoundToVolumeWrapped2(CSoundInstance instance, float volume, float seconds);
    public static extern void fadeSoundToVolumeWrapped3(CSoundInstance instance, float volume, float seconds,
                                                        bool stopOnComplete);
    public extern Vector3Const ListenerPosition { get; set; }
}

[Native]
public class CSound
{
    public extern void initializeWrapped(object bank);
    public extern bool unloadSoundWrapped();
    public extern CSoundInstance playSoundWrapped(Entity entity, Vector3 position, float volume);
    public extern void stopSoundWrapped();
    public extern string Name { get; set; }
    public extern object SubSoundList { get; set; }
    public extern object CurrentlyPlayingSounds { get; }
    public extern int Priority { get; set; }
    public extern int Pitch { get; set; }
    public extern int PitchRandomnessRange { get; set; }
    public extern int MaxPlaybacks { get; set; }
    public extern int PlayPercentage { get; set; }
    public extern int DuckingGroup { get; set; }
    public extern float Volume { get; }
    public extern float VolumeRandomnessRange { get; }
    public extern object SpeakerVolumes { set; }
    public extern int NumSubSoundsToLoad { get; }
    public extern float Max3d { get; set; }
    public extern float Min3d { get; set; }
    public extern Duration FadeIn { get; }
    public extern Duration FadeOut { get; }
    public extern Duration Delay { get; }
    public extern float DuckingAmount { get; }
    public extern string ChannelGroupName { get; set; }
    public extern string SoundGroupName { get; set; }
    public extern float ConeInsideAngle { get; set; }
    public extern float ConeOutsideAngle { get; set; }
    public extern float ConeOutsideLevel { get; set; }
    public extern bool EdcSynced { get; set; }
    public extern bool Initialized { get; set; }
    public extern bool ShouldLoad { get; set; }
    public extern bool IsStreamed { get; set; }
    public extern int ThreeDBehavior { get; set; }
    public extern bool Streaming { get; set; }
    public extern bool Looping { get; set; }
    public extern bool DuckingInverted { get; set; }
    public extern bool UseDuckingGainDirectly { get; set; }
    public extern int PauseType { get; }
    public extern int PlayFeature { get; set; }
    public extern int PlayBehavior { get; set; }
    public extern bool Mute { get; set; }
    public extern bool Solo { get; set; }
    public extern bool PlayingAdditionalSounds { get; set; }
}

[Native]
public class CSoundInstance
{
    public extern void tryPlayWrapped();
    public extern void stopSoundWrapped();
    public extern void setPausedWrapped(bool paused);
    public extern void updatePausedWrapped(int level);
    public extern void updateVolumeWrapped();
    public extern float getBaseVolumeWrapped();
    public extern void setInterleavedVolumeWrapped(float a, float b, float c, float d, float e);
    public extern void getInterleavedVolumeWrapped(ref float a, ref float b, ref float c, ref float d, ref float e);
    public extern float getPitchWrapped();
    public extern void setPitchWrapped(float pitch);
    public extern void setPositionWrapped(float seconds);
    public extern uint getProgressWrapped();
    public extern bool getAdditionalSoundsPlayingWrapped();
    public extern void userReleaseWrapped();
    public extern Entity Entity { get; set; }
    public extern CSound Sound { set; }
    public extern object SubSound { set; }
    public extern CSound NextSound { set; }
    public extern float RawPcmVolume { get; }
    public extern Time FirstTryPlayTime { get; set; }
    public extern Time SoundBufferStartTime { get; set; }
    public extern Duration SoundBufferDuration { get; set; }
    public extern Time StartEdcTime { get; set; }
    public extern float DistanceToFocus { get; set; }
    // Read as fresh read-only copies; set from either vector kind.
    public extern Vector3Const Position { get; set; }
    public extern Vector3Const Forward { get; set; }
    public extern bool Loading { get; set; }
    public extern bool Paused { get; }
    public extern bool PositionUpdatedExternally { get; set; }
    public extern bool FirstUnpauseFadeIn { get; set; }
    public extern uint Length { get; }
    public extern bool IsDelayed { get; set; }
    public extern float InitialVolume { get; set; }
    public extern float FadeVolume { get; set; }
    public extern float DuckingVolume { get; set; }
    public extern float Attenuation3dVolume { get; set; }
    public extern object AdditionalSoundInstances { get; }
}
