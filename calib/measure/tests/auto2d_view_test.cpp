// The measurement window driven by the mouse and its commands: zoom and the scale dialog,
// the standard-mark protocol of dialog 207 up to the automatic measurement, re-measuring
// and deleting near a right click, and what the view draws.
#include "calib/measure/auto2d_view.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include <cmath>

#include "calib/app/bundle_app.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/measure/point_dialogs.h"
#include "calib/measure/tests/sheet_photo.h"
#include "calib/project/bundle_doc.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace lensfit {
namespace {

using platform::testing::ControlText;
using platform::testing::PressOk;
using platform::testing::Tick;
using platform::testing::TypeText;

// The sheet is built on the first call and then shared by the tests of the process, so the pixels
// and the truth positions they are checked against come from the same build.
const testing::SheetPhoto& Photo() {
    static const testing::SheetPhoto photo = testing::MakeSheetPhoto(testing::SheetPhotoSpec{});
    return photo;
}

// Wires up an application, a project with control points, one image document and one shown view.
// gtest makes a new fixture object for each test, so points, modes and scales set in one test do
// not reach the next.
class Auto2DViewTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        app_ = std::make_unique<CBundleApp>();
        app_->m_nAppMode = app_mode::kProject;
        platform::ResourceSet set;
        platform::ParseResources(res::Lensfit(), "lensfit", set);
        platform::RegisterDialogTemplates(set);
        // The project owns one heap copy per control point. Nothing clears the list, because
        // project_ is new with each fixture object.
        for (const CPoint3D& p : testing::A1ControlPoints())
            project_.m_aControlPoints.push_back(std::make_unique<CPoint3D>(p));
        project_.m_nImageCount = 1;
        doc_ = std::make_unique<CAuto2DDoc>();
        // The project has to be attached before a view is shown: a view drawn on a document
        // without one reports an error and the document's views are closed, as the orphan test
        // below expects.
        doc_->SetProjectDocument(&project_);
        // The image must be in place before MakeView, since the first draw derives the scale from
        // its size: 700 / 1400 = 500 / 1000 = 0.5.
        doc_->image_ = Photo().image;
        view_ = MakeView();
    }
    void TearDown() override {
        // Views go before the document they are registered with, and the document before the
        // application. They are reset by hand because members would otherwise live on until the
        // fixture is destroyed, after UiTest::TearDown has run.
        views_.clear();
        view_.reset();
        doc_.reset();
        app_.reset();
        UiTest::TearDown();
    }
    // A shown view of 700 x 500 pixels: the 1400 x 1000 photograph fits at 0.5.
    std::unique_ptr<CAuto2DView> MakeView() {
        auto view = std::make_unique<CAuto2DView>();
        // The document gets a plain pointer while the returned unique_ptr owns the view, so
        // whoever holds the result must release it before the document.
        doc_->AddView(view.get());
        view->resize(700, 500);
        view->show();
        view->OnInitialUpdate();
        platform::testing::RunUntilIdle();
        // The fit to the window is made by the first draw, so a paint is forced here. Events are
        // run before it and again after it, so that a test starts with the scale settled.
        view->UpdateWindow();
        platform::testing::RunUntilIdle();
        return view;
    }
    // Client position of an image position at the view's scale.
    QPoint At(double x, double y) const {
        // Rounds to whole client pixels, so at scale 0.5 a click can miss the wanted place by one
        // image pixel: x = 701 gives 350.5, which becomes 351, or 702 in the image. The scroll
        // position is not subtracted, so the result holds only while view_ is unscrolled.
        return QPoint(static_cast<int>(std::lround(x * view_->m_dScale)),
                      static_cast<int>(std::lround(y * view_->m_dScale)));
    }
    QPoint AtMark(int k) const {
        const auto [x, y] = Photo().truth.at(k);
        return At(x, y);
    }
    // The click is handled before this returns, including any dialogs and prompts it opens. Their
    // answers must therefore be queued beforehand, in the order in which they will be asked for.
    void Click(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(view_.get(), Qt::LeftButton, modifiers, p);
    }
    // Collects the texts of all prompts recorded so far, not just those since the last call, so a
    // later expectation in a test has to list the earlier ones too.
    std::vector<std::string> Prompts() {
        std::vector<std::string> out;
        for (const auto& p : responder().prompts())
            out.push_back(p.text);
        return out;
    }
    // Answers dialog 207 with its proposed number (or `number`) and the auto adjust box.
    void AnswerMark(std::string* proposed = nullptr, const char* number = nullptr,
                    bool autoAdjust = true) {
        // The answer runs when the dialog opens, after this helper has returned, so the arguments
        // are captured by value. Only the pointers are copied: the string behind proposed must
        // still exist when the click comes.
        responder().AnswerModal([=](QDialog& d) {
            // Read before anything is typed, so the caller sees the dialog's own proposal even
            // when another number is then entered.
            if (proposed)
                *proposed = ControlText(d, CAddMarkPointDlg::kIdMarkNumber);
            if (number)
                TypeText(d, CAddMarkPointDlg::kIdMarkNumber, number);
            Tick(d, CAddMarkPointDlg::kIdAutoAdjust, autoAdjust);
            PressOk(d);
            return int(QDialog::Accepted);
        });
    }
    // Cancels the next unanswered dialog, whichever one that is; only its place in the queue ties
    // it to dialog 204, 207 or 211.
    void Reject() {
        responder().AnswerModal([](QDialog&) { return int(QDialog::Rejected); });
    }
    // Points measured as the mark dialog leaves them: centred, marks 1 to 4 with their
    // template sizes.
    void AddMarks(std::initializer_list<int> marks) {
        for (const int k : marks) {
            const auto [x, y] = Photo().truth.at(k);
            double cx = x, cy = y;
            // A failed ASSERT leaves only this helper, and the test carries on with the points
            // added so far. The message names the mark so that later failures can be traced back
            // to it.
            ASSERT_TRUE(doc_->FindTargetCentre(x, y, cx, cy)) << k;
            doc_->SetMarkTemplateSize(k);
            doc_->AddPoint(k, cx, cy, kFlagValid, 0);
        }
    }

    std::unique_ptr<CBundleApp> app_;
    // Held by value and declared before doc_, so it outlives the document that keeps a pointer to
    // it.
    CBundleDoc project_;
    std::unique_ptr<CAuto2DDoc> doc_;
    std::unique_ptr<CAuto2DView> view_;
    // Further panes on the same document. The click helpers and At work on view_ only.
    std::vector<std::unique_ptr<CAuto2DView>> views_;
};

