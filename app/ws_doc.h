// The project document (template 132): the project workspace on the framework's
// document. It creates and opens projects, lists models, writes the project file after
// every change and drives the project tree in the main frame's Project pane.
#pragma once

#include <array>
#include <string>

#include "exchange/job/job_data_set.h"
#include "orientation/camera/camera.h"
#include "platform/ui/document.h"
#include "workspace/project/project_workspace.h"

class CWSView;

class CWSDoc : public platform::Document, public CProjectWorkspace {
public:
    CWSDoc();
    ~CWSDoc() override;

    // Asks name and place, makes the project folder and file.
    bool OnNewDocument() override;
    // Opens a project file, or makes a project beside a legacy model file.
    bool OnOpenDocument(const std::string& path) override;
    // The project file is written through its DOM only.
    bool OnSaveDocument(const std::string&) override { return true; }
    void Serialize(platform::Archive&) override {}
    // Stores the tree state, saves, closes every model and detaches the tree.
    void OnCloseDocument() override;

    bool AddModelToProject(const std::string& modelPath, int childFlag);
    void StoreTreeState();
    void RebuildTree(int hint1, int hint2);
    void AttachTreeView();
    void DetachTreeView();
    // File Open (57601): picks a model file and lists it (copying it in when it lies
    // outside the project), then opens it.
    void OnAddModel();

    // ---- a project from an imaging total station's job folder (ws_instrument_data.cpp)
    // The job file chosen: its folder becomes the instrument-data folder, its title the job.
    void SetInstrumentJobFile(const std::string& path);
    // Reads the job's files and writes the angle file beside each image; false when the
    // job files are damaged.
    bool ReadInstrumentJob();
    // The job, then the built-in camera's orientation and camera files, and the
    // exterior-orientation file of every image with an angle file; false (with the
    // reader's message) ends the build before any model is made.
    bool ReadInstrumentCameras();
    // One model per job and one hidden station model per station, with the station's
    // images, their cameras and orientation files.
    void BuildFromInstrumentData();

    CJobDataSet m_instrumentJob;
    std::string m_instrumentFolder;  // ends with '/'
    std::string m_instrumentJobName;
    int m_fromInstrumentData = 0;
    // By camera slot: tele, wide, and their mirrored copies "CameraInfoTR", "CameraInfoWR".
    std::array<CCamera, 4> m_instrumentCameras;
};

// The open-file dialog for a job file; empty when cancelled.
std::string SelectInstrumentJobFile();

// The project tree view of the main frame's Project pane, or null.
CWSView* GetProjectTreeView();
