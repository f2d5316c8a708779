#pragma once
// Merges the lines of a file's track chunks into tick order as they are read.
// Each chunk's lines are in order of tick and event count already, so a merge
// of the chunks gives what a stable sort on those columns gives, without the
// memory of a sort.
#include <vector>

class DL_CHAIN;
class DL_LIST;

// The runs partition the list in turn: runStarts[0] is its first node and each
// run ends before the next run's first node. Ties keep the order of the runs.
void mergeTrackRuns(DL_LIST* list, const std::vector<DL_CHAIN*>& runStarts);
