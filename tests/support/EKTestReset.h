#pragma once

// Puts all of the run's process-wide state back to how a fresh process has
// it: the settings values and run number, the executable folder, the HTTP
// client with its time-outs and the last call error, the log files and the
// log clock, the user-interface hooks, the cursor and the keep-alive timer,
// the session number, the user name and the client's text function, the program commands and
// file dialogs, the document counter, a requested halt and its handler, the form windows' text
// source and profile store, the grid-columns loader and the quick-filter builder.
// Covers the layers that the test program links; the others hold no state in it. Every fixture that
// touches any of that state calls it in SetUp, before its own set-up, and in TearDown, so that no
// test sees what another one left behind. No other thread of the test may be running.
void ResetRunState();
