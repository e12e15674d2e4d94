/*
 * Wraps libxml2 trees in XmlDocument, which owns a tree, and XmlNode, a bare pointer into one.
 * Loading reads the file into memory up to a size limit, then parses it with SAX hooks that stop
 * at entity declarations and external document types and leave the reason in a ParseGuard. A tree
 * is kept once every check has passed; before that the old one is already released, so a failed
 * load leaves the document empty. Saving serialises to UTF-8 text first and then replaces the
 * file. Node handles become invalid when their document is released, reloaded or destroyed.
 */
#include "platform/xml/xml_document.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <strings.h>

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/base/file.h"

namespace platform {
namespace {

// Borrows the string's buffer, so the result is valid only while that string lives and is
// unchanged.
const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

// Copies and does not free: a caller holding an allocated libxml string must still release it.
std::string S(const xmlChar* s) {
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// libxml's node, attribute and document structs begin with the same members, so type, children,
// parent and doc can be read through this cast for each of them. The properties member exists for
// elements alone.
xmlNodePtr N(void* raw) {
    return static_cast<xmlNodePtr>(raw);
}

// Refuses every external entity, document type or include the parser might ask for.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) {
    // A null input makes libxml treat the resource as not loadable, so nothing is opened even if a
    // request gets past the SAX hooks.
    return nullptr;
}

// Swallows messages that libxml would otherwise print to stderr.
void Quiet(void*, const char*, ...) {}

// call_once makes threads that construct their first documents together wait until the setup is
// complete. The entity loader is global to libxml, so other code in the process that parses XML
// loses external loads too.
void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternal);
        xmlSetGenericErrorFunc(nullptr, Quiet);
    });
}

// What the entity hooks saw; stored in the parser context's private pointer.
struct ParseGuard {
    // Stays None unless a hook refuses something; LoadMemory lets it take precedence over the
    // parser's own error.
    XmlError error = XmlError::None;
};

// Stops the parse at the first entity declaration: its expansion never starts.
void OnEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    // libxml passes the parser context as ctx because LoadMemory sets no user data of its own.
    // General and parameter entities both arrive here. The reason is recorded because the stop
    // itself does not tell the caller why.
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<ParseGuard*>(ctxt->_private)->error = XmlError::Entities;
    xmlStopParser(ctxt);
}

// Entities with NDATA are reported through a separate SAX callback and need this hook to be
// refused too. The shared handler uses the context alone, so nulls do for the rest.
void OnUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*,
                          const xmlChar*) {
    OnEntityDecl(ctx, nullptr, 0, nullptr, nullptr, nullptr);
}

void OnInternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId,
                      const xmlChar* systemId) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    // This sees the identifiers of the document type itself. <!DOCTYPE p SYSTEM 'u'> ends here as
    // External, while <!DOCTYPE p [<!ENTITY x SYSTEM 'u'>]> passes with both null and is stopped
    // later as Entities.
    if (externalId || systemId) {
        static_cast<ParseGuard*>(ctxt->_private)->error = XmlError::External;
        xmlStopParser(ctxt);
        return;
    }
    // The default handler still has to run, as it creates the DTD node in the tree; LoadMemory
    // removes that node at the end.
    xmlSAX2InternalSubset(ctx, name, externalId, systemId);
}

void OnReference(void* ctx, const xmlChar*) {
    // Only declared entities reach here (the predefined five are replaced by the
    // parser); declarations are refused, so this is an undeclared one.
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    // This hook replaces the one that would add the reference to the tree, so without the error
    // the reference would silently vanish from the content.
    static_cast<ParseGuard*>(ctxt->_private)->error = XmlError::Entities;
    xmlStopParser(ctxt);
}

// Case matters here, unlike in FindAttribute. For an element with a declared namespace prefix
// libxml stores the local name, so "Model" also matches a:Model.
bool NameIs(const xmlChar* name, const std::string& wanted) {
    return name && (wanted == "*" || S(name) == wanted);
}

