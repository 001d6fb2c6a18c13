// The engine's file paths: media ("disc:"), directory, file and extension,
// and the texts joined from them. A null text reads as the empty text.
[Native]
public class kwFilePath
{
    public extern void userInstantiateWrapped(bool fromFile);
    public extern void userReleaseWrapped();
    public extern void setWrapped(string path);
    public extern void appendWrapped(string relativePath);
    public extern void setMediaWrapped(string media);
    public extern void setDirectoryWrapped(string directory);
    public extern void setFileWrapped(string file);
    public extern void setExtensionWrapped(string extension);
    public extern void setFileAndExtensionWrapped(string fileAndExtension);
    public extern string getMediaWrapped();
    public extern string getDirectoryWrapped();
    public extern string getMediaAndDirectoryWrapped();
    public extern string getFileWrapped();
    public extern string getExtensionWrapped();
    public extern string getFileAndExtensionWrapped();
    public extern bool isExtensionEqualWrapped(string extension);
    public extern string getPathWrapped();
    public extern string getNativePathWrapped();
    public extern string getNativeMediaWrapped();
    public static extern string getMediaNameWrapped(int media);
    public extern string getNativePrefixWrapped(int media);
    public extern object getNativeStorageDeviceTypeWrapped(int media);
    public extern string getNativeActivePrefixWrapped();
    public extern bool getNativeCaseSensitiveWrapped();
    public static extern bool isSeparatorWrapped(int c);
    public static extern int getStandardSeparatorWrapped();
}
