#pragma once

// kwtool script SUBCOMMAND ...: script libraries.
//
//   call LIB.hgl [LIB2.hgl ...]
//     Starts the Core and the script runtime (empty name prefix), loads the
//     libraries once each in the order given (no native fallback, no import
//     callback), then reads lines "Namespace.Type.Method [int ...]" from
//     standard input: each calls that static method with the integers as
//     I4 arguments on a script thread until the thread ends, and prints
//     "0x%08x 0x%08x" (the result's type word and payload word), or
//     "error: <reason>" when the line cannot run. Exit status 0 when every
//     line ran, else 1.
int kwtoolScriptCommand(int argc, char** argv);
