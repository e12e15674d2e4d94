/*
 * Ties documents to the templates that own them, the views that show them and the manager that
 * picks a template for a file. Opening runs through DocTemplate::OpenDocumentFile, which makes the
 * document, then its frame and view, then loads or clears the contents, and shows the frame last.
 * Saving runs from DoFileSave through DoSave to OnSaveDocument. Closing ends in OnCloseDocument,
 * which hands an auto-deleted document back to its template for deletion. Views and documents hold
 * plain pointers to each other, so each link must be cut before either end goes.
 */
#include "platform/ui/document.h"
#include "platform/ui/live_documents.h"

#include "platform/base/archive.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <unordered_set>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"

namespace platform {

namespace {

// Empty when no Application exists, so message boxes still work without one.
std::string AppTitle() {
    Application* app = Application::Get();
    return app ? app->app_name() : std::string();
}

}  // namespace

// ---- Document ----

namespace {
// Built on first use, inside the first Document constructor, so it outlives even a document with
// static lifetime.
std::unordered_set<const Document*>& LiveDocuments() {
    static std::unordered_set<const Document*> live;
    return live;
}
}  // namespace

// Only compares the address and does not dereference it, so a pointer to a deleted document may be
// asked about. A new document at a reused address counts as live.
bool IsLiveDocument(const Document* document) {
    return document != nullptr && LiveDocuments().count(document) != 0;
}

Document::Document() {
    LiveDocuments().insert(this);
    OnCommand(cmd::kFileSave, [this] { DoFileSave(); });
    // An empty path makes DoSave ask for a name.
    OnCommand(cmd::kFileSaveAs, [this] { DoSave({}); });
    OnCommand(cmd::kFileClose, [this] { OnFileClose(); });
}

Document::~Document() {
    // Views are unlinked here, not deleted; they belong to their frames' side and must not keep a
    // pointer to this document.
    LiveDocuments().erase(this);
    for (View* v : views_)
        v->document_ = nullptr;
}

void Document::SetPathName(const std::string& path, bool add_to_mru) {
    std::error_code ec;
    // The stored path is absolute because DocManager::OpenDocumentFile compares it as text with an
    // absolute path. From /home/u, "docs/a.txt" gives "/home/u/docs/a.txt" and the title "a.txt".
    // An empty path, or one that cannot be resolved, leaves both path and title empty and adds
    // nothing to the recent files.
    std::filesystem::path p =
        path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, ec);
    path_ = p.string();
    SetTitle(p.filename().string());
    if (add_to_mru && !path_.empty())
        if (Application* app = Application::Get())
            app->AddToRecentFileList(path_);
}

void Document::SetTitle(const std::string& title) {
    title_ = title;
    for (View* v : views_)
        if (MdiChildFrame* f = v->GetParentFrame())
            f->OnUpdateFrameTitle(true);
}

void Document::SetModifiedFlag(bool modified) {
    modified_ = modified;
}

void Document::AddView(View* view) {
    if (view->document_ == this)
        return;
    // Must come before the new link is set, because RemoveView ends by clearing view->document_.
    // If this was the old document's last view, that document may close and be deleted here.
    if (view->document_)
        view->document_->RemoveView(view);
    views_.push_back(view);
    view->document_ = this;
}

void Document::RemoveView(View* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end())
        return;
    // The view leaves the list before its hook runs, but its document_ stays set until the hook
    // returns.
    views_.erase(it);
    view->OnRemoveFromDocument(*this);
    view->document_ = nullptr;
    // OnCloseDocument may delete this object, so nothing may follow it. closing_ keeps a close
    // already under way from starting a second one.
    if (views_.empty() && auto_delete_ && !closing_)
        OnCloseDocument();
}

void Document::UpdateAllViews(View* sender, LParam hint, void* object) {
    // The loop walks a copy and looks each view up in the current list before calling it, so a
    // view removed by an earlier update is skipped. A null sender reaches every view still
    // attached.
    const std::vector<View*> views = views_;  // a view may close itself on update
    for (View* v : views)
        if (v != sender && std::find(views_.begin(), views_.end(), v) != views_.end())
            v->OnUpdate(sender, hint, object);
}

bool Document::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    return true;
}

