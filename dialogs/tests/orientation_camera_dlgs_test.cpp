// The camera sheet: values flowing through the working camera from page to page, the
// coefficient labels of each distortion model, the range check of the general page, a
// camera file loaded on the first page and the fiducial marks of a film camera.
#include "dialogs/orientation_camera_dlgs.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTabWidget>

#include <string>

#include "dialogs_fixture.h"
#include "platform/base/prompt.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::TypeText;

class CameraSheetTest : public DialogsTest {
protected:
    // The emptiness check comes first because back() on an empty container is undefined. An empty
    // string thus means that no prompt has been shown yet.
    std::string LastMessage() {
        return responder().prompts().empty() ? std::string() : responder().prompts().back().text;
    }
};

// Builds the camera the tests start from. Its values are easy to tell apart: the coefficients run
// from 0.1 to 0.5 by index, so a swapped or lost one shows up in the comparison.
CCamera FilmCamera() {
    CCamera c;
    c.name = "RC30";
    c.fiducialFlag = 1;
    c.focalLength = 153.2;
    c.principalPoint.x = 0.01;
    c.resolution.x = c.resolution.y = 0.012;
    // Type 3 uses five coefficients, the last labelled P2, so the second page starts with its
    // fifth field enabled.
    c.distortion.SetType(3);
    for (int i = 0; i < 5; ++i)
        c.distortion.coef[size_t(i)] = 0.1 * (i + 1);
    c.fiducialMarks = {CXYZ("1", -106.0, -106.0, 0.0), CXYZ("2", 106.0, 106.0, 0.0)};
    return c;
}

TEST_F(CameraSheetTest, DistortionLabelsFollowTheModelAndHiddenCoefficientsSurvive) {
    CSetCameraParaSheet sheet("Camera Setup");
    // The working camera is filled before DoModal, since the pages take their first values from it
    // when the sheet opens.
    sheet.m_camera = FilmCamera();
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(d.windowTitle().toStdString(), "Camera Setup");
        EXPECT_EQ(sheet.tabs()->count(), 3);
        EXPECT_FALSE(sheet.apply_button()->isVisible());
        EXPECT_EQ(ControlText(sheet.m_page1, CSetCameraParaPage1::kIdName), "RC30");
        TypeText(sheet.m_page1, CSetCameraParaPage1::kIdName, "RC30-2");
        EXPECT_TRUE(sheet.SetActivePage(1));
        QWidget& page = sheet.m_page2;
        const int* labels = CSetCameraParaPage2::kIdLabels;
        const int* fields = CSetCameraParaPage2::kIdCoefficients;
        EXPECT_EQ(ControlText(page, labels[4]), "P2");
        EXPECT_TRUE(ControlEnabled(page, fields[4]));
        // The enabled column counts fields from the left: with 4, indexes 0 to 3 are editable and
        // index 4 is not.
        struct Case {
            int radio;
            const char* labels[5];
            int enabled;
        };
        // Radial comes twice on purpose. The second time it follows Off, which disabled the fields
        // and renamed the labels, so it shows that both come back. It also leaves the sheet on
        // type 1 for the checks after closing.
        const Case cases[] = {
            {CSetCameraParaPage2::kIdRadial, {"K1", "K2", "K3", "K4", "--"}, 4},
            {CSetCameraParaPage2::kIdRadialTangential, {"K1", "K2", "P1", "P2", "--"}, 4},
            {CSetCameraParaPage2::kIdOff, {"PARA1", "PARA2", "PARA3", "PARA4", "PARA5"}, 0},
            {CSetCameraParaPage2::kIdRadial, {"K1", "K2", "K3", "K4", "--"}, 4},
        };
        for (const Case& c : cases) {
            Click(page, c.radio);
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(ControlText(page, labels[i]), c.labels[i]) << c.radio << " " << i;
                EXPECT_EQ(ControlEnabled(page, fields[i]), i < c.enabled) << c.radio << " " << i;
            }
        }
        TypeText(page, fields[0], "0.25");
        // The page of a camera's marks follows the type set on the first page.
        EXPECT_TRUE(sheet.SetActivePage(2));
        EXPECT_EQ(sheet.m_page3.m_list.GetItemCount(), 2);
        // Marks are shown with three decimals, padded on the left to eight characters, hence the
        // leading space.
        EXPECT_EQ(sheet.m_page3.m_list.GetItemText(1, 1), " 106.000");
        EXPECT_TRUE(ControlEnabled(sheet.m_page3, CSetCameraParaPage3::kIdAdd));
        sheet.ok_button()->click();
        return d.result();
    });
    ASSERT_EQ(sheet.DoModal(), platform::kIdOk);
    const CCamera& c = sheet.m_camera;
    EXPECT_EQ(c.name, "RC30-2");
    // Type 1 is the radial model picked last, and it counts four coefficients although the array
    // still carries a fifth value.
    EXPECT_EQ(c.distortion.GetType(), 1);
    EXPECT_EQ(c.distortion.GetCoefCount(), 4);
    EXPECT_DOUBLE_EQ(c.distortion.coef[0], 0.25);
    EXPECT_DOUBLE_EQ(c.distortion.coef[4], 0.5);  // disabled, written back unchanged
    EXPECT_DOUBLE_EQ(c.focalLength, 153.2);
    EXPECT_EQ(c.fiducialMarks.size(), 2u);
}

