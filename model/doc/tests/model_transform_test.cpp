// The whole-model transformations and the levelling: the dialogs' numbers reach every kind
// of data, clouds carry the change in their alignment, the images stay oriented (a point
// projects to the same pixel before and after), and the level plane and vertical axis.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "pointcloud/alg_file.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/cloud.h"
#include "pointcloud/tests/cloud_sets.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"
#include "workspace/lists/model_lists.h"

#include "dialogs/param_dlgs.h"
#include "dialogs/snap_dlgs.h"
#include "dialogs/transform_dlgs.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

// A cloud of one block of points in the random layout, written through the point file.
void WriteCloud(const std::string& path, const std::vector<CXYZ0>& points) {
    cloudtest::WriteOneBlockCloud(path, points);
}

// Plays the part of the application for the document: settings, coordinate system and the angles
// of the model view. Angles stored by the setter come back from the getter, so a command can read
// the view, turn it and read it again.
class TransformHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    int GetCoordinateSystem() const override { return coordinateSystem; }
    // Without a view it returns false and leaves out untouched, so the caller must look at the
    // result before it uses the angles.
    bool GetModelViewAngles(CMensuraDoc& /*doc*/, double out[3]) override {
        if (!hasView)
            return false;
        for (int i = 0; i < 3; ++i)
            out[i] = angles[i];
        return true;
    }
    void SetModelViewAngles(CMensuraDoc& /*doc*/, const double in[3]) override {
        for (int i = 0; i < 3; ++i)
            angles[i] = in[i];
    }
    CModelSettings settings;
    // With 0 the shifts typed for X and Y go to x and y; with 1 they change places, as the
    // translation test shows.
    int coordinateSystem = 0;
    bool hasView = true;
    double angles[3] = {0.0, 0.0, 0.0};
};

class ModelTransformTest : public UiTest {
protected:
    // Registers the program's strings and dialog templates, because the commands open their real
    // dialogs and the tests compare message texts. The document is built directly from the
    // settings, without a document template, after the host is in place.
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        host_.settings.tempFolder = temp_dir() + "tmp/";
        SetModelHost(&host_);
        doc_ = std::make_unique<CMensuraDoc>(host_.settings);
        // Undo is tested on the demonstration model; these models have no folder.
        doc_->m_undoOff = 1;
    }
    // The document is destroyed while its host is still registered, and the host is unregistered
    // before the fixture that contains it goes away.
    void TearDown() override {
        doc_.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // Returns the stored point so that a test can set more on it, such as selected. Use the
    // reference at once, as a further AddPoint may move the stored points.
    CXYZ& AddPoint(const std::string& name, double x, double y, double z) {
        CXYZ p(name, x, y, z);
        p.layer = "0";
        doc_->m_points.push_back(p);
        return doc_->m_points.back();
    }
    // Opens a copy of the demonstration model, oriented from its .ext files.
    void OpenDemonstration() {
        // Works on a copy in the temp folder, so the commands under test cannot change the sample
        // in the source tree.
        const std::string folder = temp_dir() + "Monument";
        fs::copy(testsupport::SourceDir() + "/samples/Monument", folder);
        // Replaces the document made in SetUp. The undo switch set there goes with it, so undo
        // works in the tests that open this model.
        doc_ = std::make_unique<CMensuraDoc>(host_.settings);
        ASSERT_TRUE(doc_->OnOpenDocument(folder + "/Monument.swm"));
        // The projection tests ask for three images by title, so fewer oriented images would make
        // them meaningless.
        ASSERT_GE(doc_->GetOrientationRun().CountOrientedImages(), 3);
    }
    // Compares each coordinate separately to 1e-9. The tests use it for points, elevation texts,
    // station points and polyline vertices alike.
    static void ExpectPoint(const CXYZ0& p, double x, double y, double z) {
        EXPECT_NEAR(p.x, x, 1e-9);
        EXPECT_NEAR(p.y, y, 1e-9);
        EXPECT_NEAR(p.z, z, 1e-9);
    }

    TransformHost host_;
    std::unique_ptr<CMensuraDoc> doc_;
};

