#pragma once

// kwtool script import ASSEMBLY OUT.hgl: reads a compiled CLI assembly and
// writes the equivalent script library. Arguments after "script import".
int kwtoolScriptImport(int argc, char** argv);