TEST_F(CameraSheetTest, ANegativeFocalLengthKeepsThePageAndADigitalCameraLocksItsMarks) {
    CSetCameraParaSheet sheet("Add Camera");
    sheet.m_camera = FilmCamera();
    // With the flag at 0 the same camera counts as digital. Its two marks are left in place so
    // that the third page has something to show but not to edit.
    sheet.m_camera.fiducialFlag = 0;
    responder().AnswerModal([&](QDialog& d) -> int {
        TypeText(sheet.m_page1, CSetCameraParaPage1::kIdFocal, "-1");
        // Leaving a page validates it first. A focal length of -1 makes SetActivePage return
        // false, keeps index 0 active and shows a message.
        EXPECT_FALSE(sheet.SetActivePage(1));
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_FALSE(LastMessage().empty());
        TypeText(sheet.m_page1, CSetCameraParaPage1::kIdFocal, "35");
        // Once the value is valid, the sheet can go straight from the first page to the third
        // without passing through the second.
        EXPECT_TRUE(sheet.SetActivePage(2));
        // A digital camera shows its marks but cannot edit them.
        EXPECT_EQ(sheet.m_page3.m_list.GetItemCount(), 2);
        for (int id : {CSetCameraParaPage3::kIdList, CSetCameraParaPage3::kIdAdd,
                       CSetCameraParaPage3::kIdChange, CSetCameraParaPage3::kIdDelete})
            EXPECT_FALSE(ControlEnabled(sheet.m_page3, id)) << id;
        sheet.cancel_button()->click();
        return d.result();
    });
    EXPECT_EQ(sheet.DoModal(), platform::kIdCancel);
}

TEST_F(CameraSheetTest, ACameraFileLoadedOnTheFirstPageFillsTheOthers) {
    // The file differs from the film camera in its flag, marks and distortion, so these values can
    // reach the empty sheet only by loading.
    CCamera file = FilmCamera();
    file.fiducialFlag = 0;
    file.fiducialMarks.clear();
    file.distortion.SetType(2);
    file.distortion.coef[2] = -0.003;
    const std::string path = temp_dir() + "Nikon.cmr";
    ASSERT_TRUE(file.Write(path));

    CSetCameraParaSheet sheet("Add Camera");
    responder().AnswerModal([&](QDialog& d) -> int {
        // An unreadable file first: the message names it.
        responder().AnswerFileDialog(temp_dir() + "missing.cmr");
        Click(sheet.m_page1, CSetCameraParaPage1::kIdLoadFile);
        EXPECT_EQ(LastMessage(), "'" + temp_dir() + "missing.cmr'\nFailed to read file.");
        responder().AnswerFileDialog(path);
        Click(sheet.m_page1, CSetCameraParaPage1::kIdLoadFile);
        // The stored camera is still named "RC30", so the name shown after loading comes from the
        // file name without its folder and extension.
        EXPECT_EQ(ControlText(sheet.m_page1, CSetCameraParaPage1::kIdName), "Nikon");
        EXPECT_TRUE(sheet.SetActivePage(1));
        EXPECT_EQ(ControlText(sheet.m_page2, CSetCameraParaPage2::kIdLabels[2]), "P1");
        // The file's distortion shows on the second page.
        EXPECT_DOUBLE_EQ(
            std::stod(ControlText(sheet.m_page2, CSetCameraParaPage2::kIdCoefficients[2])), -0.003);
        // Type 2 uses four coefficients, with P1 at index 2, so the field at index 4 is disabled.
        EXPECT_FALSE(ControlEnabled(sheet.m_page2, CSetCameraParaPage2::kIdCoefficients[4]));
        sheet.ok_button()->click();
        return d.result();
    });
    ASSERT_EQ(sheet.DoModal(), platform::kIdOk);
    EXPECT_EQ(sheet.m_camera.name, "Nikon");
    EXPECT_DOUBLE_EQ(sheet.m_camera.focalLength, 153.2);
    EXPECT_EQ(sheet.m_camera.distortion.GetType(), 2);
    EXPECT_DOUBLE_EQ(sheet.m_camera.distortion.coef[2], -0.003);
    ASSERT_FALSE(responder().file_dialogs().empty());
    EXPECT_EQ(responder().file_dialogs().back().default_ext, "cmr");
}

