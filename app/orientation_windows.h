// The orientation report windows of the main frame (the DLT report dialog, created once and
// shown or hidden, and the report sheet, whose window is made again for every report) as
// the host of the active model's orientation runs: the runs show their results there, and
// the windows' buttons act on that model.
#pragma once

class CMensuraDoc;
class CReportDltDlg;
class CReportOriSheet;

// The model whose orientation the windows serve; null hides the DLT dialog and ends the
// sheet's window. The windows are made on first use, owned by the program until
// EndOrientationWindows.
void SetOrientationWindowsDocument(CMensuraDoc* doc);
// A model that closes: the windows let go of it when they serve it.
void DetachOrientationWindows(CMensuraDoc* doc);
// After Undo or Redo of a model they serve: a shown report sheet is made again with its
// kind over the model's orientation as it now is.
void RefreshOrientationWindowsAfterUndo(CMensuraDoc* doc);
// At the end of the program, after its models have closed and before the main frame goes:
// the windows and their memory are let go.
void EndOrientationWindows();
// The windows, for the program's journeys and tests; null before first use.
CReportOriSheet* GetReportOriSheet();
CReportDltDlg* GetReportDltDlg();