TEST_F(Auto2DViewTest, TheFirstDrawFitsTheImageAndZoomStaysInsideItsLimits) {
    EXPECT_DOUBLE_EQ(view_->m_dScale, 0.5);
    // The limits follow from the fitted scale: three times 0.5 is 1.5, and a third of it is about
    // 0.167.
    EXPECT_DOUBLE_EQ(view_->m_dMaxScale, 1.5);
    EXPECT_DOUBLE_EQ(view_->m_dMinScale, 0.5 / 3);
    EXPECT_EQ(doc_->scaleFitted_, 1);

    // A zoom step doubles or halves the scale and then clamps it to the limits: 0.9 becomes 1.8
    // and is cut to 1.5, 0.6 becomes 0.3 and is raised to 0.5, while 0.7 and 1.2 stay inside. Each
    // direction is tried through both of its command ids.
    const struct {
        double scale, min, max;
        unsigned command;
        double after;
    } cases[] = {
        {0.9, 0.5, 1.5, CAuto2DView::kIdZoomIn, 1.5},  // not 1.8
        {0.7, 0.5, 1.5, CAuto2DView::kIdZoomInButton, 1.4},
        {0.6, 0.5, 1.5, CAuto2DView::kIdZoomOut, 0.5},  // not 0.3
        {1.2, 0.5, 1.5, CAuto2DView::kIdZoomOutButton, 0.6},
    };
    for (const auto& c : cases) {
        view_->m_dScale = c.scale;
        view_->m_dMinScale = c.min;
        view_->m_dMaxScale = c.max;
        // With a null second argument the command is carried out; passing a CmdUI instead only
        // asks whether it is enabled, as the last test does.
        ASSERT_TRUE(view_->OnCmdMsg(c.command, nullptr)) << c.command;
        EXPECT_DOUBLE_EQ(view_->m_dScale, c.after) << c.command;
        // The contents are the scaled image, scrolled to its centre where it is larger.
        const platform::Size total = view_->GetTotalSize();
        // The size is truncated, not rounded, so the expectation forms the same product and casts
        // it the same way. At 1.5 this gives 2100 x 1500.
        EXPECT_EQ(total.cx, static_cast<int>(1400 * c.after));
        EXPECT_EQ(total.cy, static_cast<int>(1000 * c.after));
    }
    view_->m_dScale = 1.5;
    // The scale was written straight into the field, so the scroll range has to be brought up to
    // date by hand. The contents are then 2100 x 1500 with the centre at 1050, 750, and half the
    // client size is taken off to put that centre mid-window.
    view_->UpdateScrollSizes();
    const platform::Rect client = view_->GetClientRect();
    EXPECT_EQ(view_->GetScrollPosition().x, 1050 - client.Width() / 2);
    EXPECT_EQ(view_->GetScrollPosition().y, 750 - client.Height() / 2);
}

