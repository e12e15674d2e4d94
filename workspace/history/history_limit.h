// Where new undo histories take their limit from: the application answers with its
// "UndoRedoLimitNumber" setting; without a host (or with a value below 1) the limit is 5.
// Apart from history.h, which nearly every unit includes, so that the program's side stays
// out of it.
#pragma once

class HistoryLimitHost {
public:
    virtual ~HistoryLimitHost() = default;
    // Asked by each history made or reset, from any thread.
    virtual int UndoRedoLimit() const = 0;
};

// The host in force (not owned); nullptr: the default limit.
void SetHistoryLimitHost(const HistoryLimitHost* host);
