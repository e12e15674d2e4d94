// The XML manager: saving without a document keeps the file, the declaration, attributes without
// case, element creation without a document and damaged files.
#include "workspace/project/xml_mgr.h"

#include <gtest/gtest.h>

#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::XmlNode;

// SaveIndented checks IsHeld before it goes near the path, so the refusal must not create, empty
// or shorten a file that is already there.
TEST(XmlMgr, SaveWithoutDocumentFailsAndLeavesTheFile) {
    testsupport::TempDir dir;
    const std::string path = dir.File("keep.swj");
    testsupport::WriteFileBytes(path, "old");
    CXMLMgr mgr;
    EXPECT_EQ(mgr.SaveIndented(path), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "old");
}

TEST(XmlMgr, CreatedDocumentStartsWithTheDeclaration) {
    testsupport::TempDir dir;
    CXMLMgr mgr;
    ASSERT_EQ(mgr.CreateDocument("1.0", "UTF-8"), 1);
    XmlNode root;
    // The root is appended to the document node, which has to come from a created document, since
    // CreateElement refuses an empty parent.
    ASSERT_EQ(mgr.CreateElement(mgr.DocumentNode(), "Project", root), 1);
    ASSERT_EQ(mgr.SaveIndented(dir.File("p.swj")), 1);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("p.swj")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project/>\n");
}

TEST(XmlMgr, AttributesSetReplaceAndLookUpWithoutCase) {
    CXMLMgr mgr;
    ASSERT_EQ(mgr.CreateDocument("1.0", "UTF-8"), 1);
    XmlNode root;
    mgr.CreateElement(mgr.DocumentNode(), "Project", root);
    // The root has no attributes yet, so the lookup by name inside SetAttributeValue finds nothing
    // and the call gives 0.
    EXPECT_EQ(mgr.SetAttributeValue(root, "Name", "x"), 0) << "never adds";
    EXPECT_EQ(mgr.SetAttribute(root, "ITEMSTATE", "32"), 1);
    // The second call with the same name replaces "32" by "0"; the count of one attribute at the
    // end would show 2 if it had added another.
    EXPECT_EQ(mgr.SetAttribute(root, "ITEMSTATE", "0"), 1);
    std::string value = "untouched";
    EXPECT_EQ(mgr.GetAttribute(root, "ItemState", value), 1);
    EXPECT_EQ(value, "0");
    EXPECT_EQ(mgr.SetAttributeValue(root, "itemstate", "32"), 1);
    EXPECT_EQ(mgr.GetAttribute(root, "ItemState", value), 1);
    EXPECT_EQ(value, "32");
    // The marker is set again so that a failed lookup that cleared or wrote the output would be
    // noticed.
    value = "untouched";
    EXPECT_EQ(mgr.GetAttribute(root, "Child", value), 0);
    EXPECT_EQ(value, "untouched");
    XmlNodeList attributes;
    ASSERT_EQ(mgr.GetAttributes(root, attributes), 1);
    EXPECT_EQ(attributes.size(), 1u);
}

TEST(XmlMgr, ElementCreationWithoutDocumentIsReported) {
    platform::RecordingPrompts prompts;
    CXMLMgr mgr;
    XmlNode out;
    EXPECT_EQ(mgr.CreateElement({}, "Model", out), 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "element creation");
}

TEST(XmlMgr, LoadOfADamagedFileHoldsNothing) {
    testsupport::TempDir dir;
    // The Model element is still open when the end tag of Project arrives, which XML does not
    // allow.
    testsupport::WriteFileBytes(dir.File("bad.swj"), "<Project><Model></Project>");
    CXMLMgr mgr;
    EXPECT_EQ(mgr.LoadDocument(dir.File("bad.swj")), 0);
    EXPECT_FALSE(mgr.IsHeld());
    EXPECT_EQ(mgr.LastLoadResult().error, platform::XmlError::Malformed);
    XmlNode root;
    EXPECT_EQ(mgr.GetDocumentElement(root), 0);
}

}  // namespace