TEST_F(Auto2DViewTest, TheScaleDialogTakesValuesAboveTheMinimumUpToTheMaximum) {
    // The order matters: a refused entry leaves the scale as it was, so the two refused rows
    // expect the 1.5 taken by the first. Put 0.75 ahead of them and they would have to expect
    // 0.75.
    const struct {
        const char* typed;
        double after;
        bool refused;
    } cases[] = {
        {"1.5", 1.5, false},  // the maximum is taken
        {"0.5", 1.5, true},   // the minimum is not
        {"2.5", 1.5, true},   // outside the list and above the maximum
        {"0.75", 0.75, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The minimum is set to 0.5 instead of the fitted 0.5 / 3, which turns the entry 0.5 into
        // an exact test of the open lower end.
        view_->m_dMinScale = 0.5;
        view_->m_dMaxScale = 1.5;
        responder().AnswerModal([&](QDialog& d) {
            TypeText(d, CImageScaleDlg::kIdScale, c.typed);
            PressOk(d);
            return int(QDialog::Accepted);
        });
        const size_t before = responder().prompts().size();
        ASSERT_TRUE(view_->OnCmdMsg(CAuto2DView::kIdScale, nullptr));
        EXPECT_DOUBLE_EQ(view_->m_dScale, c.after);
        // An ASSERT, because back() below must not be called on an empty list. Prompts accumulate
        // over the cases, so the count is compared with the one taken before the command.
        ASSERT_EQ(responder().prompts().size(), before + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_EQ(responder().prompts().back().text,
                      "Please imput image scale. [ 0.50 - 1.50 ]");
        }
    }
    // The dialog starts with the scale to two decimals; Cancel keeps it.
    view_->m_dScale = 0.756;
    std::string shown;
    responder().AnswerModal([&](QDialog& d) {
        shown = ControlText(d, CImageScaleDlg::kIdScale);
        return int(QDialog::Rejected);
    });
    view_->OnScale();
    EXPECT_EQ(shown, "0.76");
    // The stored scale must not pick up the rounding of the displayed text, so it is still 0.756
    // and not 0.76.
    EXPECT_DOUBLE_EQ(view_->m_dScale, 0.756);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(Auto2DViewTest, ClicksOnTheFourMarksStartTheAutomaticMeasurement) {
    // Sized once and never resized, because the queued answers hold pointers to its elements.
    std::vector<std::string> proposed(4);
    for (int k = 1; k <= 4; ++k)
        AnswerMark(&proposed[k - 1]);
    int shownPoints = 0;
    responder().AnswerModal([&](QDialog&) {  // 211: the projected targets are on view
        // Counted while the dialog is still open, that is, after the targets were projected from
        // the four marks but before accepting it lets the measurement go on.
        shownPoints = doc_->GetPointCount();
        return int(QDialog::Accepted);
    });
    for (int k = 1; k <= 4; ++k) {
        Click(AtMark(k));
        // The fourth click returns only after the whole automatic measurement has run, so the
        // state straight after a single mark can be checked for the first three only.
        if (k < 4) {
            const CPoint2D* p = doc_->FindPoint(k);
            ASSERT_NE(p, nullptr) << k;
            EXPECT_EQ(p->flag, kFlagValid);
            // Centred on the mark, not where the click at half scale landed.
            EXPECT_NEAR(p->x, Photo().truth.at(k).first, 0.3);
            EXPECT_NEAR(p->y, Photo().truth.at(k).second, 0.3);
            EXPECT_GT(doc_->markTemplateSize_[k], 0);
        }
    }
    EXPECT_EQ(proposed, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(responder().modal_titles().back(), "Confirm Rough Location of Target Mark");
    EXPECT_EQ(shownPoints, 145);
    // Up to five of the 145 points may end without a valid centre. Together with the loop below
    // this bounds the failures: each target must exist, but only the valid ones have to lie within
    // half a pixel of the truth.
    EXPECT_GE(doc_->CountValidPoints(), 140);
    for (const auto& [number, xy] : Photo().truth) {
        if (number < 101)
            continue;
        const CPoint2D* p = doc_->FindPoint(number);
        ASSERT_NE(p, nullptr) << number;
        if (p->flag == kFlagValid) {
            EXPECT_LT(std::hypot(p->x - xy.first, p->y - xy.second), 0.5) << number;
        }
    }
    EXPECT_TRUE(doc_->IsModified());
    // front() is evaluated only when the expectation fails, and then the list is not empty.
    EXPECT_TRUE(Prompts().empty()) << Prompts().front();

    // The points are drawn as yellow crosses on the photograph.
    view_->Invalidate();
    view_->UpdateWindow();
    const CPoint2D* target = doc_->FindPoint(150);
    ASSERT_NE(target, nullptr);
    // Image to client position: scale, truncate, then take off the scroll position. At is not used
    // here because it rounds and ignores scrolling.
    const int cx = static_cast<int>(target->x * view_->m_dScale) - view_->GetScrollPosition().x;
    const int cy = static_cast<int>(target->y * view_->m_dScale) - view_->GetScrollPosition().y;
    // Seven pixels to the right of the centre and seven above it must lie on the arms of the
    // cross.
    EXPECT_EQ(view_->backing().pixel(cx + 7, cy), qRgb(255, 255, 0));
    EXPECT_EQ(view_->backing().pixel(cx, cy - 7), qRgb(255, 255, 0));
}

TEST_F(Auto2DViewTest, OnlyAPlainLeftClickMeasuresAndNotInImageCalibration) {
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        int mode;
    } cases[] = {
        {"shift", Qt::ShiftModifier, app_mode::kProject},
        {"ctrl", Qt::ControlModifier, app_mode::kProject},
        {"image calibration", Qt::NoModifier, app_mode::kImageCalibration},
    };
    for (const auto& c : cases) {
        app_->m_nAppMode = c.mode;
        // The click is right on a mark, where a plain click in project mode would open dialog 207,
        // so only the modifier or the mode can keep it from doing so.
        Click(AtMark(1), c.modifiers);
        QTest::mouseClick(view_.get(), Qt::RightButton, c.modifiers, AtMark(1));
        EXPECT_TRUE(responder().modal_titles().empty()) << c.name;
        // -1 means that no right click has been recorded, so these right clicks must not leave a
        // position for the delete and re-measure commands.
        EXPECT_EQ(view_->m_dRightClickX, -1.0) << c.name;
    }
    EXPECT_EQ(doc_->GetPointCount(), 0);
}

TEST_F(Auto2DViewTest, TheMarkDialogRefusesUsedAndWrongNumbers) {
    // Marks 1 to 3 measured: 4 is proposed; 2 is taken, so the dialog comes again.
    AddMarks({1, 2, 3});
    std::string proposed;
    AnswerMark(&proposed, "2");
    // Answers the dialog that comes back after the refusal. With only three points the protocol
    // stops here and dialog 211 does not appear.
    Reject();
    Click(AtMark(4));
    EXPECT_EQ(proposed, "4");
    EXPECT_EQ(Prompts(), std::vector<std::string>{"Same point number exists."});
    EXPECT_EQ(doc_->GetPointCount(), 3);

    // All four measured and no other point: 5 is proposed and refused, 1 to 4 are taken,
    // so only Cancel leaves, and the four marks then start the measurement (Retry here).
    AddMarks({4});
    // Accepts the proposed 5 unchanged, which brings the prompt about the range 1 to 4; the 3
    // typed next brings the one about an existing number.
    AnswerMark(&proposed);
    AnswerMark(nullptr, "3", false);
    Reject();
    Reject();  // 211
    Click(At(700, 500));
    EXPECT_EQ(proposed, "5");
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Same point number exists.",
                                                   "Please check standard mark number. [ 1 - 4 ]",
                                                   "Same point number exists."}));
    EXPECT_EQ(responder().modal_titles().back(), "Confirm Rough Location of Target Mark");
    // Rejecting dialog 211 removes the four standard marks as well as the projected points, so
    // measuring starts from nothing.
    EXPECT_EQ(doc_->GetPointCount(), 0);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(Auto2DViewTest, WithFivePointsAClickOffersToStartAgain) {
    // Five is one point more than the standard marks can account for; with four or fewer a click
    // goes to dialog 207 instead.
    AddMarks({1, 2, 3, 4, 5});
    // Cancel is tried first because it keeps the points, so the second click meets the same
    // situation again.
    responder().AnswerPrompt(platform::PromptAnswer::Cancel);
    Click(AtMark(1));
    EXPECT_EQ(doc_->GetPointCount(), 5);
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    Click(AtMark(1));
    EXPECT_EQ(doc_->GetPointCount(), 0);
    EXPECT_TRUE(doc_->IsModified());
    ASSERT_EQ(Prompts().size(), 2u);
    EXPECT_EQ(Prompts()[0],
              "Measured points already exist in this image.\nDo you wish to measure standard "
              "marks after deleting all points?");
    EXPECT_EQ(responder().prompts()[0].buttons, platform::PromptButtons::OkCancel);
    // Even after Ok the click only deletes. Dialog 207 waits for the next click.
    EXPECT_TRUE(responder().modal_titles().empty());
}

