/* The deepest folder the package's Python 3.12 runtime starts from, in UTF-16 units.  Its path
   set-up joins the program's folder with the names of the files it looks for there in a buffer
   of 256 characters, "\python312._pth" (15) being the longest: 241 starts, 242 fails with
   "error evaluating path" (measured).  The launcher names the limit in its start-up log; the
   setup refuses a deeper folder (scripts/windows_setup.nsi reads the #define line below, which
   must keep its form); the tests read it too. */
#pragma once

#define Z47_DEEPEST_RUNTIME_FOLDER 241
