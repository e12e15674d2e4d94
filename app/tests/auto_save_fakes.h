// Fakes for the automatic save: a clock fired by hand, the program around it, a model
// whose data is one line in its file, and a project that records what the recovery adds.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "app/auto_save.h"

class FakeClock : public AutoSaveClock {
public:
    void Start(int ms) override {
        running = true;
        interval = ms;
        ++starts;
    }
    void Stop() override { running = false; }
    bool running = false;
    int interval = 0;
    int starts = 0;
};

// The program as the automatic save sees it: the settings, the project, the models and
// the status texts shown, all set and read by the test.
class FakeAutoSaveHost : public AutoSaveHost {
public:
    bool IsEnabled() const override { return enabled; }
    int GetMinutes() const override { return minutes; }
    bool IsBusy() const override { return busy; }
    std::string GetProjectPath() const override { return project; }
    std::vector<BackupModel*> GetModels() override { return models; }
    void ShowStatus(const std::string& text) override { status.push_back(text); }
    bool enabled = true, busy = false;
    int minutes = 5;
    std::string project;
    std::vector<BackupModel*> models;
    std::vector<std::string> status;
};

class FakeModel : public BackupModel {
public:
    FakeModel(std::string name, std::string path, int child = 0)
        : name_(std::move(name)), path_(std::move(path)), child_(child) {}
    std::string GetModelName() const override { return name_; }
    std::string GetPathName() const override { return path_; }
    int GetChildModelFlag() const override { return child_; }
    bool IsChangedSinceBackup() const override { return changed_; }
    std::string GetBackupFolder() const override { return backupFolder_; }
    bool MakeBackupCopy(const std::string& backupFolder, std::string& superseded) override {
        bool ok = MakeModelBackupCopy(backupFolder, name_, backupFolder_, superseded,
                                      [this](const std::string& file) {
                                          // The model's own writer: a failure is its answer.
                                          std::ofstream out(file, std::ios::binary);
                                          out << data << "\n";
                                          return bool(out.flush());
                                      });
        if (ok)
            changed_ = false;
        ++copies;
        return ok;
    }
    void Change(const std::string& value) {
        data = value;
        changed_ = true;
    }
    std::string data;
    int copies = 0;

private:
    std::string name_, path_;
    int child_;
    bool changed_ = false;
    std::string backupFolder_;
};

class FakeProject : public RecoveryProject {
public:
    bool OpenProject(const std::string& path) override {
        opened = path;
        return openable;
    }
    void AddModelToProject(const std::string& modelPath, int childFlag) override {
        added.push_back(modelPath);
        childFlags.push_back(childFlag);
    }
    bool openable = true;
    std::string opened;
    std::vector<std::string> added;
    std::vector<int> childFlags;
};