TEST_F(Auto2DViewTest, AMarkWithoutCentreIsKeptFlaggedAndTheNextClickRemeasuresIt) {
    // On blank paper between the targets no centre is found.
    const auto [x1, y1] = Photo().truth.at(101);
    // The place is halfway between two neighbouring targets and 40 image pixels further down,
    // which is 20 pixels on the screen.
    const auto [x2, y2] = Photo().truth.at(102);
    AnswerMark(nullptr, "1");
    Click(At((x1 + x2) / 2, (y1 + y2) / 2 + 40));
    ASSERT_EQ(doc_->GetPointCount(), 1);
    EXPECT_EQ(doc_->Points()[0].flag, kFlagNoCentre);
    // The template size stays 0 because it is set only for a mark whose centre was found; the
    // successful re-measurement below makes it positive.
    EXPECT_EQ(doc_->markTemplateSize_[1], 0);
    EXPECT_EQ(Prompts(),
              std::vector<std::string>{
                  "Error: Could not detect center of targets.\nPlease retry measurement."});
    // The failure itself switches the modes, without a re-measure command, so the next click is
    // taken as a second try for this point.
    EXPECT_EQ(doc_->remeasureMode_, 1);
    EXPECT_EQ(doc_->standardMarkMode_, 0);

    // The next click re-measures the nearest point (dialog 204 proposes its number) and,
    // as a standard mark with at most four points, returns to standard-mark mode.
    std::string proposed;
    responder().AnswerModal([&](QDialog& d) {
        proposed = ControlText(d, CReMajorePointDlg::kIdNumber);
        PressOk(d);
        return int(QDialog::Accepted);
    });
    // The stored point still lies on the blank paper, but being the only one it is also the
    // nearest, and its number is proposed.
    Click(AtMark(1));
    EXPECT_EQ(proposed, "1");
    ASSERT_EQ(doc_->GetPointCount(), 1);
    EXPECT_EQ(doc_->Points()[0].flag, kFlagValid);
    EXPECT_NEAR(doc_->Points()[0].x, Photo().truth.at(1).first, 0.3);
    EXPECT_GT(doc_->markTemplateSize_[1], 0);
    EXPECT_EQ(doc_->standardMarkMode_, 1);
    EXPECT_EQ(doc_->remeasureMode_, 0);
    EXPECT_EQ(doc_->showSelected_, 0);
    // The finished re-measurement clears the pending click together with the selection.
    EXPECT_EQ(doc_->lastClickX_, -1);
}

