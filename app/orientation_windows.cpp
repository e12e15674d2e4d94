/*
 * One object serves one model at a time as the host of its orientation runs: a run calls it to
 * show or hide reports, and the report windows call it back to start runs, save points or open
 * images of that model. It is made when the first model is set and holds the served model, the DLT
 * dialog and the report sheet. Another model moves the host pointer from the old run to the new
 * one, so a model must be detached while it still exists. The main frame can destroy the dialog
 * first, so a guarded pointer is asked before the dialog is used again.
 */
#include "app/orientation_windows.h"

#include <QPointer>
#include <QTimer>
#include <memory>

#include "app/main_frame.h"
#include "dialogs/option_dlgs.h"
#include "dialogs/orientation_report_dlgs.h"
#include "dialogs/orientation_setup_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/dialogs.h"

namespace {

class OrientationWindows : public COrientationHost, public ReportActions {
public:
    ~OrientationWindows() override {
        // Comes first so that the served model's run drops its pointer to this host while the
        // members still exist.
        SetDocument(nullptr);
        // The main frame took the dialog with it: only its window's memory is left.
        if (!dltAlive_)
            (void)dlt_.release();
    }

    // Only a change to null hides the windows. From model A to model B they stay as they are, and
    // just the host pointer and the target of the buttons move.
    void SetDocument(CMensuraDoc* doc) {
        if (doc == doc_)
            return;
        // The old model is used here, so it may not be deleted before the change.
        if (doc_)
            doc_->GetOrientationRun().SetHost(nullptr);
        doc_ = doc;
        if (!doc) {
            // The dialog is kept for the next DLT report; the sheet loses its window, but the
            // sheet object stays and can be created again.
            if (dltAlive_ && dlt_->IsCreated())
                dlt_->ShowWindow(false);
            sheet_.DestroyWindow();
            return;
        }
        doc->GetOrientationRun().SetHost(this);
        sheet_.SetActions(this);
        if (dltAlive_)
            dlt_->SetActions(this);
    }

    CMensuraDoc* document() const { return doc_; }

    // Only the orientation is set anew; pages, layer and fiducial flag keep what ShowReportSheet
    // gave them. A model that is not served, or a sheet that is not on show, is left alone.
    void RefreshAfterUndo(CMensuraDoc* doc) {
        if (!doc || doc != doc_ || !sheet_.IsWindowVisible())
            return;
        sheet_.SetReportOrientation(&doc->m_orientation);
        sheet_.Create(GetMainFrame());
    }
    CReportOriSheet& sheet() { return sheet_; }
    CReportDltDlg* dlt() { return dltAlive_ ? dlt_.get() : nullptr; }

