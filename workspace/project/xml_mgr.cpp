/*
 * Wraps one platform XML document so that loading, editing, searching and saving report through
 * int results. CreateDocument or LoadDocument fills the held document, and the nodes that calls
 * hand out are passed back in as parents or as starting points of a search. Saving, adding and
 * searching by name or path need a held document, while SetAttributeValue and GetAttribute work on
 * the given node alone.
 */
#include "workspace/project/xml_mgr.h"

#include "platform/base/prompt.h"

using platform::XmlNode;
using platform::XmlNodeType;

CXMLMgr::CXMLMgr() {
    // During construction a virtual call reaches this class's own Initialize, so an override in a
    // derived class does not run here.
    Initialize();
}

void CXMLMgr::Release() {
    doc_.Release();
}

int CXMLMgr::CreateDocument(const std::string& version, const std::string& encoding) {
    return doc_.Create(version, encoding) ? 1 : 0;
}

int CXMLMgr::LoadDocument(const std::string& path) {
    // A file that could not be read leaves nothing held, so it is never overwritten.
    lastLoad_ = doc_.Load(path);
    return lastLoad_ ? 1 : 0;
}

int CXMLMgr::SaveIndented(const std::string& path) const {
    if (!IsHeld())
        return 0;
    return doc_.Save(path, true) ? 1 : 0;
}

int CXMLMgr::CreateElement(XmlNode parent, const std::string& name, XmlNode& out) {
    if (!IsHeld() || !parent) {
        platform::ShowMessage("element creation");
        return 0;
    }
    out = parent.AppendElement(name);
    return out ? 1 : 0;
}

int CXMLMgr::SetAttribute(XmlNode element, const std::string& name, const std::string& value) {
    if (!IsHeld() || !element || name.empty())
        return 0;
    if (!element.SetAttribute(name, value)) {
        platform::ShowMessage("attribute creation");
        return 0;
    }
    return 1;
}

int CXMLMgr::SetAttributeValue(XmlNode node, const std::string& name, const std::string& value) {
    XmlNode attribute = node.FindAttribute(name);
    return attribute && attribute.SetValue(value) ? 1 : 0;
}

int CXMLMgr::GetAttribute(XmlNode node, const std::string& name, std::string& out) const {
    XmlNode attribute = node.FindAttribute(name);
    if (!attribute)
        return 0;
    out = attribute.value();
    return 1;
}

int CXMLMgr::GetElementsByName(XmlNode node, const std::string& name, XmlNodeList& out) const {
    if (!IsHeld())
        return 0;
    // A search that matches nothing still returns 1, so callers must look at the size of the list.
    // The 0 for a node that is no element leaves out as it was.
    if (node) {
        if (node.type() != XmlNodeType::Element)
            return 0;
        out = node.SelectNodes(name);
    } else {
        out = doc_.ElementsByTagName(name);
    }
    return 1;
}

int CXMLMgr::SelectSingleNode(XmlNode node, const std::string& path, XmlNode& out) const {
    if (!IsHeld())
        return 0;
    // out is assigned even when the path selects nothing, so a caller's earlier node is lost,
    // unlike in GetAttribute.
    out = (node ? node : doc_.document()).SelectSingleNode(path);
    return out ? 1 : 0;
}

int CXMLMgr::GetDocumentElement(XmlNode& out) const {
    out = IsHeld() ? doc_.root() : XmlNode();
    return out ? 1 : 0;
}

int CXMLMgr::GetAttributes(XmlNode node, XmlNodeList& out) const {
    // node is a by-value copy, so filling it with the root element does not change the caller's
    // node.
    if (!node && !GetDocumentElement(node))
        return 0;
    if (node.type() != XmlNodeType::Element)
        return 0;
    out = node.attributes();
    return 1;
}