TEST_F(Auto2DViewTest, FourGoodPointsThatAreNotMarksOneToFourMeasureNothing) {
    AddMarks({1, 2, 3});
    const auto [x, y] = Photo().truth.at(101);
    // The position is that of target 101 but the number is 7, so there are four valid points while
    // mark 4 is missing.
    doc_->AddPoint(7, x, y, kFlagValid, 0);
    Reject();  // dialog 207 proposes 4; the protocol still ends with the check of the marks
    Click(AtMark(4));
    EXPECT_EQ(Prompts(), std::vector<std::string>{"Please check standard mark number. [ 1 - 4 ]"});
    // Only dialog 207 was shown: having four points is not enough to reach dialog 211, their
    // numbers must be 1 to 4. The points themselves are kept.
    EXPECT_EQ(responder().modal_titles(),
              std::vector<std::string>{"Measure Standard Marks: Enter Mark No."});
    EXPECT_EQ(doc_->GetPointCount(), 4);
}

TEST_F(Auto2DViewTest, RemeasureAndDeleteNeedARightClickNearAPoint) {
    AddMarks({1, 2, 3, 101});
    // No right click has been made yet, so both commands must stop at their prompt without opening
    // a dialog or changing the mode.
    ASSERT_TRUE(view_->OnCmdMsg(CAuto2DView::kIdRemeasurePoint, nullptr));
    ASSERT_TRUE(view_->OnCmdMsg(CAuto2DView::kIdDeletePoint, nullptr));
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Please right-click near a point to remeasure.",
                                                   "Please right-click near a point to delete."}));
    EXPECT_EQ(doc_->remeasureMode_, 0);

    // Near point 2: Delete shows its number and removes it.
    const QPoint near2 = AtMark(2) + QPoint(3, 2);
    // The fields hold client positions, not image positions. The offset of 3, 2 is 6, 4 image
    // pixels at scale 0.5, so the point has to be found by nearness.
    view_->m_dRightClickX = near2.x();
    view_->m_dRightClickY = near2.y();
    std::string shown;
    responder().AnswerModal([&](QDialog& d) {
        shown = ControlText(d, CDelPointDlg::kIdNumber);
        // The selection is drawn only while the dialog is open, so it has to be checked from
        // inside the answer.
        EXPECT_EQ(doc_->showSelected_, 1);
        return int(QDialog::Rejected);
    });
    view_->OnDeletePoint();
    EXPECT_EQ(shown, "2");
    EXPECT_EQ(doc_->GetPointCount(), 4);
    EXPECT_EQ(doc_->showSelected_, 0);
    responder().AnswerModal([](QDialog& d) {
        PressOk(d);
        return int(QDialog::Accepted);
    });
    // Uses the same right-click position again: cancelling the first dialog did not clear it. It
    // also still serves the re-measure command below, after point 2 is gone.
    view_->OnDeletePoint();
    EXPECT_EQ(doc_->FindPoint(2), nullptr);
    EXPECT_TRUE(doc_->IsModified());

    // Re-measurement: the next click moves the point typed in dialog 204 to the click;
    // a number no point has asks again.
    ASSERT_TRUE(view_->OnCmdMsg(CAuto2DView::kIdRemeasurePoint, nullptr));
    EXPECT_EQ(doc_->remeasureMode_, 1);
    EXPECT_EQ(doc_->standardMarkMode_, 0);
    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CReMajorePointDlg::kIdNumber, "999");
        PressOk(d);
        return int(QDialog::Accepted);
    });
    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CReMajorePointDlg::kIdNumber, "101");
        // Without auto adjust the point is put at the click itself instead of at a centre searched
        // for nearby.
        Tick(d, CReMajorePointDlg::kIdAutoAdjust, false);
        PressOk(d);
        return int(QDialog::Accepted);
    });
    const auto [x3, y3] = Photo().truth.at(3);
    // The click is 30 image pixels beside mark 3, yet the typed number decides which point moves:
    // 101 comes here and 3 must remain.
    Click(At(x3 + 30, y3));
    EXPECT_EQ(
        Prompts().back(),
        "Specified point could not be found.\nPlease input number of point to be remeasured.");
    const CPoint2D* moved = doc_->FindPoint(101);
    ASSERT_NE(moved, nullptr);
    // The tolerance covers the click's rounding to whole client pixels, each of which is two image
    // pixels at this scale.
    EXPECT_NEAR(moved->x, x3 + 30, 2.0);
    EXPECT_NEAR(moved->y, y3, 2.0);
    EXPECT_NE(doc_->FindPoint(3), nullptr);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(Auto2DViewTest, ASecondPaneIsScrolledToThePointBeingDeleted) {
    views_.push_back(MakeView());
    CAuto2DView& second = *views_.back();
    // Enlarged to three times the fitted scale so that this pane has room to scroll.
    second.m_dScale = 1.5;
    second.UpdateScrollSizes();
    AddMarks({1, 2, 3});
    const auto [x, y] = Photo().truth.at(3);
    view_->m_dRightClickX = AtMark(3).x();
    view_->m_dRightClickY = AtMark(3).y();
    // The deletion is cancelled, so the scrolling checked below cannot depend on the point being
    // removed.
    Reject();
    view_->OnDeletePoint();
    const platform::Rect client = second.GetClientRect();
    // The pane is scrolled to put the point in the middle of its window, using its own scale of
    // 1.5 and not the 0.5 of the pane that gave the command.
    EXPECT_EQ(second.GetScrollPosition().x, static_cast<int>(x * 1.5) - client.Width() / 2);
    EXPECT_EQ(second.GetScrollPosition().y, static_cast<int>(y * 1.5) - client.Height() / 2);

    // From the second pane the first one stays where it is.
    const platform::Point before = view_->GetScrollPosition();
    second.m_dRightClickX = 10;
    second.m_dRightClickY = 10;
    Reject();
    second.OnDeletePoint();
    EXPECT_EQ(view_->GetScrollPosition(), before);
}

