#pragma once
// Ring of the ten most recently entered procedure names of all threads,
// shown when the program crashes.
#include <string>

void setLastProcedure(const char* pProcName);
// The most recent name; empty before the first record.
std::string getLastProcedure();
// The recorded names of slots 0 up to the index, each followed by "|".
std::string getLastProcedures();
// The slot the next name goes into: -1 before the first record, then 1 to 10.
int lastProcedureIndex();

// The crash text: "Unhandled Exception! Last procedure=" with the most recent
// name, the index and all ten slots. Async-signal-safe: it formats into a
// buffer reserved in advance and takes no lock.
const char* catchUnhandledException();
// Installs the crash handlers with catchUnhandledException as their text.
void installCatchUnhandledException();
