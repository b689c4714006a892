#pragma once
// Every window of the program that other windows reach without linking it: the editors by
// object-type code, the other windows by their key in the opener table, and the logon.
// main() calls this once at start-up; tests that drive the real windows call the same
// function, so a key registered here is the key every caller finds.
void RegisterProgramWindows();

// Removes what RegisterProgramWindows set up (at exit and between tests).
void UnregisterProgramWindows();
