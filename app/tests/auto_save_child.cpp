// A program that works on one model with the automatic save and obeys its standard
// input: "m <value>" changes the model, "t" fires the timer. It answers each line with
// "ok", so the test knows how far it got before it kills the process.
#include <iostream>
#include <string>

#include "app/tests/auto_save_fakes.h"

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string backupFolder = argv[1], modelPath = argv[2], projectPath = argv[3];
    FakeClock clock;
    FakeModel model("Wall", modelPath);
    FakeAutoSaveHost host;
    host.project = projectPath;
    host.models = {&model};
    CAutoSave save(clock, host);
    save.SetBackupFolder(backupFolder);
    save.CheckAtStart();
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind("m ", 0) == 0)
            model.Change(line.substr(2));
        else if (line == "t")
            save.OnTick();
        std::cout << "ok" << std::endl;
    }
    return 0;
}