    // ---- COrientationHost
    bool HasDltReport() const override { return true; }
    void HideDltReport() override {
        if (dltAlive_ && dlt_->IsCreated())
            dlt_->ShowWindow(false);
    }
    void ShowDltReport(const COrientation& orientation, const std::string& layer) override {
        // True before the first DLT report and again once the main frame has destroyed the dialog.
        // In the second case dlt_ still holds the dead address, so it is released: assigning over
        // it would delete the dialog twice.
        if (!dlt_ || !dltAlive_) {
            (void)dlt_.release();
            dlt_ = std::make_unique<CReportDltDlg>(GetMainFrame());
            // The QPointer turns null by itself when the dialog is destroyed, which a unique_ptr
            // cannot do.
            dltAlive_ = dlt_.get();
            dlt_->Create(GetMainFrame());
            dlt_->SetActions(this);
        }
        dlt_->m_strLayer = layer;
        dlt_->SetOrientation(&orientation);
        dlt_->ShowWindow(true);
    }
    bool HasReportSheet() const override { return true; }
    void DestroyReportSheet() override { sheet_.DestroyWindow(); }
    void ShowReportSheet(int kind, const COrientation& orientation, const std::string& layer,
                         bool fiducialPages) override {
        // The old window goes first and the new one is made last, so all the settings between are
        // in place when the window is built.
        sheet_.DestroyWindow();
        sheet_.SetPages(kind);
        sheet_.m_strControlLayer = layer;
        sheet_.m_bFiducialPages = fiducialPages ? 1 : 0;
        sheet_.SetReportOrientation(&orientation);
        sheet_.SetCurrentRow(kind == 0 ? 0 : -1);
        sheet_.SetActions(this);
        sheet_.Create(GetMainFrame());
    }
    // The choice goes in as the dialog's starting value and is overwritten only on OK.
    bool AskControlPointCheck(const std::string& text, int& choice) override {
        CCheckGcpDlg dlg(GetMainFrame());
        dlg.m_strText = text;
        dlg.m_nChoice = choice;
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        choice = dlg.m_nChoice;
        return true;
    }
    // The sheet object lives on between reports, so its window decides whether there are records
    // to give; without one the answer is null.
    const std::vector<CXYZ>* GetReportRecords(bool cameraPositions) override {
        return sheet_.HasWindow() ? sheet_.Records(cameraPositions) : nullptr;
    }
    // With no model served there is nothing to save, which counts as success.
    bool SaveModifiedImageDocs() override { return !doc_ || doc_->SaveModifiedImageDocs(); }
    // The settings sheet over the served model's layers; the runs and the image documents
    // reach it through the model's own command.
    void OpenOrientationSettings(int page) override {
        if (doc_)
            doc_->OnOrientationSettings(page);
    }
    bool EditOrientationSettings(COrientationSettings& settings, int page) override {
        if (!doc_)
            return false;
        // The callbacks hold this local pointer instead of reading doc_, so they act on the model
        // the sheet was opened for even if the served model changes meanwhile.
        CMensuraDoc* doc = doc_;
        return RunOrientationSettingsSheet(
            settings, doc->m_layers, page, GetMainFrame(), [doc] { doc->OnLoadPointFile(); },
            [doc] {
                doc->InvalidateGLViewData();
                doc->UpdateAllViews(nullptr);
            });
    }
    void CloseStereoDocuments() override {
        if (doc_)
            ModelHost().CloseStereoDocuments(*doc_);
    }
    void RefreshViews() override {
        if (doc_)
            doc_->RefreshAllViews(nullptr, 0, nullptr);
    }

    // ---- CReportPointsHost
    bool AskSavePath(const std::string& folder, const std::string& defaultName,
                     const std::string& filter, std::string& path, int& type) override {
        platform::FileDialog dlg(false, {}, defaultName, filter);
        dlg.request().initial_folder = folder;
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        path = dlg.GetPathName();
        // The filter index less one is the caller's type: index 1 gives type 0, index 2 gives type
        // 1.
        type = dlg.filter_index() - 1;
        return true;
    }
    bool SelectPoints(const std::string& path, int, std::vector<CXYZ>& points,
                      bool& surveyingOrder) override {
        CSelectApaDlg dlg(GetMainFrame());
        // The marks are set in the caller's own vector and so remain after a cancel; on OK the
        // dialog's points replace the whole vector.
        for (CXYZ& p : points)
            p.selected = 1;
        dlg.SetPoints(points);
        dlg.m_strFileName = path;
        dlg.m_nLoadMode = 0;
        dlg.m_nCoordinateSystem = 0;  // the model's own order unless the user picks the other
        if (dlg.DoModal() != platform::kIdOk)
            return false;
        points = dlg.m_arPoints;
        surveyingOrder = dlg.m_nCoordinateSystem == 1;
        return true;
    }
    void Mark3DDataChanged() override {
        if (!doc_)
            return;
        // The display data is invalidated and the stereo views marked before the refresh, so that
        // the views do not draw from the old data.
        doc_->InvalidateGLViewData();
        ModelHost().MarkStereoViewsDirty(true, true, true);
        doc_->RefreshAllViews(nullptr, 0, nullptr);
    }

