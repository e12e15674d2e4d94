// The XML manager of the project workspace: one document held at a time and the few DOM
// operations the project file needs, over the platform's XML document. Results are 1 for
// success and 0 for failure, as the callers test them.
#pragma once

#include <string>
#include <vector>

#include "platform/xml/xml_document.h"

using XmlNodeList = std::vector<platform::XmlNode>;

class CXMLMgr {
public:
    CXMLMgr();
    virtual ~CXMLMgr() = default;

    virtual int Initialize() { return 1; }
    void Release();
    bool IsHeld() const { return doc_.IsHeld(); }

    // A new empty document whose declaration names the version and encoding.
    int CreateDocument(const std::string& version, const std::string& encoding);
    // Drops the held document and reads the file; on failure nothing is held (so the
    // file is never written over) and LastLoadResult says why.
    int LoadDocument(const std::string& path);
    const platform::XmlLoadResult& LastLoadResult() const { return lastLoad_; }
    // Writes the held document, indented, with its declaration; 0 with none held.
    int SaveIndented(const std::string& path) const;

    // Appends a new element to `parent` (an element or the document node); with no
    // document held the message "element creation" is shown.
    int CreateElement(platform::XmlNode parent, const std::string& name, platform::XmlNode& out);
    // Adds or replaces an attribute; "attribute creation" is shown when that fails.
    int SetAttribute(platform::XmlNode element, const std::string& name, const std::string& value);
    // Sets an attribute the node already has (name without regard to case); never adds.
    int SetAttributeValue(platform::XmlNode node, const std::string& name,
                          const std::string& value);
    // The value of the first attribute whose name matches without regard to case; out is
    // untouched when there is none.
    int GetAttribute(platform::XmlNode node, const std::string& name, std::string& out) const;
    // With a node (an element): the child elements the name selects; without: every
    // element of the document with that exact name, in document order.
    int GetElementsByName(platform::XmlNode node, const std::string& name, XmlNodeList& out) const;
    int SelectSingleNode(platform::XmlNode node, const std::string& path,
                         platform::XmlNode& out) const;
    int GetDocumentElement(platform::XmlNode& out) const;
    // The node's attributes; with no node, the root element's.
    int GetAttributes(platform::XmlNode node, XmlNodeList& out) const;
    platform::XmlNode DocumentNode() const { return doc_.document(); }

private:
    platform::XmlDocument doc_;
    platform::XmlLoadResult lastLoad_;
};
