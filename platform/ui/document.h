// Documents, views and document templates: the document holds the data and its file,
// views show it inside child frames, a template makes documents, frames and views of
// one kind, and the document manager chooses the template for a file.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/command.h"
#include "platform/ui/resources.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform {

class Archive;
class Document;
class DocTemplate;
class MdiChildFrame;

// A document: data, its file and its views.
class Document : public CommandTarget {
public:
    Document();
    ~Document() override;

    const std::string& GetPathName() const { return path_; }
    // Stores the path and makes the title the file name; `add_to_mru` also records it
    // in the application's recent-file list.
    virtual void SetPathName(const std::string& path, bool add_to_mru = true);
    const std::string& GetTitle() const { return title_; }
    virtual void SetTitle(const std::string& title);

    bool IsModified() const { return modified_; }
    virtual void SetModifiedFlag(bool modified = true);

    DocTemplate* GetDocTemplate() const { return template_; }
    const std::vector<View*>& GetViews() const { return views_; }
    void AddView(View* view);
    void RemoveView(View* view);
    // Calls OnUpdate of every view but `sender`.
    void UpdateAllViews(View* sender, LParam hint = 0, void* object = nullptr);

    // The document is deleted when its last view goes (the default).
    bool auto_delete() const { return auto_delete_; }
    void set_auto_delete(bool on) { auto_delete_ = on; }

    // File New: clears the contents; TRUE to go on.
    virtual bool OnNewDocument();
    // File Open: reads the file at `path` (the default runs Serialize on it).
    virtual bool OnOpenDocument(const std::string& path);
    // File Save: writes the document to `path` (the default runs Serialize).
    virtual bool OnSaveDocument(const std::string& path);
    // Closes every frame that shows the document, then deletes it.
    virtual void OnCloseDocument();
    // Empties the document's data; called before new, open and close.
    virtual void DeleteContents();
    // Asks to save a modified document: Yes saves (FALSE when saving failed), No
    // discards, Cancel returns FALSE. An unmodified document answers TRUE at once.
    virtual bool SaveModified();
    // Whether `frame` may close: asks SaveModified when it is the document's last frame.
    virtual bool CanCloseFrame(MdiChildFrame* frame);
    // Told before one of several frames of the document closes.
    virtual void PreCloseFrame(MdiChildFrame*) {}
    // Reads or writes the document's data through a stream; the default does nothing.
    virtual void Serialize(Archive& ar);

    // Save (to the current path, or Save As when there is none), Save As.
    bool DoFileSave();
    bool DoSave(const std::string& path, bool replace = true);
    // File Close: SaveModified, then OnCloseDocument.
    void OnFileClose();

    bool OnCmdMsg(unsigned id, CmdUI* ui) override;

private:
    friend class DocTemplate;
    std::string path_;
    std::string title_;
    bool modified_ = false;
    bool auto_delete_ = true;
    bool closing_ = false;
    DocTemplate* template_ = nullptr;
    std::vector<View*> views_;
};

// Makes documents, child frames and views of one kind. The resource number names the
// menu, accelerators and template string; the string's seven "\n"-separated fields are:
// window title, document name, File New name, filter name, filter extension, file-type
// id, file-type name.
class DocTemplate : public CommandTarget {
public:
    enum DocString {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };

    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    using FrameFactory = std::function<MdiChildFrame*()>;
    using ViewFactory = std::function<View*()>;

    DocTemplate(unsigned resource_id, DocumentFactory document, FrameFactory frame,
                ViewFactory view);
    ~DocTemplate() override;

    unsigned resource_id() const { return resource_id_; }
    // A field of the template string (from the string table, untranslated).
    std::string GetDocString(DocString index) const;
    // True when `path` ends with the filter extension (any letter case).
    bool MatchesExtension(const std::string& path) const;

    // Opens `path` in a new document with a frame (an empty path makes a new document);
    // null on failure, after the document's own message.
    virtual Document* OpenDocumentFile(const std::string& path, bool make_visible = true);
    // A new document without frame, owned by this template.
    Document* CreateNewDocument();
    // A new frame holding a new view of `document`, not yet shown.
    MdiChildFrame* CreateNewFrame(Document* document);
    // OnInitialUpdate of the frame's views and activation of the frame.
    void InitialUpdateFrame(MdiChildFrame* frame, Document* document, bool make_visible = true);

    std::vector<Document*> GetDocuments() const;
    void RemoveDocument(Document* document);  // deletes it
    bool HasDocument(const Document* document) const;

    // The template's accelerator table (a copy the program may filter); none when the
    // resources hold no table of the template's number.
    const std::vector<Accelerator>* accelerators() const;
    void set_accelerators(std::optional<std::vector<Accelerator>> table);

private:
    unsigned resource_id_;
    std::optional<std::vector<Accelerator>> accelerators_;
    int untitled_count_ = 0;
    DocumentFactory make_document_;
    FrameFactory make_frame_;
    ViewFactory make_view_;
    std::vector<std::unique_ptr<Document>> documents_;
};

// The templates that File New and File Open choose from.
class DocManager {
public:
    DocManager();
    ~DocManager();

    void AddDocTemplate(std::unique_ptr<DocTemplate> doc_template);
    const std::vector<std::unique_ptr<DocTemplate>>& templates() const { return templates_; }

    // An open document with this path is activated and returned; else the template whose
    // extension matches opens it (the first template when none does).
    Document* OpenDocumentFile(const std::string& path);
    // File New: one template makes a new document; with several the user picks one.
    Document* OnFileNew();
    // File Open: the open dialog over every template's filter, then OpenDocumentFile.
    void OnFileOpen();
    // The filter "name|*.ext|...|All Files (*.*)|*.*||" over the templates with one.
    std::string BuildFilter() const;

    std::vector<Document*> GetDocuments() const;
    // Asks every modified document; FALSE as soon as one is cancelled.
    bool SaveAllModified();
    // Saves every modified document without asking; FALSE when one failed.
    bool SaveAll();
    void CloseAllDocuments();

private:
    std::vector<std::unique_ptr<DocTemplate>> templates_;
};

}  // namespace platform
