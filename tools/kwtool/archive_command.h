#pragma once

// kwtool archive build OUT.kwa DIR [--compression raw|deflate|lzma]
//                      [--unit U] [--flags F] [--big-endian] [--no-names]
// kwtool archive list FILE
// kwtool archive extract FILE PATH OUT
//
// Returns the process exit code (0 success, 1 failure, 2 usage).
int kwtoolArchiveCommand(int argc, char** argv);