TEST_F(Auto2DViewTest, AnImageDocumentWithoutItsProjectSaysSoOnceAndCloses) {
    CAuto2DDoc orphan;
    orphan.image_ = Photo().image;
    // Two views, so that one message per view would show up as two prompts. They are locals
    // declared after the document: they are destroyed before it, and closing has to leave their
    // destruction to this scope.
    CAuto2DView a, b;
    orphan.AddView(&a);
    orphan.AddView(&b);
    for (CAuto2DView* v : {&a, &b}) {
        v->resize(200, 150);
        v->show();
        v->UpdateWindow();
    }
    platform::testing::RunUntilIdle();
    EXPECT_EQ(Prompts(), std::vector<std::string>{"Error: Cannot get project information. \nImage "
                                                  "document (.aut) cannot be opened without "
                                                  "project."});
    EXPECT_TRUE(orphan.GetViews().empty());
}

TEST_F(Auto2DViewTest, CommandsFollowImagePointsAndMode) {
    // Passing a CmdUI queries the state without running the command. The view must answer for the
    // id even when it reports the command as disabled.
    auto enabled = [&](unsigned id) {
        platform::CmdUI ui(id);
        EXPECT_TRUE(view_->OnCmdMsg(id, &ui)) << id;
        return ui.enabled();
    };
    EXPECT_TRUE(enabled(CAuto2DView::kIdZoomIn));
    EXPECT_TRUE(enabled(CAuto2DView::kIdMeasureStandardMarks));
    EXPECT_FALSE(enabled(CAuto2DView::kIdDeletePoint));
    EXPECT_FALSE(enabled(CAuto2DView::kIdRemeasurePoint));
    AddMarks({1});
    EXPECT_TRUE(enabled(CAuto2DView::kIdDeletePoint));
    EXPECT_TRUE(enabled(CAuto2DView::kIdRemeasurePoint));
    // Point 1 is still there, so the mode alone disables deleting and measuring; the contrast
    // command does not depend on it.
    app_->m_nAppMode = app_mode::kImageCalibration;
    EXPECT_FALSE(enabled(CAuto2DView::kIdDeletePoint));
    EXPECT_FALSE(enabled(CAuto2DView::kIdMeasureStandardMarks));
    EXPECT_TRUE(enabled(CAuto2DView::kIdContrastAdjustment));
    // Replaces the photograph with an empty image while mode and point stay the same. The contrast
    // command, enabled a moment ago, must now be off for want of an image.
    doc_->image_ = CDibEx();
    EXPECT_FALSE(enabled(CAuto2DView::kIdZoomIn));
    EXPECT_FALSE(enabled(CAuto2DView::kIdScale));
    EXPECT_FALSE(enabled(CAuto2DView::kIdContrastAdjustment));
}

}  // namespace
}  // namespace lensfit