TEST_F(ModelTransformTest, TranslationFollowsTheCoordinateSystem) {
    // The same input, 1, 2 and 3, is typed in both cases. System 0 moves the origin to (1, 2, 3)
    // and system 1 moves it to (2, 1, 3), while the height is never exchanged.
    struct Case {
        int system;
        CXYZ0 expected;
    } cases[] = {{0, {1, 2, 3}}, {1, {2, 1, 3}}};
    for (const Case& c : cases) {
        // The document is shared by both cases, so points and texts start again at the origin;
        // otherwise the second shift would add to the first.
        doc_->m_points.clear();
        doc_->m_elevationTexts.assign(1, CXYZ("E", 0, 0, 0));
        CStation station;
        station.name = "Station";
        // The occupied point has a name and so must move, in contrast to the unnamed backsight
        // point below.
        station.occupiedPoint = CXYZ("S", 0, 0, 0);
        station.backsightPoint = CXYZ(5, 5, 5);  // no name: stays
        ASSERT_TRUE(doc_->m_stations.Add(station, 1));
        AddPoint("A", 0, 0, 0);
        host_.coordinateSystem = c.system;
        responder().AnswerModal([](QDialog& d) {
            TypeText(d, CSetOffsetDlg::kIdShiftX, "1");
            TypeText(d, CSetOffsetDlg::kIdShiftY, "2");
            TypeText(d, CSetOffsetDlg::kIdShiftZ, "3");
            PressOk(d);
            return d.result();
        });
        // Goes through the command routing and not straight to the handler, so the test also
        // covers that the command number is handled.
        ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdParallelTranslation, nullptr));
        ExpectPoint(doc_->m_points[0], c.expected.x, c.expected.y, c.expected.z);
        ExpectPoint(doc_->m_elevationTexts[0], c.expected.x, c.expected.y, c.expected.z);
        CStation* s = doc_->m_stations.FindByName("Station");
        ASSERT_NE(s, nullptr);
        ExpectPoint(s->occupiedPoint, c.expected.x, c.expected.y, c.expected.z);
        ExpectPoint(s->backsightPoint, 5, 5, 5);
        EXPECT_TRUE(doc_->IsModified());
        // Empties the list so that the next case can add its own "Station" and find that one by
        // name.
        doc_->m_stations = CStationList();
    }
}

// The lists hold X, Y, Z at 0 to 2 and -X, -Y, -Z at 3 to 5. The test first makes a choice the
// dialog must refuse, then corrects it in the same dialog, so one modal answer covers both
// attempts.
TEST_F(ModelTransformTest, AxisConversionExchangesAxesAndRefusesARepeatedAxis) {
    AddPoint("A", 1, 2, 3);
    CPolyline line;
    line.vertices.push_back(CVertex(1, 2, 3));
    doc_->m_polylines.push_back(line);
    responder().AnswerModal([](QDialog& d) {
        Choose(d, CChangeAxisDlg::kIdNewX, 0);  // X
        Choose(d, CChangeAxisDlg::kIdNewY, 3);  // -X: the same old axis
        PressOk(d);
        // The message was shown and the dialog is still open.
        EXPECT_TRUE(d.isVisible());
        // New X takes old Y, new Y takes old X and new Z takes minus old Z, so each old axis is
        // used once and OK is accepted.
        Choose(d, CChangeAxisDlg::kIdNewX, 1);  // Y
        Choose(d, CChangeAxisDlg::kIdNewY, 0);  // X
        Choose(d, CChangeAxisDlg::kIdNewZ, 5);  // -Z
        PressOk(d);
        return d.result();
    });
    // Both prompts are queued before the command runs. The first answers the refusal raised by the
    // first OK inside the dialog, the second the notice about the orientation.
    responder().AnswerPrompt(platform::PromptAnswer::Ok);  // 10102
    responder().AnswerPrompt(platform::PromptAnswer::Ok);  // 10334
    ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdAxisConversion, nullptr));
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[0].text, "An original axis is used for two or more new axes.");
    EXPECT_EQ(responder().prompts()[1].text,
              CommandText(model_text::kOrientationWillBeInitialised));
    // The point (1, 2, 3) becomes x = 2 from old y, y = 1 from old x and z = -3. Points and
    // polyline vertices have to agree.
    ExpectPoint(doc_->m_points[0], 2, 1, -3);
    ExpectPoint(doc_->m_polylines[0].vertices[0], 2, 1, -3);
}

