#pragma once

// kwtool image info FILE.png
// kwtool image raw FILE.png OUT.raw
// kwtool image convert IN.png OUT.png FORMAT
//
// PNG files through the engine's image loader, conversion graph and PNG
// saver. info prints "WIDTH HEIGHT FORMAT LEVELS" (FORMAT the registered
// pixel-format name); raw converts to "r8g8b8a8" and writes the pixels,
// rows top to bottom, with no header, and prints "WIDTH HEIGHT"; convert
// converts to FORMAT and saves a PNG. Paths are host paths.
//
// Returns the process exit code (0 success, 1 failure with a one-line
// reason on stderr, 2 usage).
int kwtoolImageCommand(int argc, char** argv);