    // ---- ReportActions, on the model the windows report
    void RunBundle() override {
        if (doc_)
            doc_->GetOrientationRun().RunBundleOrientation(1, 1);
    }
    void RunDlt() override {
        if (doc_)
            doc_->GetOrientationRun().RunDltOrientation(1, 1);
    }
    // Not done here: the images open in the arrangement the page asks for, showing the whole
    // image (the program never gave the report these two steps).
    void OpenScreens() override {}
    void ShowPoint(const std::string&, const std::string&, bool) override {}
    void SelectOnlyImage(const std::string& image) override {
        if (!doc_)
            return;
        doc_->m_imageList.ClearSelection();
        doc_->m_imageList.Select(doc_->m_imageList.FindByFileNameNoCase(image), 1);
        doc_->CloseStaleImageDocuments();
    }
    bool OpenImage(int, const std::string& image, int arrangement) override {
        if (!doc_)
            return false;
        // A name that is not in the list gives a negative index, and the answer is false without
        // an attempt to open. The document is opened by the list's label, not by the name passed
        // in.
        const int tile = doc_->m_imageList.FindByFileNameNoCase(image);
        return tile >= 0 && doc_->OpenImageDocument(doc_->m_imageList.GetLabel(tile), arrangement);
    }
    // The pages' messages reach the model once the button's handler has returned.
    void Post(unsigned message) override {
        // The message is copied, but doc_ is read when the timer fires: after a detach nothing
        // happens, and after a change the new model gets the message.
        QTimer::singleShot(0, [this, message] {
            if (!doc_)
                return;
            CModelOrientation& run = doc_->GetOrientationRun();
            switch (message) {
                case kMsgRegisterBundlePoints:
                    run.RegisterBundlePoints();
                    break;
                case kMsgSaveBundlePoints:
                    run.SaveBundlePointsFile();
                    break;
                case kMsgRegisterCameraPositions:
                    run.RegisterCameraPositions();
                    break;
                case kMsgSaveCameraPositions:
                    run.SaveCameraPositionFile();
                    break;
                default:
                    break;
            }
        });
    }

private:
    // Not owned; null while no model is served.
    CMensuraDoc* doc_ = nullptr;
    std::unique_ptr<CReportDltDlg> dlt_;
    // The main frame owns the dialog's window and may end it first.
    QPointer<QDialog> dltAlive_;
    CReportOriSheet sheet_;
};

// Returns a reference to the pointer, so the functions below can both set and clear the single
// instance.
OrientationWindows*& TheOrientationWindows() {
    static OrientationWindows* windows = nullptr;
    return windows;
}

}  // namespace

void SetOrientationWindowsDocument(CMensuraDoc* doc) {
    if (!TheOrientationWindows()) {
        if (!doc)
            return;
        // Lives until the program ends them, before the main frame they belong to.
        TheOrientationWindows() = new OrientationWindows;
    }
    TheOrientationWindows()->SetDocument(doc);
}

// Compares before it lets go, so closing some other model leaves the reports of the served one
// alone.
void DetachOrientationWindows(CMensuraDoc* doc) {
    if (TheOrientationWindows() && doc && TheOrientationWindows()->document() == doc)
        TheOrientationWindows()->SetDocument(nullptr);
}

void RefreshOrientationWindowsAfterUndo(CMensuraDoc* doc) {
    if (TheOrientationWindows())
        TheOrientationWindows()->RefreshAfterUndo(doc);
}

void EndOrientationWindows() {
    // Deleting null does nothing, so a call before first use or a second call has no effect.
    delete TheOrientationWindows();
    TheOrientationWindows() = nullptr;
}

CReportOriSheet* GetReportOriSheet() {
    return TheOrientationWindows() ? &TheOrientationWindows()->sheet() : nullptr;
}

// Can be null after first use too: until the first DLT report, and once the main frame has
// destroyed the dialog.
CReportDltDlg* GetReportDltDlg() {
    return TheOrientationWindows() ? TheOrientationWindows()->dlt() : nullptr;
}