TEST_F(ModelTransformTest, MatrixIsAppliedAsScaleRotationAndShift) {
    AddPoint("A", 1, 0, 0);
    responder().AnswerModal([](QDialog& d) {
        // Three rows of four numbers, with the shift last in each row: a quarter turn about Z, a
        // scale of 2 and a shift of 10 in x. The point (1, 0, 0) becomes (0 + 10, 2, 0).
        const char* values[12] = {"0", "-2", "0", "10", "2", "0", "0", "0", "0", "0", "2", "0"};
        // The twelve edit fields have consecutive numbers in row order, so the index runs straight
        // through the matrix.
        for (int i = 0; i < 12; ++i)
            TypeText(d, CTransformationDlg::kIdFirstElement + i, values[i]);
        PressOk(d);
        return d.result();
    });
    ASSERT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdTransformationMatrix, nullptr));
    ExpectPoint(doc_->m_points[0], 10, 2, 0);
}

TEST_F(ModelTransformTest, CommandsThatChangeNothingLeaveTheModelAlone) {
    AddPoint("A", 3, 4, 0);
    AddPoint("B", 0, 0, 0);
    // A two-point scale at the current distance: factor 1, no undo step either.
    responder().AnswerModal([](QDialog& d) {
        // A (3, 4, 0) and B (0, 0, 0) are 5 apart, so a typed distance of 5 gives the factor 5 / 5
        // = 1.
        Choose(d, CSetDistanceDlg::kIdPoint1, 0);
        Choose(d, CSetDistanceDlg::kIdPoint2, 1);
        TypeText(d, CSetDistanceDlg::kIdDistance, "5");
        PressOk(d);
        return d.result();
    });
    doc_->OnScaleTwoPoints();
    // The chosen points are remembered although the model did not change. The last part of this
    // test relies on it.
    EXPECT_EQ(doc_->m_scalePoint1.name, "A");
    EXPECT_EQ(doc_->m_scalePoint2.name, "B");
    // Rotation by three zero angles.
    responder().AnswerModal([](QDialog& d) {
        PressOk(d);
        return d.result();
    });
    doc_->OnRotationalTransformation();
    // A scale of exactly 1.
    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CChangeDataScaleDlg::kIdScale, "1");
        PressOk(d);
        return d.result();
    });
    doc_->OnScaleTransformation();
    ExpectPoint(doc_->m_points[0], 3, 4, 0);
    // Checked after all three commands, so none of them may have marked the document as changed.
    EXPECT_FALSE(doc_->IsModified());
    // Without a model view there is nothing to turn: no dialog at all.
    host_.hasView = false;
    doc_->OnRotationalTransformation();
    // No answer was queued for the call without a view. The check shows that the earlier answers
    // were all used, one by each dialog.
    EXPECT_TRUE(responder().AllAnswersUsed());

    // The two-point scale at twice the distance doubles the model.
    responder().AnswerModal([](QDialog& d) {
        // Only the distance is typed, as the dialog still holds A and B from the first run. The
        // factor is 10 / 5 = 2, and (3, 4, 0) becomes (6, 8, 0).
        TypeText(d, CSetDistanceDlg::kIdDistance, "10");
        PressOk(d);
        return d.result();
    });
    doc_->OnScaleTwoPoints();
    ExpectPoint(doc_->m_points[0], 6, 8, 0);
}

