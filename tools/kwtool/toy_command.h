#pragma once

// kwtool toy read TAG.bin [--key-text TEXT | --key-text-hex HEX]
// kwtool toy save TAG.bin DATA.bin OUT.bin [--key-text TEXT | --key-text-hex HEX]
// kwtool toy reset TAG.bin OUT.bin [--key-text TEXT | --key-text-hex HEX]
//
// A 1,024-byte tag image (block n at bytes 16n to 16n+15, as the reader
// returns it) goes onto slot 0 of the simulated reader and is read by the
// tag library until it is ready or has failed. read prints
//   status ok | status checksum-error STEP REGION AREA
//   current A0 A1
//   data HEX            (the 176-byte toy data, when the status is ok)
// save and reset print "result N" and "writes B1 B2 ..." (the blocks in the
// order the reader received their writes) and write the tag image as the
// reader holds it afterwards to OUT.bin. The key text goes to the setting
// "Plinth/@keyText" and must be 53 bytes; in hex (106 digits, any byte)
// it goes to "Plinth/@keyTextHex". Without either the placeholder is used:
// reads go on, saves and resets are refused (result 7).
//
// Returns the process exit code (0 done, 1 failure with a one-line reason,
// 2 usage).
int kwtoolToyCommand(int argc, char** argv);
