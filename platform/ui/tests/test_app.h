// A small program on the framework for the tests: two document kinds (notes and
// lists), each a text file, with a main frame built from resources.
#pragma once

#include <QPainter>
#include <QPointer>

#include <istream>
#include <stdexcept>
#include <string>

#include "platform/base/archive.h"
#include "platform/ui/application.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"

namespace platform::testing {

inline constexpr const char* kTestResources = R"(
STRINGTABLE
  57344 "Test App"
  200 "\nTest App\nNote\nNote Files(*.note)\n.NOTE\nTest.Note\nTest Note"
  201 "\nTest App\nList\nList Files(*.lst)\n.LST\nTest.List\nTest List"
  128 "Test App"
  57603 "Save the active document\nSave"
  40001 "Make the text louder\nLouder"
END
MENU 128
  POPUP "&File"
    ITEM 57600 "&New\tCtrl+N"
    ITEM 57601 "&Open...\tCtrl+O"
    ITEM 57603 "&Save\tCtrl+S"
    ITEM 57602 "&Close"
    SEPARATOR
    ITEM 57616 "Recent File"
    SEPARATOR
    ITEM 57665 "E&xit"
  END
  POPUP "&Edit"
    ITEM 40001 "&Louder"
    ITEM 40002 "&Shared"
    POPUP "&More"
      ITEM 40003 "&Deep"
    END
  END
END
ACCELERATORS 128
  "Ctrl+N" 57600
  "Ctrl+O" 57601
END
ACCELERATORS 200
  "Ctrl+L" 40001
  "Ctrl+O" 40002
END
TOOLBAR 300 "Standard"
  BUTTON 57600 new
  BUTTON 57603 save
  SEPARATOR
  BUTTON 40001
END
)";

// A document of one text, saved as it stands.
class TextDoc : public Document {
public:
    TextDoc() {
        OnCommand(40001, [this] {
            for (char& c : text)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            SetModifiedFlag();
            UpdateAllViews(nullptr, 1);
        });
        OnCommand(40002, [this] { ++shared_hits; });
        OnUpdateCommand(40001, [this](CmdUI& ui) { ui.Enable(!text.empty() && !locked); });
    }
    // Raw bytes, so tests can compare the file with the text as it stands.
    void Serialize(Archive& ar) override {
        if (ar.IsStoring()) {
            if (fail_store)
                throw std::runtime_error("the store fails");
            ar.Write(text.data(), text.size());
        } else {
            char buf[4096];
            text.clear();
            while (size_t n = ar.Read(buf, sizeof buf))
                text.append(buf, n);
        }
    }
    void DeleteContents() override { text.clear(); }

    std::string text;
    bool fail_store = false;  // storing throws, as a write error would
    bool locked = false;
    int shared_hits = 0;
};

class TextView : public View {
public:
    TextView() {
        OnCommand(40002, [this] { ++shared_hits; });
    }
    TextDoc* doc() const { return static_cast<TextDoc*>(GetDocument()); }
    void OnInitialUpdate() override {
        ++initial_updates;
        View::OnInitialUpdate();
    }
    void OnUpdate(View* sender, LParam hint, void* object) override {
        last_hint = hint;
        View::OnUpdate(sender, hint, object);
    }
    void OnDraw(DC& dc) override {
        ++draws;
        if (doc())
            dc.TextOut(10, 8, doc()->text);
    }
    int draws = 0;
    int initial_updates = 0;
    LParam last_hint = -1;
    int shared_hits = 0;
};

class TestApp : public Application {
public:
    TestApp() : Application("Test App") {
        LoadResources(kTestResources, "test");
        OnCommand(40002, [this] { ++shared_hits; });
        OnCommand(40003, [this] { ++deep_hits; });
    }
    bool InitInstance() override {
        SetRegistryKey("Kestra");
        LoadStdProfileSettings(4);
        AddDocTemplate(std::make_unique<DocTemplate>(
            200, [] { return std::make_unique<TextDoc>(); }, [] { return new MdiChildFrame; },
            [] { return new TextView; }));
        AddDocTemplate(std::make_unique<DocTemplate>(
            201, [] { return std::make_unique<TextDoc>(); }, [] { return new MdiChildFrame; },
            [] { return new TextView; }));
        frame = new MdiFrame;
        if (!frame->LoadFrame(128))
            return false;
        frame->LoadToolbar(300);
        frame->SetIndicators({0, 59137});
        frame->show();
        return true;
    }
    int ExitInstance() override {
        int r = Application::ExitInstance();
        delete frame;
        return r;
    }
    QPointer<MdiFrame> frame;
    int shared_hits = 0;
    int deep_hits = 0;
};

}  // namespace platform::testing