TEST_F(ModelTransformTest, CloudsCarryTheChangeInTheirAlignment) {
    const std::string folder = temp_dir() + "Site/";
    fs::create_directories(folder + "scan");
    // The fixture's document has no folder, so folder and name are set by hand. The cloud list is
    // named after the model, and its entries are relative to this folder.
    doc_->m_modelFolder = folder;
    doc_->m_modelName = "Site";
    const std::string cl3 = "scan/c.cl3";
    WriteCloud(folder + cl3, {{1, 0, 0}, {0, 1, 0}});
    ASSERT_TRUE(WritePtCldList(folder + "Site.cloudlist", {cl3}, {"Scan"}, {1}, {0}));
    ASSERT_TRUE(doc_->LoadCloudList(folder + "Site.cloudlist"));
    EXPECT_EQ(doc_->CountClouds(), 1);
    // The model holds no points here, so the cloud alone has to count as data to transform.
    EXPECT_TRUE(doc_->HasTransformableData(false));

    // The matrix of the dialog test, row by row with the shift last in each row, completed to 4 x
    // 4 by the row 0 0 0 1.
    double m[16] = {0, -2, 0, 10, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    doc_->TransformModelByMatrix(m);
    // The model keeps its clouds open; with undo off the change is in the cloud's own file.
    CPtCldEx& cloud = doc_->m_ptCldSet.GetCloud(0);
    // The alignment file lies next to the cloud under the same name with the extension .alg.
    EXPECT_EQ(cloud.GetAlgPath(), folder + "scan/c.alg");
    PTCLD_ALIGNMENT stored;
    // Sized for one block before the read, since WriteCloud made a cloud of one block.
    std::vector<CPtCldBlock> blocks(1);
    ASSERT_TRUE(ReadAlgFile(folder + "scan/c.alg", stored, blocks));
    // Element 0 plus element 3 is the x that the point (1, 0, 0) is moved to: 0 + 10. It is read
    // from the file, so the change is shown to be stored and not only held in memory.
    EXPECT_NEAR(stored.matrix[0] + stored.matrix[3], 10, 1e-9);
    const double* a = cloud.alignment().matrix;
    // The cloud point (1, 0, 0) lands where a model point (1, 0, 0) does.
    EXPECT_NEAR(a[0] + a[3], 10, 1e-9);
    EXPECT_NEAR(a[4] + a[7], 2, 1e-9);
    EXPECT_NEAR(a[8] + a[11], 0, 1e-9);
    // The extents were computed again from the moved points.
    EXPECT_NEAR(cloud.GetMaxCorner().x, 10, 1e-6);
    // The other cloud point, (0, 1, 0), goes to x = -2 + 10 = 8, y = 0. The extents therefore run
    // from 8 to 10 in x and up to 2 in y.
    EXPECT_NEAR(cloud.GetMinCorner().x, 8, 1e-6);
    EXPECT_NEAR(cloud.GetMaxCorner().y, 2, 1e-6);
}

// The pixel a ground point projects to in an image of the model, through its rotation
// matrix and again through its angles (GroundToPhoto rebuilds the matrix from them).
std::pair<CXYZ, CXYZ> Project(CMensuraDoc& doc, const std::string& title, const CXYZ0& ground) {
    CImage image;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void. The record is a copy, so the projection does not touch the document.
    EXPECT_EQ(doc.GetOrientationRun().GetImageRecord(title, image), 1);
    // GroundToPhoto takes the ground point in thousandths of the model's unit, hence the factor
    // 1000.
    CXYZ mm(ground.x * 1000.0, ground.y * 1000.0, ground.z * 1000.0), photo, first, second;
    image.GroundToPhoto(mm, photo);
    image.PhotoToPixel(photo, first, false, 1e-6);
    // This looks like a repeat of the call above, but it runs on the record as the first call left
    // it. Dropping it would lose the check that the matrix and the angles describe the same
    // orientation.
    image.GroundToPhoto(mm, photo);
    image.PhotoToPixel(photo, second, false, 1e-6);
    return {first, second};
}

TEST_F(ModelTransformTest, OrientedImagesSeeTheTransformedModelAsBefore) {
    OpenDemonstration();
    // With no points the loops below would run zero times and the test would pass without checking
    // anything.
    ASSERT_FALSE(doc_->m_points.empty());
    const char* titles[] = {"img_1", "img_2", "img_3"};
    // A flat list with three entries for each point, one per image: point 2 in "img_3" is entry 2
    // * 3 + 2 = 8.
    std::vector<CXYZ> before;
    for (const CXYZ& p : doc_->m_points)
        for (const char* title : titles)
            before.push_back(Project(*doc_, title, p).first);
    CRot r;
    r.FromAnglesDeg(CWPK(20, -35, 110));
    const auto steps = {0, 1, 2};
    // The steps build on one another: the model is turned, then shifted, then scaled to a quarter.
    // Each result is compared with the pixels from before the first step, so an error in one step
    // also shows in those that follow.
    for (int step : steps) {
        if (step == 0)
            doc_->RotateModel(r);
        else if (step == 1)
            doc_->TranslateModel(125.5, -40, 12);
        else
            doc_->ScaleModel(0.25);
        // Starts again for each step and must advance in the same nesting as the loop that filled
        // before, points outside and images inside.
        size_t k = 0;
        for (const CXYZ& p : doc_->m_points)
            for (const char* title : titles) {
                const auto [byMatrix, byAngles] = Project(*doc_, title, p);
                EXPECT_NEAR(byMatrix.x, before[k].x, 1e-6) << step << " " << p.name << title;
                EXPECT_NEAR(byMatrix.y, before[k].y, 1e-6) << step << " " << p.name << title;
                EXPECT_NEAR(byAngles.x, before[k].x, 1e-6) << step << " " << p.name << title;
                EXPECT_NEAR(byAngles.y, before[k].y, 1e-6) << step << " " << p.name << title;
                ++k;
            }
    }
}

TEST_F(ModelTransformTest, TranslationOfTheDemonstrationModelIsOneUndoStep) {
    OpenDemonstration();
    // Copied by value, since the point in the document is about to move.
    const CXYZ0 first = doc_->m_points[0];
    CImage image;
    ASSERT_EQ(doc_->GetOrientationRun().GetImageRecord("img_1", image), 1);
    const CXYZ0 centre = image.center;
    responder().AnswerModal([](QDialog& d) {
        // Only X is typed; the expected values below hold only if the shifts left alone count as
        // 0.
        TypeText(d, CSetOffsetDlg::kIdShiftX, "100");
        PressOk(d);
        return d.result();
    });
    doc_->OnParallelTranslation();
    ExpectPoint(doc_->m_points[0], first.x + 100, first.y, first.z);
    // Fetched again because the record is a copy and still holds the old centre. The centre must
    // move by the same 100 as the points, or the image would no longer fit the model.
    ASSERT_EQ(doc_->GetOrientationRun().GetImageRecord("img_1", image), 1);
    EXPECT_NEAR(image.center.x, centre.x + 100, 1e-6);
    EXPECT_NEAR(image.center.y, centre.y, 1e-6);
    // One step must be enough to bring the points back, even though the command also moved the
    // images.
    doc_->Undo();
    ExpectPoint(doc_->m_points[0], first.x, first.y, first.z);
}

TEST_F(ModelTransformTest, LevelPlaneMakesTheSelectedPointsHorizontal) {
    // Three points on a plane sloping along x and y, at heights 0, 1 and 2.
    AddPoint("A", 10, 20, 5).selected = 1;
    // The points lie on z = 5 + (x - 10) / 4 + (y - 20) / 3: B is 4 further in x and so 1 higher,
    // C is 6 further in y and so 2 higher.
    AddPoint("B", 14, 20, 6).selected = 1;
    AddPoint("C", 10, 26, 7).selected = 1;
    // The plane gives 5 + 1 + 2 = 8 here. D is not selected, so its arrival at the common height
    // shows that the whole model is turned and not just the selected points.
    CXYZ& other = AddPoint("D", 14, 26, 8);  // on the plane too, not selected
    (void)other;
    // Elevation texts are not turned by the levelling; the check below expects this one where it
    // was.
    doc_->m_elevationTexts.assign(1, CXYZ("E", 1, 2, 3));
    doc_->OnAdjustLevelPlane();
    EXPECT_TRUE(responder().prompts().empty());
    for (const CXYZ& p : doc_->m_points)
        EXPECT_NEAR(p.z, 5, 1e-6) << p.name;
    // The first selected point keeps its place, and its height 5 is the one the others end up at.
    ExpectPoint(doc_->m_points[0], 10, 20, 5);
    ExpectPoint(doc_->m_elevationTexts[0], 1, 2, 3);
    // The lengths stay.
    EXPECT_NEAR(doc_->m_points[1].Distance(doc_->m_points[0]), std::sqrt(17.0), 1e-6);
}

TEST_F(ModelTransformTest, LevellingRefusesWhatItCannotSolve) {
    // One row for each refusal: how many points are selected, which of the two commands runs, the
    // height of B and the message expected.
    struct Case {
        int selected;
        bool vertical;
        double secondHeight;
        unsigned message;
    } cases[] = {
        {2, false, 1, model_text::kSelectThreeOrMore},
        {4, true, 1, model_text::kSelectTwo},
        {2, true, 0, model_text::kCannotComputeTransformation},  // equal heights
    };
    for (const Case& c : cases) {
        doc_->m_points.clear();
        // A and B are selected in each case, C from three points on and D with four, so the count
        // in the row decides the selection.
        AddPoint("A", 0, 0, 0).selected = 1;
        // With height 0, B lies level with A, and the line between them has no height difference
        // from which a vertical axis could be made.
        AddPoint("B", 3, 0, c.secondHeight).selected = 1;
        AddPoint("C", 0, 3, 2).selected = c.selected > 2;
        AddPoint("D", 3, 3, 2).selected = c.selected > 3;
        responder().AnswerPrompt(platform::PromptAnswer::Ok);
        // The prompts of earlier cases stay in the list, so the count before the command is needed
        // to see that exactly one was added.
        const size_t shown = responder().prompts().size();
        if (c.vertical)
            doc_->OnAdjustVerticalAxis();
        else
            doc_->OnAdjustLevelPlane();
        ASSERT_EQ(responder().prompts().size(), shown + 1);
        EXPECT_EQ(responder().prompts().back().text, CommandText(c.message));
        // After the message B must still be where it was put; a refused command may not move the
        // model first.
        ExpectPoint(doc_->m_points[1], 3, 0, c.secondHeight);
    }
    // Stands after the loop, so it holds for all the refusals together.
    EXPECT_FALSE(doc_->IsModified());
}

// Runs the same model twice, adding the lower point first and then the higher one first. If the
// axis were taken simply from the first selected point to the second, the two runs would turn the
// model in opposite ways.
TEST_F(ModelTransformTest, VerticalAxisDoesNotDependOnTheSelectionOrder) {
    std::vector<CXYZ> results[2];
    for (int order = 0; order < 2; ++order) {
        doc_->m_points.clear();
        const CXYZ low("L", 2, 3, 1), high("H", 4, 2, 9);
        AddPoint(order ? high.name : low.name, order ? high.x : low.x, order ? high.y : low.y,
                 order ? high.z : low.z)
            .selected = 1;
        AddPoint(order ? low.name : high.name, order ? low.x : high.x, order ? low.y : high.y,
                 order ? low.z : high.z)
            .selected = 1;
        // Not selected and away from the axis, so it reveals a difference in the turn that the two
        // axis points alone might not show.
        AddPoint("Q", 7, 7, 7);
        doc_->OnAdjustVerticalAxis();
        EXPECT_TRUE(responder().prompts().empty());
        for (const CXYZ& p : doc_->m_points)
            results[order].push_back(p);
    }
    // The two points now lie one above the other, and both orders agree point by point.
    for (int order = 0; order < 2; ++order) {
        // Entries 0 and 1 are the two selected points in both runs, though in a different order.
        const CXYZ& a = results[order][0];
        const CXYZ& b = results[order][1];
        // Being above one another is checked only to 1e-3, while the two runs must agree with each
        // other to 1e-9.
        EXPECT_NEAR(a.x, b.x, 1e-3);
        EXPECT_NEAR(a.y, b.y, 1e-3);
    }
    // Compared by name, since L is entry 0 in the first run and entry 1 in the second.
    for (const std::string name : {"L", "H", "Q"}) {
        // The result of the search is used without a check for the end, which holds because all
        // three names are added in both runs.
        const auto find = [&name](const std::vector<CXYZ>& v) {
            return *std::find_if(v.begin(), v.end(), [&](const CXYZ& p) { return p.name == name; });
        };
        const CXYZ a = find(results[0]), b = find(results[1]);
        EXPECT_NEAR(a.Distance(b), 0.0, 1e-9) << name;
    }
}

}  // namespace
