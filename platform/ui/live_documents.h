// Whether a document still exists: windows that hold a document without being its views
// (the side panes) ask before they use it, since it may be destroyed without telling them.
#pragma once

namespace platform {

class Document;

bool IsLiveDocument(const Document* document);

}  // namespace platform