// Adding a node before going into its children gives document order. The starting node itself is
// not a candidate, and the recursion is as deep as the tree.
void CollectDescendants(xmlNodePtr node, const std::string& name, std::vector<XmlNode>& out) {
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (NameIs(c->name, name))
            out.emplace_back(c);
        CollectDescendants(c, name, out);
    }
}

}  // namespace

// ---------------------------------------------------------------- XmlNode

XmlNodeType XmlNode::type() const {
    // Callers rely on None for an empty handle: most methods test the type and so need no null
    // check of their own.
    if (!raw_)
        return XmlNodeType::None;
    switch (N(raw_)->type) {
        case XML_ELEMENT_NODE:
            return XmlNodeType::Element;
        case XML_ATTRIBUTE_NODE:
            return XmlNodeType::Attribute;
        case XML_TEXT_NODE:
            return XmlNodeType::Text;
        // Loading merges CDATA into plain text (XML_PARSE_NOCDATA), so this kind does not come
        // from a parsed file.
        case XML_CDATA_SECTION_NODE:
            return XmlNodeType::CData;
        case XML_ENTITY_REF_NODE:
            return XmlNodeType::EntityReference;
        case XML_ENTITY_NODE:
        case XML_ENTITY_DECL:
            return XmlNodeType::Entity;
        case XML_PI_NODE:
            return XmlNodeType::ProcessingInstruction;
        case XML_COMMENT_NODE:
            return XmlNodeType::Comment;
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
            return XmlNodeType::Document;
        case XML_DOCUMENT_TYPE_NODE:
        case XML_DTD_NODE:
            return XmlNodeType::DocumentType;
        case XML_DOCUMENT_FRAG_NODE:
            return XmlNodeType::DocumentFragment;
        case XML_NOTATION_NODE:
            return XmlNodeType::Notation;
        default:
            return XmlNodeType::None;
    }
}

std::string XmlNode::name() const {
    if (!raw_)
        return {};
    XmlNodeType t = type();
    // These are the DOM names. libxml itself calls such nodes "text" or "comment", and the name
    // member of a document struct is not a node name at all.
    if (t == XmlNodeType::Document)
        return "#document";
    if (t == XmlNodeType::Text)
        return "#text";
    if (t == XmlNodeType::Comment)
        return "#comment";
    if (t == XmlNodeType::CData)
        return "#cdata-section";
    return S(N(raw_)->name);
}

std::string XmlNode::value() const {
    if (!raw_)
        return {};
    // Elements and documents give an empty string, not the text gathered from below them.
    switch (type()) {
        case XmlNodeType::Attribute:
        case XmlNodeType::Text:
        case XmlNodeType::CData:
        case XmlNodeType::Comment:
        case XmlNodeType::ProcessingInstruction: {
            xmlChar* content = xmlNodeGetContent(N(raw_));
            std::string out = S(content);
            // xmlNodeGetContent returns an allocated copy, which is released once S has copied it.
            xmlFree(content);
            return out;
        }
        default:
            return {};
    }
}

bool XmlNode::SetValue(const std::string& value) const {
    switch (type()) {
        case XmlNodeType::Attribute: {
            auto* attr = reinterpret_cast<xmlAttrPtr>(raw_);
            // The value is set through the parent element, so an attribute without one cannot be
            // changed.
            return attr->parent && xmlSetProp(attr->parent, attr->name, X(value)) != nullptr;
        }
        case XmlNodeType::Text:
        case XmlNodeType::CData:
        case XmlNodeType::Comment:
        case XmlNodeType::ProcessingInstruction: {
            // Escaped as it is set: the value is text, never markup.
            xmlNodeSetContentLen(N(raw_), nullptr, 0);
            // This call appends, which is why the content is emptied first; otherwise setting
            // "new" over "old" would give "oldnew".
            xmlNodeAddContent(N(raw_), X(value));
            return true;
        }
        default:
            return false;
    }
}