TEST_F(CameraSheetTest, MarksAreAddedChangedAndDeletedUnderUniqueNames) {
    // The third argument is the index of the page to open with, here the fiducial marks.
    CSetCameraParaSheet sheet("Camera Setup", nullptr, 2);
    sheet.m_camera = FilmCamera();
    auto answerMark = [&](const char* name, const char* x, const char* y) {
        // The inner handler captures by value because it runs after answerMark has returned, when
        // the parameters are gone. The pointers stay valid since they refer to string literals.
        responder().AnswerModal([=](QDialog& d) -> int {
            TypeText(d, CAddFdmDlg::kIdName, name);
            TypeText(d, CAddFdmDlg::kIdX, x);
            TypeText(d, CAddFdmDlg::kIdY, y);
            Click(d, 1);
            return d.result();
        });
    };
    responder().AnswerModal([&](QDialog& d) -> int {
        CSetCameraParaPage3& page = sheet.m_page3;
        EXPECT_EQ(sheet.GetActiveIndex(), 2);
        // A taken name is refused and the dialog opens again.
        answerMark("2", "1", "1");
        answerMark("3", "-106", "106");
        Click(page, CSetCameraParaPage3::kIdAdd);
        EXPECT_EQ(LastMessage(), "This fiducial mark already exists.\nPlease change name.");
        EXPECT_EQ(page.m_list.GetItemCount(), 3);
        // Change needs exactly one row; the own name is kept, another's is refused.
        Click(page, CSetCameraParaPage3::kIdChange);
        EXPECT_EQ(LastMessage(), "Please specify a fiducial mark to change.");
        // Two rows are selected to show that Delete refuses more than one. Taking row 0 out again
        // leaves mark "2" as the only selection for Change.
        page.m_list.SetSelected(0);
        page.m_list.SetSelected(1);
        Click(page, CSetCameraParaPage3::kIdDelete);
        EXPECT_EQ(LastMessage(), "Multiple fiducial marks are selected.");
        page.m_list.SetSelected(0, false);
        // The number of prompts is compared because LastMessage would still return the earlier
        // refusal. An unchanged count proves that a mark may keep its own name while its
        // coordinates change.
        const size_t before = responder().prompts().size();
        answerMark("2", "107", "107");
        Click(page, CSetCameraParaPage3::kIdChange);
        EXPECT_EQ(responder().prompts().size(), before);
        EXPECT_EQ(page.m_list.GetItemText(1, 1), " 107.000");
        page.m_list.SetSelected(1);
        // Delete asks for confirmation, so the Ok answer has to be waiting before the click.
        responder().AnswerPrompt(platform::PromptAnswer::Ok);
        Click(page, CSetCameraParaPage3::kIdDelete);
        EXPECT_EQ(LastMessage(), "Fiducial mark '2' will be deleted.");
        sheet.ok_button()->click();
        return d.result();
    });
    ASSERT_EQ(sheet.DoModal(), platform::kIdOk);
    const std::vector<CXYZ>& marks = sheet.m_camera.fiducialMarks;
    // Three marks less the deleted "2" leave "1" and "3", in their former order.
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].name, "1");
    EXPECT_EQ(marks[1].name, "3");
    EXPECT_DOUBLE_EQ(marks[1].y, 106.0);
    // A leftover answer would mean that an expected dialog or prompt never appeared, for instance
    // the second opening after the refused name.
    EXPECT_TRUE(responder().AllAnswersUsed());
}

}  // namespace
