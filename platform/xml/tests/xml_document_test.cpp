// The XML document, with xmllint as the independent reader: saved declaration and indentation,
// attributes without case, elements in document order, hostile input refused, UTF-8 output and
// the line of a load error.
#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::XmlDocument;
using platform::XmlError;
using platform::XmlNode;
using platform::XmlNodeType;

// Builds a tree through the API, saves it and reads it back twice, once with xmllint and once with
// XmlDocument, so an escaping error that writer and reader share would still show.
TEST(XmlDocument, NewDocumentSavesDeclarationAndIndentedElements) {
    testsupport::TempDir dir;
    XmlDocument doc;
    ASSERT_TRUE(doc.Create("1.0", "UTF-8"));
    XmlNode root = doc.document().AppendElement("Project");
    ASSERT_TRUE(root);
    EXPECT_FALSE(doc.document().AppendElement("Second")) << "a document has one root";
    // The value needs escaping for &, <, > and the quotes, and ends in one three-byte UTF-8
    // character, which must come back byte for byte.
    EXPECT_TRUE(root.SetAttribute("Name", "P & <1> \"q\" \xE6\xB8\xAC"));
    XmlNode model = root.AppendElement("Model");
    EXPECT_TRUE(model.SetAttribute("File", "M/M.swm"));
    const std::string path = dir.File("p.swj");
    ASSERT_TRUE(doc.Save(path));
    const std::string text = testsupport::ReadFileBytes(path);
    // rfind with position 0 can match at the very start alone, so this is a prefix test.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n  <Model File=\"M/M.swm\"/>"), std::string::npos) << text;

    // An independent reader accepts it and reads the same values back.
    if (testsupport::FindTool("xmllint").empty())
        GTEST_SKIP() << "xmllint missing";
    std::string out;
    EXPECT_EQ(testsupport::RunTool("xmllint", {"--noout", path}, &out), 0) << out;
    EXPECT_EQ(testsupport::RunTool("xmllint", {"--xpath", "string(/Project/@Name)", path}, &out),
              0);
    // The final newline is added by xmllint and is not part of the attribute.
    EXPECT_EQ(out, "P & <1> \"q\" \xE6\xB8\xAC\n");

    XmlDocument back;
    ASSERT_TRUE(back.Load(path));
    // The lookup uses "name" although the file holds "Name", because FindAttribute ignores case.
    EXPECT_EQ(back.root().FindAttribute("name").value(), "P & <1> \"q\" \xE6\xB8\xAC");
}

// Lookup ignores case, but setting goes by the exact name; the two rules are checked side by side.
TEST(XmlDocument, AttributesMatchWithoutCaseAndReplaceByExactName) {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadMemory("<Project Name='a' ITEMSTATE='32'><x/></Project>"));
    XmlNode root = doc.root();
    EXPECT_EQ(root.FindAttribute("ItemState").value(), "32");
    EXPECT_FALSE(root.FindAttribute("Child"));
    EXPECT_TRUE(root.SetAttribute("Name", "b"));
    // Still two: "Name" was there in exactly this spelling, so its value was replaced. Setting
    // "name" would have added a third attribute.
    EXPECT_EQ(root.attributes().size(), 2u);
    EXPECT_EQ(root.FindAttribute("Name").value(), "b");
    XmlNode state = root.FindAttribute("itemstate");
    // The new value goes into the existing attribute node, so the handle stays usable for the
    // Remove below.
    EXPECT_TRUE(state.SetValue("0"));
    EXPECT_EQ(root.FindAttribute("ItemState").value(), "0");
    EXPECT_TRUE(state.Remove());
    EXPECT_FALSE(root.FindAttribute("ItemState"));
    // A space cannot be part of an XML name; storing it would make the saved file unreadable.
    EXPECT_FALSE(root.SetAttribute("bad name", "v"));
}

TEST(XmlDocument, ElementsInDocumentOrderAndSelectionByName) {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadMemory(
        "<Project><Model Name='1'/><Group><Model Name='2'/><model Name='no'/></Group>"
        "<Model Name='3'/><!-- c --></Project>"));
    std::string names;
    // Depth first, so the nested 2 comes between 1 and 3. The lower-case "model" is left out,
    // since element names match by case.
    for (const XmlNode& m : doc.ElementsByTagName("Model"))
        names += m.FindAttribute("Name").value();
    EXPECT_EQ(names, "123");
    EXPECT_EQ(doc.document().SelectSingleNode("Project"), doc.root());
    // Each path step looks at direct children, so this finds 1 and 3 but not the 2 inside Group.
    EXPECT_EQ(doc.document().SelectNodes("Project/Model").size(), 2u);
    EXPECT_EQ(doc.document().SelectNodes("Project/Group/Model").size(), 1u);
    // The star takes Model, Group and Model; the comment is no element and does not count.
    EXPECT_EQ(doc.document().SelectNodes("Project/*").size(), 3u);
    EXPECT_FALSE(doc.document().SelectSingleNode("Missing"));
    std::vector<XmlNode> children = doc.root().children();
    // Unlike the selections, children() also lists the comment, which makes four.
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[3].type(), XmlNodeType::Comment);
    EXPECT_EQ(children[3].value(), " c ");
    // Removing Group frees its whole subtree, Model 2 included, so two of the three Models remain.
    EXPECT_TRUE(children[1].Remove());
    EXPECT_EQ(doc.ElementsByTagName("Model").size(), 2u);
}

