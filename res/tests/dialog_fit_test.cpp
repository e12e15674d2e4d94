// Every dialog template of both programs, built as the program builds it and rendered
// offscreen with the real fonts: no control's text may be cut off. The renderings land
// in dialog_images/ beside the test, to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QPixmap>

#include <cctype>
#include <ostream>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/testing/layout_check.h"
#include "res/resources.h"

namespace {

struct Program {
    const char* name;
    std::string_view (*text)();
    // The desktop font the dialogs take their face from; empty: the default one.
    const char* font;
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name << (*p.font ? " in " : "") << p.font;
}

std::string ParamName(const Program& p) {
    std::string name = p.name;
    for (const char* f = p.font; *f; ++f)
        if (std::isalnum(static_cast<unsigned char>(*f)))
            name += *f;
    return name;
}

class DialogFitTest : public platform::testing::UiTest,
                      public ::testing::WithParamInterface<Program> {};

TEST_P(DialogFitTest, NoControlTextIsCutOff) {
    const Program& program = GetParam();
    const QFont desktop = QApplication::font();
    if (*program.font) {
        QFont f(program.font);
        ASSERT_EQ(QFontInfo(f).family(), program.font) << "font missing: scripts/deps/ui.txt";
        QApplication::setFont(f);
    }
    platform::ResourceSet set;
    platform::ParseResources(program.text(), program.name, set);
    platform::RegisterDialogTemplates(set);
    platform::RegisterImageResources(set);
    QDir().mkpath("dialog_images");
    for (const auto& [id, tmpl] : set.dialogs) {
        SCOPED_TRACE(std::string(program.name) + " dialog " + std::to_string(id) + " \"" +
                     tmpl.caption + "\"");
        platform::Dialog dialog(id);
        ASSERT_TRUE(dialog.Create());
        for (const auto& clip : platform::testing::FindClippedTexts(dialog))
            ADD_FAILURE() << platform::testing::Describe(clip);
        const QString file =
            QString("dialog_images/%1_%2.png").arg(ParamName(program).c_str()).arg(id);
        EXPECT_TRUE(dialog.grab().save(file));
        dialog.DestroyWindow();
    }
    QApplication::setFont(desktop);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, DialogFitTest,
                         ::testing::Values(Program{"sceneweaver", res::SceneWeaver, ""},
                                           Program{"lensfit", res::Lensfit, ""},
                                           // the face of a Japanese desktop
                                           Program{"sceneweaver", res::SceneWeaver,
                                                   "Noto Sans CJK JP"},
                                           Program{"lensfit", res::Lensfit, "Noto Sans CJK JP"}),
                         [](const auto& info) { return ParamName(info.param); });

// The checker itself must see a text that is cut off, or its silence means nothing.
TEST_F(DialogFitTest, CheckerSeesCutOffTexts) {
    platform::ResourceSet set;
    platform::ParseResources(R"(
DIALOG 9001 200 60 "Cut"
  LTEXT 10 "A static text far longer than its little control" 4 4 40 8
  PUSHBUTTON 11 "A button with a long label" 4 16 30 14
  CHECKBOX 12 "Check box text" 4 34 40 10
  RADIOBUTTON 13 "Fits easily" 100 34 90 10
  EDITTEXT 14 "" 100 4 60 6
  LTEXT 15 "Fits" 100 16 40 8
END
)",
                             "cut", set);
    platform::RegisterDialogTemplates(set);
    platform::Dialog dialog(9001);
    ASSERT_TRUE(dialog.Create());
    std::vector<int> ids;
    for (const auto& clip : platform::testing::FindClippedTexts(dialog))
        ids.push_back(clip.control_id);
    EXPECT_EQ(ids, (std::vector<int>{10, 11, 12, 14}));
    dialog.DestroyWindow();
}

}  // namespace
