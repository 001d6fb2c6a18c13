#pragma once

// For test programs whose cases each need a process of their own: cases that
// start and stop the Core (it starts once per process), that must see the
// memory context or the classes before anything made them, or that end in
// a state the next case cannot start from.
//
// A program opts in by including this header in one of its files. Run as a
// whole (or with a filter that selects several cases), its main then starts
// the program again once per selected case, with a filter naming just that
// case, and sums up the results: a direct run gives what ctest gives, which
// runs the discovered cases one by one. A run that selects one case (ctest,
// a death test's child) runs it in place.

namespace kwtest {

// True once a file of the program included this header.
bool casesRunApart();
bool requestCasesApart();

// The opt-in, once per program however many files include the header (the
// support library leaves it out).
#ifndef KW_CASES_APART_SOURCE
inline const bool kCasesApart [[maybe_unused]] = requestCasesApart();
#endif

// Runs every case that the arguments select in a process of its own; the
// exit status of the whole (0 when every case passed). -1 when the
// arguments select at most one case (run it in place then).
int runCasesApart(int argc, char** argv);

}  // namespace kwtest