TEST(XmlDocument, DamagedAndHostileInputIsRefused) {
    struct Case {
        const char* text;
        XmlError error;
    } cases[] = {
        {"<Project><Model></Project>", XmlError::Malformed},
        {"", XmlError::Malformed},
        {"<?xml version='1.0'?>", XmlError::Malformed},
        {"<Project a='1' a='2'/>", XmlError::Malformed},
        {"<!DOCTYPE lolz [<!ENTITY lol 'lol'><!ENTITY lol2 '&lol;&lol;&lol;&lol;&lol;'>"
         "<!ENTITY lol3 '&lol2;&lol2;&lol2;&lol2;&lol2;'>]><Project Name='&lol3;'/>",
         XmlError::Entities},
        {"<!DOCTYPE p [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><Project>&x;</Project>",
         XmlError::Entities},
        {"<!DOCTYPE p [<!ENTITY % d SYSTEM 'http://127.0.0.1:9/x.dtd'> %d;]><Project/>",
         XmlError::Entities},
        {"<!DOCTYPE Project SYSTEM 'http://127.0.0.1:9/p.dtd'><Project/>", XmlError::External},
        {"<Project>&undeclared;</Project>", XmlError::Malformed},
    };
    for (const Case& c : cases) {
        XmlDocument doc;
        platform::XmlLoadResult r = doc.LoadMemory(c.text);
        // An undeclared reference without a document type already breaks well-formedness, so it
        // comes back as Malformed and not as Entities.
        EXPECT_EQ(r.error, c.error) << c.text << " " << r.detail;
        // A refused load leaves the document empty, with no partial tree.
        EXPECT_FALSE(doc.IsHeld());
    }
    XmlDocument plain;
    // A bare document type is harmless here: &amp; is predefined and &#65; is a character
    // reference, so neither needs a declaration.
    EXPECT_TRUE(plain.LoadMemory("<!DOCTYPE Project><Project>&amp;&#65;</Project>"));
    EXPECT_EQ(plain.ToString().find("DOCTYPE"), std::string::npos);
}

TEST(XmlDocument, SavedAsUtf8WhateverTheFileDeclared) {
    const struct {
        const char* encoding;
        std::string body;
        std::string name;  // the name read, in UTF-8
    } cases[] = {
        {"UTF-7", "<Project Name=\"Site\"/>", "Site"},
        {"ISO-8859-1", "<Project Name=\"caf\xE9\"/>", "caf\xC3\xA9"},
    };
    // In the second case the single Latin-1 byte E9 must become the UTF-8 pair C3 A9.
    for (const auto& [encoding, body, name] : cases) {
        XmlDocument doc;
        ASSERT_TRUE(doc.LoadMemory(std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                                   "\"?>\n" + body))
            << encoding;
        const std::string text = doc.ToString();
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << text;
        XmlDocument back;
        // Loading the output again proves that the declared encoding and the bytes agree.
        ASSERT_TRUE(back.LoadMemory(text)) << text;
        EXPECT_EQ(doc.root().FindAttribute("Name").value(), name) << encoding;
        EXPECT_EQ(back.root().FindAttribute("Name").value(),
                  doc.root().FindAttribute("Name").value());
    }
}

TEST(XmlDocument, LoadReportsTheLineAndMissingFiles) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.File("bad.swj"), "<Project>\n<Model>\n</Project>\n");
    XmlDocument doc;
    platform::XmlLoadResult r = doc.Load(dir.File("bad.swj"));
    EXPECT_EQ(r.error, XmlError::Malformed);
    EXPECT_GE(r.line, 3) << "where the parser noticed the mismatch";
    EXPECT_EQ(doc.Load(dir.File("none.swj")).error, XmlError::Open);
    // Both loads failed, so there is no tree to serialise and Save returns false.
    EXPECT_FALSE(doc.Save(dir.File("x.swj"))) << "nothing held, nothing written";
}

}  // namespace