XmlNode XmlNode::parent() const {
    // The root element's parent is the document node, and the document's own parent is an empty
    // handle.
    return raw_ ? XmlNode(N(raw_)->parent) : XmlNode();
}

std::vector<XmlNode> XmlNode::children() const {
    std::vector<XmlNode> out;
    XmlNodeType t = type();
    // libxml also hangs text nodes below attributes; the type test keeps those out of the result.
    if (t != XmlNodeType::Element && t != XmlNodeType::Document &&
        t != XmlNodeType::DocumentFragment)
        return out;
    for (xmlNodePtr c = N(raw_)->children; c; c = c->next)
        out.emplace_back(c);
    return out;
}

std::vector<XmlNode> XmlNode::attributes() const {
    std::vector<XmlNode> out;
    if (type() != XmlNodeType::Element)
        return out;
    // Namespace declarations are kept in a separate list by libxml, so xmlns entries do not appear
    // here.
    for (xmlAttrPtr a = N(raw_)->properties; a; a = a->next)
        out.emplace_back(a);
    return out;
}

XmlNode XmlNode::FindAttribute(const std::string& name) const {
    if (type() != XmlNodeType::Element)
        return {};
    // XML allows Name and NAME on one element; the first in document order wins.
    for (xmlAttrPtr a = N(raw_)->properties; a; a = a->next)
        if (a->name && strcasecmp(reinterpret_cast<const char*>(a->name), name.c_str()) == 0)
            return XmlNode(a);
    return {};
}

bool XmlNode::SetAttribute(const std::string& name, const std::string& value) const {
    if (type() != XmlNodeType::Element || name.empty())
        return false;
    // Zero means valid. xmlSetProp does not check names itself, so "bad name" would be stored and
    // saved as malformed XML.
    if (xmlValidateName(X(name), 0) != 0)
        return false;
    // Matches by exact case: setting "ItemState" on an element that has ITEMSTATE adds a second
    // attribute, and FindAttribute then returns the older one.
    return xmlSetProp(N(raw_), X(name), X(value)) != nullptr;
}

XmlNode XmlNode::AppendElement(const std::string& name) const {
    XmlNodeType t = type();
    if ((t != XmlNodeType::Element && t != XmlNodeType::Document) || name.empty() ||
        xmlValidateName(X(name), 0) != 0)
        return {};
    // The new element is not linked yet, so each failing path below has to free it.
    xmlNodePtr element = xmlNewDocNode(N(raw_)->doc, nullptr, X(name), nullptr);
    if (!element)
        return {};
    if (t == XmlNodeType::Document) {
        auto* doc = reinterpret_cast<xmlDocPtr>(raw_);
        // xmlDocSetRootElement would unlink an existing root and put the new one in its place, so
        // a second root is refused first.
        if (xmlDocGetRootElement(doc)) {
            xmlFreeNode(element);
            return {};
        }
        xmlDocSetRootElement(doc, element);
        return XmlNode(element);
    }
    if (!xmlAddChild(N(raw_), element)) {
        xmlFreeNode(element);
        return {};
    }
    return XmlNode(element);
}

std::vector<XmlNode> XmlNode::SelectNodes(const std::string& path) const {
    std::vector<XmlNode> current;
    XmlNodeType t = type();
    if (path.empty() || (t != XmlNodeType::Element && t != XmlNodeType::Document))
        return current;
    // Keeps the set of nodes matched so far and replaces it by their matching children at each
    // step. "Project/Model" from the document goes from the document to Project and then to its
    // Models.
    current.push_back(*this);
    size_t start = 0;
    // The bound includes the end so that a trailing slash counts: for "Project/" start becomes 8,
    // equal to the size, the step is empty and the path is refused.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string step = path.substr(start, slash == std::string::npos ? slash : slash - start);
        if (step.empty())
            return {};
        std::vector<XmlNode> next;
        // Going through parents and children in order keeps document order, and no node appears
        // twice because each has one parent.
        for (const XmlNode& n : current)
            for (xmlNodePtr c = N(n.raw())->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE && NameIs(c->name, step))
                    next.emplace_back(c);
        current = std::move(next);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return current;
}

