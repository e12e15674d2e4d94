// The matrix dialog as a user composes a matrix: it opens with the identity, each button
// asks its own dialog and changes the fields, and a matrix read from an .alg file equals the
// same numbers read from a text matrix file.
#include "dialogs/transform_dlgs.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"

namespace {

using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::PressCancel;
using platform::testing::PressOk;
using platform::testing::TypeText;

class TransformationDlgTest : public DialogsTest {
protected:
    // Runs the dialog: `compose` acts on it (its nested dialogs answered by `nested` in
    // turn), then OK. The matrix handed over.
    std::vector<double> Compose(std::function<void(QDialog&)> compose,
                                std::vector<std::function<int(QDialog&)>> nested = {}) {
        CTransformationDlg dlg;
        responder().AnswerModal([&](QDialog& d) {
            compose(d);
            PressOk(d);
            return d.result();
        });
        for (auto& answer : nested)
            responder().AnswerModal(answer);
        EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
        EXPECT_TRUE(responder().AllAnswersUsed());
        return std::vector<double>(std::begin(dlg.m_matrix), std::end(dlg.m_matrix));
    }
    static std::function<int(QDialog&)> Type(int id, std::vector<std::string> texts) {
        return [id, texts](QDialog& d) {
            for (std::size_t k = 0; k < texts.size(); ++k)
                TypeText(d, id + static_cast<int>(k), texts[k]);
            PressOk(d);
            return d.result();
        };
    }
    static void SetTranslation(QDialog& d, const char* x, const char* y, const char* z) {
        TypeText(d, CTransformationDlg::kIdFirstElement + 3, x);
        TypeText(d, CTransformationDlg::kIdFirstElement + 7, y);
        TypeText(d, CTransformationDlg::kIdFirstElement + 11, z);
    }
    static void ExpectMatrix(const std::vector<double>& m, const std::vector<double>& expected) {
        ASSERT_EQ(m.size(), 16u);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)],
                        1e-12)
                << "element " << i;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = temp_dir() + name;
        testsupport::WriteFileBytes(path, text);
        return path;
    }
};

const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(TransformationDlgTest, OpensWithTheIdentityAndOkHandsItOver) {
    CTransformationDlg dlg;
    // A matrix left in the object from before is not what the dialog opens with.
    dlg.m_matrix[3] = 9;
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(std::stod(ControlText(d, CTransformationDlg::kIdFirstElement)), 1.0);
        EXPECT_EQ(std::stod(ControlText(d, CTransformationDlg::kIdFirstElement + 3)), 0.0);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    ExpectMatrix(std::vector<double>(std::begin(dlg.m_matrix), std::end(dlg.m_matrix)), kIdentity);
}

TEST_F(TransformationDlgTest, ScaleKeepsTheTranslationAndShiftAddsToIt) {
    const auto scaled = Compose(
        [](QDialog& d) {
            SetTranslation(d, "1", "2", "3");
            Click(d, CTransformationDlg::kIdScale);
        },
        {Type(CChangeDataScaleDlg::kIdScale, {"2"})});
    ExpectMatrix(scaled, {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1});

    const auto shifted = Compose(
        [](QDialog& d) {
            Click(d, CTransformationDlg::kIdShift);
            Click(d, CTransformationDlg::kIdShift);
        },
        {Type(1299, {"1", "0", "-1"}), Type(1299, {"1", "0", "-1"})});
    ExpectMatrix(shifted, {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, -2, 0, 0, 0, 1});
}

TEST_F(TransformationDlgTest, AxisRotationsTurnTheLinearPartOnly) {
    const auto x90 = Compose(
        [](QDialog& d) {
            SetTranslation(d, "4", "5", "6");
            Click(d, CTransformationDlg::kIdXRotation);
        },
        {Type(CRotAngleDlg::kIdAngle, {"90"})});
    // cos 90 degrees is about 6e-17, inside the tolerance.
    ExpectMatrix(x90, {1, 0, 0, 4, 0, 0, -1, 5, 0, 1, 0, 6, 0, 0, 0, 1});

    const auto z90 = Compose([](QDialog& d) { Click(d, CTransformationDlg::kIdZRotation); },
                             {Type(CRotAngleDlg::kIdAngle, {"90"})});
    ExpectMatrix(z90, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    // Cancel in the angle dialog changes nothing, also after a typed angle.
    const auto cancelled =
        Compose([](QDialog& d) { Click(d, CTransformationDlg::kIdYRotation); }, {[](QDialog& d) {
                    TypeText(d, CRotAngleDlg::kIdAngle, "30");
                    PressCancel(d);
                    return d.result();
                }});
    ExpectMatrix(cancelled, kIdentity);
}

TEST_F(TransformationDlgTest, AlgAndTextMatrixFilesGiveTheSameMatrixAndResetUndoesIt) {
    // The .alg file holds the matrix by columns, the text matrix by rows after two lines.
    const std::string alg = Write("scan.alg", "CL3_ALG_0.1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n5 6 7 1\n");
    const std::string txt = Write("matrix.txt", "matrix\n\n1 0 0 5\n0 1 0 6\n0 0 1 7\n0 0 0 1\n");
    const std::vector<double> expected = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    for (const std::string& path : {alg, txt}) {
        SCOPED_TRACE(path);
        responder().AnswerFileDialog(path);
        ExpectMatrix(Compose([](QDialog& d) { Click(d, CTransformationDlg::kIdFromFile); }),
                     expected);
    }

    // A text matrix of five lines changes nothing; Reset brings the identity back.
    const std::string shortFile = Write("short.txt", "a\nb\n2 0 0 1\n0 2 0 1\n0 0 2 1\n");
    responder().AnswerFileDialog(alg);
    responder().AnswerFileDialog(shortFile);
    const auto kept = Compose([](QDialog& d) {
        Click(d, CTransformationDlg::kIdFromFile);
        Click(d, CTransformationDlg::kIdFromFile);
    });
    ExpectMatrix(kept, expected);
    responder().AnswerFileDialog(alg);
    ExpectMatrix(Compose([](QDialog& d) {
                     Click(d, CTransformationDlg::kIdFromFile);
                     Click(d, CTransformationDlg::kIdReset);
                 }),
                 kIdentity);
}

}  // namespace
