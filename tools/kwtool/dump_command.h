#pragma once

// kwtool dump FILE: prints any object file (.kwb, .kwx, .kwz, or found by
// its first bytes) as KWX text.
int kwtoolDumpCommand(int argc, char** argv);