XmlNode XmlNode::SelectSingleNode(const std::string& path) const {
    std::vector<XmlNode> found = SelectNodes(path);
    return found.empty() ? XmlNode() : found.front();
}

std::vector<XmlNode> XmlNode::Descendants(const std::string& name) const {
    std::vector<XmlNode> out;
    XmlNodeType t = type();
    if (t == XmlNodeType::Element || t == XmlNodeType::Document)
        CollectDescendants(N(raw_), name, out);
    return out;
}

bool XmlNode::Remove() {
    XmlNodeType t = type();
    // The document node belongs to XmlDocument, which frees it in Release.
    if (t == XmlNodeType::None || t == XmlNodeType::Document)
        return false;
    if (t == XmlNodeType::Attribute) {
        // Unlinks and frees the attribute in one call; on failure the handle is kept.
        if (xmlRemoveProp(reinterpret_cast<xmlAttrPtr>(raw_)) != 0)
            return false;
    } else {
        // xmlFreeNode does not detach the node, so without unlinking first the tree would keep
        // pointing at freed memory. The subtree is freed as well, which invalidates handles into
        // it.
        xmlUnlinkNode(N(raw_));
        xmlFreeNode(N(raw_));
    }
    // Clears this handle alone; copies of it still point at the freed node.
    raw_ = nullptr;
    return true;
}

// ---------------------------------------------------------------- XmlDocument

XmlDocument::XmlDocument() {
    InitOnce();
}

XmlDocument::~XmlDocument() {
    Release();
}

// The source is left empty, so its destructor does not free the tree a second time.
XmlDocument::XmlDocument(XmlDocument&& other) noexcept : doc_(std::exchange(other.doc_, nullptr)) {}

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
    // Without this test, self-assignment would release the tree and then take over a null pointer.
    if (this != &other) {
        Release();
        doc_ = std::exchange(other.doc_, nullptr);
    }
    return *this;
}

void XmlDocument::Release() {
    if (doc_)
        xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
    doc_ = nullptr;
}

bool XmlDocument::Create(const std::string& version, const std::string& encoding) {
    Release();
    xmlDocPtr doc = xmlNewDoc(X(version.empty() ? std::string("1.0") : version));
    if (!doc)
        return false;
    // The copy comes from libxml's allocator because xmlFreeDoc releases it. ToString writes UTF-8
    // regardless of this value.
    if (!encoding.empty())
        doc->encoding = xmlStrdup(X(encoding));
    doc_ = doc;
    return true;
}

XmlLoadResult XmlDocument::Load(const std::string& path) {
    Release();
    XmlLoadResult result;
    std::string bytes;
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            result.error = XmlError::Open;
            return result;
        }
        char buffer[65536];
        size_t got;
        // fread returns 0 at the end and on an error alike; ferror below tells them apart.
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            // Checked before appending, so the buffer stays within the limit; a file of exactly
            // kMaxFileSize bytes is accepted.
            if (bytes.size() + got > kMaxFileSize) {
                std::fclose(f);
                result.error = XmlError::TooLarge;
                return result;
            }
            bytes.append(buffer, got);
        }
        bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed) {
            result.error = XmlError::Open;
            return result;
        }
    }
    return LoadMemory(bytes);
}