bool Document::OnOpenDocument(const std::string& path) {
    File file;
    if (!file.Open(path, open_flags::kRead | open_flags::kShareDenyWrite)) {
        ShowMessage(FillMessage(LoadString(ids::kFailedToOpen, kFrameworkTexts), path), AppTitle(),
                    PromptButtons::Ok, PromptIcon::Error);
        return false;
    }
    // Cleared only after the file has opened, so a file that cannot be opened leaves the present
    // contents alone.
    DeleteContents();
    try {
        Archive ar(file, Archive::Mode::Load);
        Serialize(ar);
        // Closed inside the try block so that an error raised on closing also counts as a failed
        // load; the handler then drops whatever was partly read.
        ar.Close();
    } catch (const std::exception&) {
        // FileException, ArchiveException and bad allocations all mean an unreadable file.
        DeleteContents();
        ShowMessage(FillMessage(LoadString(ids::kFailedToOpen, kFrameworkTexts), path), AppTitle(),
                    PromptButtons::Ok, PromptIcon::Error);
        return false;
    }
    // Comes after Serialize, so a flag set while loading does not leave a fresh document marked as
    // modified. The path is the caller's to set.
    SetModifiedFlag(false);
    return true;
}

bool Document::OnSaveDocument(const std::string& path) {
    // Written beside the target (with its permissions), flushed to disk and renamed over
    // it, so a failed save keeps the old file and a crash leaves one or the other whole.
    SiblingFile side(path);
    bool ok = false;
    std::string refused;  // the message for a text the archive's code page cannot hold
    FileException failure(FileException::Cause::None, {});
    File file;
    if (file.OpenSide(side, open_flags::kWrite | open_flags::kShareExclusive, &failure)) {
        try {
            Archive ar(file, Archive::Mode::Store);
            Serialize(ar);
            ar.Close();
            // The file is closed before Commit renames it, and inside the try block, so an error
            // on closing prevents the rename.
            file.Close();
            ok = true;
        } catch (const CodePageException& e) {
            refused = CodePageRefusalMessage(path, e);
        } catch (const FileException& e) {
            failure = e;
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // Reached with ok true only when everything was written and closed; a failed rename turns the
    // save into a failure with the system's error number as its cause.
    if (ok && !side.Commit()) {
        ok = false;
        failure = FileException(FileException::CauseFromErrno(side.error()), path, side.error());
    }
    if (!ok) {
        // The cause (a full disk, a failing device) follows the framework's own line.
        std::string text = FillMessage(LoadString(ids::kFailedToSave, kFrameworkTexts), path);
        if (failure.cause() != FileException::Cause::None)
            text += "\n" + ErrorMessage(failure);
        // A code page refusal replaces the general text instead of being added to it.
        ShowMessage(refused.empty() ? text : refused, AppTitle(), PromptButtons::Ok,
                    PromptIcon::Error);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void Document::OnCloseDocument() {
    // Destroying a frame can lead back here through its views; the flag makes the inner call
    // return at once.
    if (closing_)
        return;
    closing_ = true;
    const std::vector<View*> views = views_;
    for (View* v : views) {
        // Unlinked before its frame is destroyed, so the view no longer leads back to a document
        // that is closing.
        v->document_ = nullptr;
        if (MdiChildFrame* f = v->GetParentFrame())
            f->DestroyWindow();
    }
    views_.clear();
    DeleteContents();
    // Reset because the document lives on when auto_delete_ is off or it has no template; its
    // owner must then delete it.
    closing_ = false;
    if (auto_delete_ && template_)
        template_->RemoveDocument(this);  // deletes this
}

void Document::DeleteContents() {}

void Document::Serialize(Archive&) {}

bool Document::SaveModified() {
    if (!IsModified())
        return true;
    std::string name = title_.empty() ? LoadString(ids::kUntitled, kFrameworkTexts) : title_;
    switch (ShowMessage(FillMessage(LoadString(ids::kAskToSave, kFrameworkTexts), name), AppTitle(),
                        PromptButtons::YesNoCancel, PromptIcon::Warning)) {
        case PromptAnswer::Yes:
            return DoFileSave();
        // No lets the caller go on but leaves the modified flag set.
        case PromptAnswer::No:
            return true;
        // Cancel, or an answer not listed above, stops whatever the caller was about to do.
        default:
            return false;
    }
}

bool Document::CanCloseFrame(MdiChildFrame* frame) {
    for (View* v : views_) {
        MdiChildFrame* other = v->GetParentFrame();
        // Another frame still shows the document, so closing this one loses nothing and no
        // question is asked.
        if (other && other != frame)
            return true;
    }
    return SaveModified();
}

bool Document::DoFileSave() {
    std::error_code ec;
    // A path can be written when nothing exists there yet or the owner write bit is set. A file
    // with mode 0444 fails the test, so DoSave gets an empty path and asks for another name. If
    // the existence check itself fails, the file counts as absent and the save reports the error.
    bool writable =
        !path_.empty() && (!std::filesystem::exists(path_, ec) ||
                           (std::filesystem::status(path_, ec).permissions() &
                            std::filesystem::perms::owner_write) != std::filesystem::perms::none);
    return DoSave(writable ? path_ : std::string());
}

bool Document::DoSave(const std::string& path, bool replace) {
    std::string target = path;
    if (target.empty()) {
        std::string ext, filter;
        if (template_) {
            // The dialog wants the extension without its dot, so one leading dot is cut and put
            // back in the pattern: name "Text" with ".TXT" gives the extension "txt" and the
            // filter "Text|*.txt||".
            ext = template_->GetDocString(DocTemplate::filterExt);
            if (!ext.empty() && ext[0] == '.')
                ext.erase(0, 1);
            std::string name = template_->GetDocString(DocTemplate::filterName);
            if (!name.empty() && !ext.empty())
                filter = name + "|*." + platform::MakeLower(ext) + "||";
        }
        FileDialog dialog(false, platform::MakeLower(ext), path_.empty() ? title_ : path_, filter);
        dialog.request().title = LoadString(ids::kSaveAsTitle, kFrameworkTexts);
        // Cancelling counts as not saved, which also makes SaveModified return false and so halts
        // a close.
        if (dialog.DoModal() != kIdOk)
            return false;
        target = dialog.GetPathName();
    }
    if (!OnSaveDocument(target))
        return false;
    // OnSaveDocument is virtual, so the flag is cleared here too for an override that does not do
    // it.
    SetModifiedFlag(false);
    // With replace off the file is written but the document keeps its path and title.
    if (replace)
        SetPathName(target);
    return true;
}

void Document::OnFileClose() {
    if (!SaveModified())
        return;
    // May delete this object, so it has to be the last step.
    OnCloseDocument();
}

bool Document::OnCmdMsg(unsigned id, CmdUI* ui) {
    // The document's own handlers come first; the template sees only what they leave.
    if (DispatchOwn(id, ui))
        return true;
    return template_ && template_->OnCmdMsg(id, ui);
}

// ---- DocTemplate ----

DocTemplate::DocTemplate(unsigned resource_id, DocumentFactory document, FrameFactory frame,
                         ViewFactory view)
    : resource_id_(resource_id),
      make_document_(std::move(document)),
      make_frame_(std::move(frame)),
      make_view_(std::move(view)) {
    // The table is copied at construction, so the Application and its resources must exist before
    // the template for it to have accelerators.
    if (Application* app = Application::Get())
        if (auto* table = app->resources().FindAccelerators(resource_id))
            accelerators_ = *table;
}

DocTemplate::~DocTemplate() {
    // Documents still open when the program ends go without their views' frames.
    for (auto& d : documents_)
        d->auto_delete_ = false;
    // With auto_delete_ off, a document losing its last view during this clearing does not close
    // itself and call RemoveDocument on the list being emptied.
    documents_.clear();
}

std::string DocTemplate::GetDocString(DocString index) const {
    std::string s = LoadResourceString(resource_id_);
    size_t start = 0;
    // Skips one line break per field before the wanted one. In "\nDoc\nText", docName (1) moves
    // start to 1, the next break is at 4, and substr(1, 3) gives "Doc". A string with too few
    // fields gives an empty result.
    for (int i = 0; i < int(index); ++i) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos)
            return {};
        start = nl + 1;
    }
    size_t end = s.find('\n', start);
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool DocTemplate::MatchesExtension(const std::string& path) const {
    std::string ext = GetDocString(filterExt);
    if (ext.empty())
        return false;
    std::string p = platform::MakeLower(path);
    ext = platform::MakeLower(ext);
    // Compares the plain tail of the path: "a.TXT" matches ".txt" from position 1. The field needs
    // its dot, or "txt" would also match "mytxt".
    return p.size() >= ext.size() && p.compare(p.size() - ext.size(), ext.size(), ext) == 0;
}

Document* DocTemplate::CreateNewDocument() {
    std::unique_ptr<Document> doc = make_document_();
    if (!doc)
        return nullptr;
    doc->template_ = this;
    // The template owns the document; the returned pointer stays valid until RemoveDocument or the
    // template's end, even when the vector grows.
    documents_.push_back(std::move(doc));
    return documents_.back().get();
}

MdiChildFrame* DocTemplate::CreateNewFrame(Document* document) {
    if (!make_frame_ || !make_view_)
        return nullptr;
    MdiChildFrame* frame = make_frame_();
    frame->template_ = this;
    // The document kind's icon; without one a blank, not the toolkit's own logo.
    QImage icon = LoadImageResource(ImageResource::Icon, resource_id_);
    if (icon.isNull()) {
        icon = QImage(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
    }
    frame->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    CreateContext context{document, this, make_view_};
    // Until this succeeds the frame belongs to nobody else, so a failure deletes it here.
    if (!frame->OnCreateClient(context)) {
        delete frame;
        return nullptr;
    }
    if (Application* app = Application::Get())
        if (MdiFrame* main = app->main_window())
            main->AddChildFrame(frame);
    return frame;
}

void DocTemplate::InitialUpdateFrame(MdiChildFrame* frame, Document* document, bool make_visible) {
    // OpenDocumentFile passes null when no frame could be made; the document then stays open
    // without one.
    if (!frame)
        return;
    if (document)
        for (View* v : document->GetViews())
            if (v->GetParentFrame() == frame)
                v->OnInitialUpdate();
    frame->ActivateFrame(make_visible ? MdiChildFrame::kShowNormal : MdiChildFrame::kHide);
    frame->OnUpdateFrameTitle(true);
}

Document* DocTemplate::OpenDocumentFile(const std::string& path, bool make_visible) {
    Document* doc = CreateNewDocument();
    if (!doc)
        return nullptr;
    // Made before loading, so the views are already attached while the document reads its data.
    MdiChildFrame* frame = CreateNewFrame(doc);
    bool ok;
    if (path.empty()) {
        std::string name = GetDocString(docName);
        if (name.empty())
            name = LoadString(ids::kUntitled, kFrameworkTexts);
        // The counter rises first, so untitled documents are numbered from 1 within each template,
        // and a number is used up even if OnNewDocument refuses.
        doc->SetTitle(name + std::to_string(++untitled_count_));
        ok = doc->OnNewDocument();
    } else {
        ok = doc->OnOpenDocument(path);
        // Set only after a successful load, so a file that failed does not enter the recent files.
        if (ok)
            doc->SetPathName(path);
    }
    if (!ok) {
        // Destroying the frame removes the last view, which would otherwise delete the document;
        // with the flag off, RemoveDocument below deletes it exactly once.
        doc->auto_delete_ = false;
        if (frame)
            frame->DestroyWindow();
        RemoveDocument(doc);
        return nullptr;
    }
    InitialUpdateFrame(frame, doc, make_visible);
    return doc;
}

std::vector<Document*> DocTemplate::GetDocuments() const {
    // Returns a separate list, so callers can close documents while walking it.
    std::vector<Document*> out;
    for (auto& d : documents_)
        out.push_back(d.get());
    return out;
}

void DocTemplate::RemoveDocument(Document* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(),
                           [&](auto& d) { return d.get() == document; });
    if (it == documents_.end())
        return;
    // Taken out of the list before it is destroyed at the end of the function, so its destructor
    // runs when the template no longer lists it. An unknown document is ignored.
    std::unique_ptr<Document> doomed = std::move(*it);
    documents_.erase(it);
}

bool DocTemplate::HasDocument(const Document* document) const {
    return std::any_of(documents_.begin(), documents_.end(),
                       [&](auto& d) { return d.get() == document; });
}

const std::vector<Accelerator>* DocTemplate::accelerators() const {
    // Points into the member, so do not keep it across set_accelerators.
    return accelerators_ ? &*accelerators_ : nullptr;
}

void DocTemplate::set_accelerators(std::optional<std::vector<Accelerator>> table) {
    accelerators_ = std::move(table);
}

// ---- DocManager ----

DocManager::DocManager() = default;
DocManager::~DocManager() = default;

void DocManager::AddDocTemplate(std::unique_ptr<DocTemplate> doc_template) {
    templates_.push_back(std::move(doc_template));
}

Document* DocManager::OpenDocumentFile(const std::string& path) {
    if (templates_.empty() || path.empty())
        return nullptr;
    std::error_code ec;
    std::string full = std::filesystem::absolute(path, ec).string();
    // Paths are compared as text, so a link to an open file counts as a different file.
    for (Document* d : GetDocuments())
        if (d->GetPathName() == full) {
            for (View* v : d->GetViews())
                if (MdiChildFrame* f = v->GetParentFrame()) {
                    f->ActivateFrame();
                    break;
                }
            return d;
        }
    // The first template is the fallback, and the first match wins, so the order of AddDocTemplate
    // calls matters.
    DocTemplate* chosen = templates_.front().get();
    for (auto& t : templates_)
        if (t->MatchesExtension(full)) {
            chosen = t.get();
            break;
        }
    return chosen->OpenDocumentFile(full);
}

Document* DocManager::OnFileNew() {
    std::vector<DocTemplate*> offered;
    for (auto& t : templates_)
        if (!t->GetDocString(DocTemplate::fileNewName).empty())
            offered.push_back(t.get());
    // When no template has a File New name, the first one is used without asking.
    if (offered.empty() && !templates_.empty())
        offered.push_back(templates_.front().get());
    if (offered.empty())
        return nullptr;
    DocTemplate* chosen = offered.front();
    if (offered.size() > 1) {
        QDialog dialog(Application::Get() && Application::Get()->main_window()
                           ? static_cast<QWidget*>(Application::Get()->main_window())
                           : nullptr);
        dialog.setObjectName("NewDocumentDialog");
        dialog.setWindowTitle(ToQt(LoadString(ids::kNewTitle, kFrameworkTexts)));
        auto* list = new QListWidget(&dialog);
        list->setObjectName("templates");
        // Rows are added in the order of offered, so the chosen row serves as its index below.
        for (DocTemplate* t : offered)
            list->addItem(ToQt(t->GetDocString(DocTemplate::fileNewName)));
        list->setCurrentRow(0);
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(list);
        layout->addWidget(buttons);
        // The row is -1 when nothing is selected, which counts as cancelling.
        if (DoModal(dialog) != kIdOk || list->currentRow() < 0)
            return nullptr;
        chosen = offered[size_t(list->currentRow())];
    }
    // An empty path asks the template for a new document.
    return chosen->OpenDocumentFile({});
}

std::string DocManager::BuildFilter() const {
    std::string filter;
    for (auto& t : templates_) {
        std::string name = t->GetDocString(DocTemplate::filterName);
        std::string ext = t->GetDocString(DocTemplate::filterExt);
        if (name.empty() || ext.empty())
            continue;
        // The dot comes from the field itself, unlike in DoSave: "Text" with ".TXT" adds
        // "Text|*.txt|". The closing "||" comes with the all-files entry.
        filter += name + "|*" + platform::MakeLower(ext) + "|";
    }
    filter += LoadString(ids::kAllFilter, kFrameworkTexts) + "|*.*||";
    return filter;
}

void DocManager::OnFileOpen() {
    FileDialog dialog(true, {}, {}, BuildFilter());
    dialog.request().title = LoadString(ids::kOpenTitle, kFrameworkTexts);
    if (dialog.DoModal() != kIdOk)
        return;
    Application* app = Application::Get();
    // Goes through the application when there is one, so that its own OpenDocumentFile has a say.
    if (app)
        app->OpenDocumentFile(dialog.GetPathName());
    else
        OpenDocumentFile(dialog.GetPathName());
}

std::vector<Document*> DocManager::GetDocuments() const {
    std::vector<Document*> out;
    for (auto& t : templates_)
        for (Document* d : t->GetDocuments())
            out.push_back(d);
    return out;
}

bool DocManager::SaveAllModified() {
    for (Document* d : GetDocuments())
        if (!d->SaveModified())
            return false;
    return true;
}

bool DocManager::SaveAll() {
    bool ok = true;
    // Goes on after a failure so the others still get saved. A document without a writable path
    // brings up the Save As dialog through DoFileSave, and cancelling it counts as a failure.
    for (Document* d : GetDocuments())
        if (d->IsModified() && !d->DoFileSave())
            ok = false;
    return ok;
}

void DocManager::CloseAllDocuments() {
    for (auto& t : templates_)
        for (Document* d : t->GetDocuments()) {
            // Read beforehand because OnCloseDocument may delete the document. One that is not
            // auto-deleted survives the close and is removed explicitly. Nothing here asks about
            // unsaved changes, so call SaveAllModified first.
            bool owned = d->auto_delete();
            d->OnCloseDocument();
            if (!owned)
                t->RemoveDocument(d);
        }
}

}  // namespace platform
