// The XML document object of the project workspace, over libxml2: an empty document with
// its declaration, loading from a file or from memory, indented saving, elements,
// attributes, child lists and selection by name. Texts are UTF-8.
//
// Reading is closed to the outside: nothing is ever fetched (no network, no external
// document type or entity), and a document type that declares entities is refused before
// any of them is used, so an entity-expansion file cannot grow in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Node kinds, numbered as the DOM numbers them.
enum class XmlNodeType {
    None = 0,
    Element = 1,
    Attribute = 2,
    Text = 3,
    CData = 4,
    EntityReference = 5,
    Entity = 6,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
    DocumentFragment = 11,
    Notation = 12,
};

// Why a load failed.
enum class XmlError {
    None,
    Open,       // the file cannot be read
    TooLarge,   // above XmlDocument::kMaxFileSize
    Malformed,  // not well-formed XML (line in XmlLoadResult)
    Entities,   // the document type declares entities
    External,   // the document type names an external definition
    NoRoot,     // well-formed but without a root element
};

struct XmlLoadResult {
    XmlError error = XmlError::None;
    int line = 0;        // for Malformed: the line the parser stopped at (0 unknown)
    std::string detail;  // the parser's own words, for logs
    explicit operator bool() const { return error == XmlError::None; }
};

// A node of a document; the document owns it. A node stays valid until it or an
// ancestor is removed, or the document is released; a default node is null.
class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(void* raw) : raw_(raw) {}
    explicit operator bool() const { return raw_ != nullptr; }
    bool operator==(const XmlNode& other) const { return raw_ == other.raw_; }
    void* raw() const { return raw_; }

    XmlNodeType type() const;
    std::string name() const;
    // Attribute value, text of a text, comment, CDATA or processing instruction; "" else.
    std::string value() const;
    // Sets the value of an attribute, text, comment or processing instruction.
    bool SetValue(const std::string& value) const;
    XmlNode parent() const;
    // Child nodes of an element or the document, in order (attributes not included).
    std::vector<XmlNode> children() const;
    // Attribute nodes of an element, in order.
    std::vector<XmlNode> attributes() const;
    // The first attribute whose name equals `name` without regard to ASCII case.
    XmlNode FindAttribute(const std::string& name) const;
    // Adds the attribute, or replaces the value of one with exactly this name.
    bool SetAttribute(const std::string& name, const std::string& value) const;
    // Appends a new element as the last child of this element or document (a document
    // takes at most one element, its root).
    XmlNode AppendElement(const std::string& name) const;
    // Elements reached by a path of child-element names separated by '/' (exact names;
    // "*" matches any), in document order. Relative to this node.
    std::vector<XmlNode> SelectNodes(const std::string& path) const;
    XmlNode SelectSingleNode(const std::string& path) const;
    // Every element below this node with exactly this name, in document order.
    std::vector<XmlNode> Descendants(const std::string& name) const;
    // Unlinks the node (an attribute from its element) and frees it with its subtree;
    // every XmlNode of that subtree is invalid afterwards. A document is never removed.
    bool Remove();

private:
    void* raw_ = nullptr;
};

class XmlDocument {
public:
    // Files above this size are refused unread; a project file is a few kilobytes.
    static constexpr size_t kMaxFileSize = 64u << 20;

    XmlDocument();
    ~XmlDocument();
    XmlDocument(XmlDocument&& other) noexcept;
    XmlDocument& operator=(XmlDocument&& other) noexcept;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // An empty document whose declaration names the version; it is written in UTF-8.
    bool Create(const std::string& version, const std::string& encoding);
    // Reads a file (never through a URL) or bytes; on failure no document is held.
    XmlLoadResult Load(const std::string& path);
    XmlLoadResult LoadMemory(std::string_view bytes);
    // The document with its declaration, in UTF-8 whatever the file read declared,
    // indented one level per depth.
    std::string ToString(bool indent = true) const;
    // Writes ToString beside the file and renames it over, so a failure keeps the old
    // file; false when no document is held or the write failed.
    bool Save(const std::string& path, bool indent = true) const;

    bool IsHeld() const { return doc_ != nullptr; }
    void Release();
    XmlNode document() const { return XmlNode(doc_); }
    XmlNode root() const;
    // Every element of the document with exactly this name, in document order.
    std::vector<XmlNode> ElementsByTagName(const std::string& name) const;

private:
    void* doc_ = nullptr;
};

}  // namespace platform