XmlLoadResult XmlDocument::LoadMemory(std::string_view bytes) {
    Release();
    XmlLoadResult result;
    // The size is later cast to int for libxml, so kMaxFileSize has to stay within the range of
    // int.
    if (bytes.size() > kMaxFileSize) {
        result.error = XmlError::TooLarge;
        return result;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        result.error = XmlError::Malformed;
        return result;
    }
    ParseGuard guard;
    // The hooks reach the guard through this pointer, so it must be set before parsing starts and
    // the guard must outlive the parse.
    ctxt->_private = &guard;
    // The handler table belongs to this context, so other parsers keep their own hooks.
    ctxt->sax->entityDecl = OnEntityDecl;
    ctxt->sax->unparsedEntityDecl = OnUnparsedEntityDecl;
    ctxt->sax->internalSubset = OnInternalSubset;
    ctxt->sax->reference = OnReference;
    ctxt->sax->serror = nullptr;
    ctxt->sax->error = Quiet;
    ctxt->sax->warning = Quiet;
    // No entity substitution, no document type loading, no network; blanks between
    // elements dropped so that saving indents afresh.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                        XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA;
    // With a null encoding libxml works it out from a byte order mark or the XML declaration.
    xmlDocPtr doc =
        xmlCtxtReadMemory(ctxt, bytes.data(), int(bytes.size()), nullptr, nullptr, options);
    const bool wellFormed = ctxt->wellFormed != 0;
    // The error belongs to the context, so line and message are copied before the context is
    // freed. A successful load may carry them too, after a warning.
    if (const xmlError* e = xmlCtxtGetLastError(ctxt); e && e->code != XML_ERR_OK) {
        result.line = e->line;
        if (e->message) {
            result.detail = e->message;
            while (!result.detail.empty() &&
                   (result.detail.back() == '\n' || result.detail.back() == ' '))
                result.detail.pop_back();
        }
    }
    xmlFreeParserCtxt(ctxt);
    // The guard is tested on its own, since a parse stopped by a hook need not count as malformed.
    if (guard.error != XmlError::None || !doc || !wellFormed) {
        if (doc)
            xmlFreeDoc(doc);
        result.error = guard.error != XmlError::None ? guard.error : XmlError::Malformed;
        return result;
    }
    // Ensures that a loaded document has a root element; one made by Create may have none yet.
    if (!xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        result.error = XmlError::NoRoot;
        return result;
    }
    // A document type survives only without entities (the hooks refused those); drop it
    // so that saving writes none.
    if (xmlDtdPtr dtd = xmlGetIntSubset(doc)) {
        // Unlinking also clears the document's pointer to its DTD, so xmlFreeDoc will not free it
        // again.
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
        xmlFreeDtd(dtd);
    }
    doc_ = doc;
    return result;
}

std::string XmlDocument::ToString(bool indent) const {
    if (!doc_)
        return {};
    auto* doc = static_cast<xmlDocPtr>(doc_);
    xmlChar* memory = nullptr;
    int size = 0;
    // Always UTF-8, whatever a loaded file declared: a file declared in an encoding the
    // reader cannot take back (UTF-7) must never be what a save leaves behind.
    xmlDocDumpFormatMemoryEnc(doc, &memory, &size, "UTF-8", indent ? 1 : 0);
    std::string out;
    // A failed dump leaves no buffer and gives an empty string, which Save takes as failure.
    if (memory && size > 0)
        out.assign(reinterpret_cast<const char*>(memory), size_t(size));
    xmlFree(memory);
    return out;
}

bool XmlDocument::Save(const std::string& path, bool indent) const {
    if (!doc_ || path.empty())
        return false;
    std::string text = ToString(indent);
    // Stopping here keeps an existing file from being replaced by an empty one.
    if (text.empty())
        return false;
    try {
        ReplaceFileContents(path, text, false);
    } catch (const FileException&) {
        return false;
    }
    return true;
}

XmlNode XmlDocument::root() const {
    return doc_ ? XmlNode(xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_))) : XmlNode();
}

std::vector<XmlNode> XmlDocument::ElementsByTagName(const std::string& name) const {
    // The search starts at the document node, so the root element itself can match.
    return document().Descendants(name);
}

}  // namespace platform
