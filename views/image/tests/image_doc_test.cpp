// The image document: opening and saving its point file, relocating a missing picture,
// the pyramid levels and their reuse, the measurement lists, pending positions over
// several documents, the import and the one-level undo.
#include <gtest/gtest.h>

#include "core/tin/tin.h"
#include "platform/ui/command.h"
#include "tests/support/file_bytes.h"
#include "views/image/image_doc.h"
#include "views/image/image_texts.h"
#include "views/image/tests/image_fixture.h"

namespace {

using imagetest::ImageDocTest;
using imagetest::WriteGreyBmp;

// Builds a point from a name and a position alone; the other fields, such as layer, mark and
// selected, keep what CXYZ gives them by default. The same type serves image points, fiducial
// marks and model points.
CXYZ Named(const std::string& name, double x, double y) {
    CXYZ p;
    p.name = name;
    p.x = x;
    p.y = y;
    return p;
}

// The names come in list order, so comparing the result also checks the order and number of
// entries.
std::vector<std::string> Names(const std::vector<CXYZ>& list) {
    std::vector<std::string> names;
    for (const CXYZ& p : list)
        names.push_back(p.name);
    return names;
}

TEST_F(ImageDocTest, FixtureOpenedEditedAndSavedGivesTheExpectedText) {
    // The fixture names a picture that is not on this machine: the user cancels the search
    // and the measurements open without picture.
    const std::string path = modelFolder_ + "scan_042.swc";
    // The fixture is copied into the model folder because the test later saves over the path it
    // opened.
    ASSERT_TRUE(testsupport::WriteFileBytes(
        path, testsupport::ReadFileBytes(testsupport::FixturePath("swc/orientation_form.swc"))));
    CImageDoc doc;
    doc.m_pModelDoc = model_.get();
    responder().AnswerFileDialog(std::nullopt);
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "'/data/project/scan_042.tif'\nFile not found. Please specify place of the file.");
    EXPECT_EQ(responder().file_dialogs().at(0).title, "Specify Place - [ scan_042.tif ]");
    // The point list is filled from the file although no picture was found, and cancelling the
    // search leaves the document unmodified.
    EXPECT_EQ(Names(doc.m_image.imagePoints), (std::vector<std::string>{"12", "P7", "1001"}));
    EXPECT_FALSE(doc.IsModified());

    // Added, renamed, deleted.
    ASSERT_TRUE(doc.AddImagePoint(Named("N1", 640.125, 480.5)));
    EXPECT_FALSE(doc.AddImagePoint(Named("P7", 1, 1)));  // names are unique in a list
    // The point is copied before its name is changed, since ReplaceImagePoint takes a whole point:
    // the copy carries the position along, and 100.5 and 200.25 reappear under C12 in the saved
    // text.
    CXYZ renamed = *doc.GetImagePoint(doc.FindImagePoint("12"));
    renamed.name = "C12";
    ASSERT_TRUE(doc.ReplaceImagePoint(doc.FindImagePoint("12"), renamed));
    EXPECT_TRUE(doc.IsModified());
    // The index is looked up by name just before use because removing a point shifts those behind
    // it. The list goes from C12, P7, 1001, N1 to C12, P7, N1.
    doc.RemoveImagePoint(doc.FindImagePoint("1001"));
    doc.RemoveImagePoint(99);                             // out of range: ignored
    ASSERT_TRUE(doc.AddFiducialMark(Named("P7", 5, 6)));  // the lists are independent

    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_FALSE(doc.IsModified());
    // The picture's path and size are written back as they were read, even with no picture loaded.
    // Each list is preceded by its count: 3 points after one added and one deleted, 5 marks after
    // P7 joined the four. Coordinates have ten decimals and are right-aligned in 21 characters, so
    // the decimal points line up only where names are equally long.
    EXPECT_EQ(testsupport::ReadFileBytes(path),
              "/data/project/scan_042.tif\r\n"
              "3072 2048\r\n"
              "3\r\n"
              "C12       100.5000000000       200.2500000000\r\n"
              "P7      1530.0625000000       980.9375000000\r\n"
              "N1       640.1250000000       480.5000000000\r\n"
              "5\r\n"
              "F1        10.2500000000        12.5000000000\r\n"
              "F2      3060.7500000000        11.0000000000\r\n"
              "F3      3061.5000000000      2036.2500000000\r\n"
              "F4         9.7500000000      2035.5000000000\r\n"
              "P7         5.0000000000         6.0000000000\r\n");
}

// Update Display from a photograph's window has its model build its TINs' display anew.
TEST_F(ImageDocTest, UpdateDisplayMarksTheModelsTinsForRebuilding) {
    auto tin = std::make_unique<CTin>();
    // Set to 0 first, so that the 1 at the end can only come from the command.
    tin->rebuildDisplay = 0;
    model_->m_tins.push_back(std::move(tin));
    CImageDoc doc;
    doc.m_pModelDoc = model_.get();
    // With a null second argument the command is carried out; given a CmdUI, it is only asked for
    // its state, as the undo test does.
    ASSERT_TRUE(doc.OnCmdMsg(CImageDoc::kIdRefreshDisplay, nullptr));
    EXPECT_EQ(model_->m_tins[0]->rebuildDisplay, 1);
}

TEST_F(ImageDocTest, EmptyFirstLineOpensMeasurementsWithoutPictureOrMessage) {
    const std::string path = modelFolder_ + "bare.swc";
    // An empty picture name and a size of 0 0, then one point and one fiducial mark.
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "\r\n0 0\r\n1\r\nA 1 2\r\n1\r\nF1 3 4\r\n"));
    CImageDoc doc;
    doc.m_pModelDoc = model_.get();
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(responder().prompts().empty());
    EXPECT_EQ(doc.GetImagePointCount(), 1);
    EXPECT_EQ(doc.GetFiducialMarkCount(), 1);
    // Level 0 exists even without a picture, it is merely empty; at() would throw if the pyramid
    // had no entry.
    EXPECT_TRUE(doc.m_pyramid.at(0).IsEmpty());
}

TEST_F(ImageDocTest, RelocatedPictureMarksModifiedAndTheNextSaveWritesTheNewPath) {
    const std::string elsewhere = temp_dir() + "moved/";
    CreateFolderIfMissing(elsewhere);
    ASSERT_TRUE(WriteGreyBmp(elsewhere + "site.bmp", 40, 30));
    const std::string path = modelFolder_ + "site.swc";
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "/old/place/site.bmp\r\n40 30\r\n0\r\n0\r\n"));

    CImageDoc doc;
    doc.m_pModelDoc = model_.get();
    // The name typed in the dialog is not used, only the folder reached.
    responder().AnswerFileDialog(elsewhere + "typed.bmp");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    // Finding the picture elsewhere counts as a change, because the path in the point file is now
    // out of date. A cancelled search does not.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_pyramid.at(0).Width(), 40);
    EXPECT_EQ(doc.m_image.fileName, elsewhere + "site.bmp");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    // The 10 extra characters are the 8 of site.bmp and the line end of 2, so exactly the first
    // line is compared.
    EXPECT_EQ(testsupport::ReadFileBytes(path).substr(0, elsewhere.size() + 10),
              elsewhere + "site.bmp\r\n");

    // Moved into the model folder, the picture is stored by name alone.
    ASSERT_TRUE(WriteGreyBmp(modelFolder_ + "site.bmp", 40, 30));
    // The save above put the new path into the file, so the missing one is written again to bring
    // up the search a second time.
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "/old/place/site.bmp\r\n40 30\r\n0\r\n0\r\n"));
    CImageDoc again;
    again.m_pModelDoc = model_.get();
    responder().AnswerFileDialog(modelFolder_ + "site.bmp");
    ASSERT_TRUE(again.OnOpenDocument(path));
    EXPECT_TRUE(again.IsModified());
    ASSERT_TRUE(again.OnSaveDocument(path));
    EXPECT_EQ(testsupport::ReadFileBytes(path).substr(0, 10), "site.bmp\r\n");
}

TEST_F(ImageDocTest, PictureStoredByNameIsFoundInAMovedModelFolder) {
    ASSERT_TRUE(WriteGreyBmp(modelFolder_ + "wall.bmp", 32, 32));
    // The text stops after the point count, without a count of fiducial marks, and still has to
    // open.
    ASSERT_TRUE(
        testsupport::WriteFileBytes(modelFolder_ + "wall.swc", "wall.bmp\r\n32 32\r\n0\r\n"));
    CImageDoc doc;
    doc.m_pModelDoc = model_.get();
    ASSERT_TRUE(doc.OnOpenDocument(modelFolder_ + "wall.swc"));
    EXPECT_TRUE(responder().prompts().empty());
    // A picture found by its bare name in the model folder needs no new path, so the document
    // stays unmodified.
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_pyramid.at(0).Width(), 32);
    EXPECT_EQ(doc.GetTitle(), "wall");
}

TEST_F(ImageDocTest, PyramidLevelsForThePictureSizes) {
    struct Case {
        int width, height, levels;
    };
    // A further level is added as long as the smaller side of the last one is at least 30. So 29 x
    // 1000 has only the picture itself, 60 goes 60, 30, 15 for three levels, 100 goes 100, 50, 25
    // for three, and 480 goes 480, 240, 120, 60, 30, 15 for six.
    const Case cases[] = {{29, 1000, 1}, {30, 30, 2},   {60, 60, 3},
                          {100, 100, 3}, {1000, 29, 1}, {640, 480, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(PyramidLevelCount(c.width, c.height), c.levels);
        const std::string picture =
            modelFolder_ + "p" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".bmp";
        ASSERT_TRUE(WriteGreyBmp(picture, c.width, c.height));
        auto doc = NewDocWithPicture(picture);
        ASSERT_EQ(int(doc->m_pyramid.size()), c.levels);
        // The picture stays in its file: growing the pyramid copied no level into memory.
        EXPECT_TRUE(doc->m_pyramid[0].IsMapped());
        // Starts at 1 because level 0 is the picture's own file; the levels above it each have a
        // file in the model's pyramid folder.
        for (int i = 1; i < c.levels; ++i) {
            EXPECT_EQ(doc->m_pyramid[size_t(i)].Width(), doc->m_pyramid[size_t(i) - 1].Width() / 2);
            EXPECT_TRUE(doc->m_pyramid[size_t(i)].IsMapped());
            EXPECT_TRUE(platform::PathExists(GetPyramidFileName(*model_, picture, i)));
        }
    }
    // Folder and extension are dropped from the name, with backslashes taken as separators too,
    // and the level number goes before the tmp ending. The picture need not exist for this.
    EXPECT_EQ(GetPyramidFileName(*model_, "C:\\photos\\IMG_0012.jpg", 2),
              modelFolder_ + "Pyramid/~IMG_0012.2.tmp");
}

TEST_F(ImageDocTest, LevelOlderThanItsPictureIsRewrittenOneOfTheSameAgeReused) {
    const std::string picture = modelFolder_ + "facade.bmp";
    ASSERT_TRUE(WriteGreyBmp(picture, 64, 64));
    const std::string level1 = GetPyramidFileName(*model_, picture, 1);
    // Called for its effect, not its result: the level planted below needs the folder to be there.
    GetPyramidFolder(*model_);
    // A fixed time is given to both files, so the comparison does not hang on how fast the test
    // runs.
    const int64_t age = 1'700'000'000;
    imagetest::SetModified(picture, age);

    // A planted level of a size the shrink never makes tells reuse from rewriting.
    ASSERT_TRUE(WriteGreyBmp(level1, 7, 7));
    imagetest::SetModified(level1, age);
    {
        // The document lives only in this block, so its mapped level files are released before the
        // level's time is changed and the file is written anew.
        auto doc = NewDocWithPicture(picture);
        EXPECT_EQ(doc->m_pyramid.at(1).Width(), 7);
    }
    imagetest::SetModified(level1, age - 1);
    {
        auto doc = NewDocWithPicture(picture);
        // 64 halved gives 32, so the planted 7 is gone, and the file's time is now later than the
        // picture's.
        EXPECT_EQ(doc->m_pyramid.at(1).Width(), 32);
        EXPECT_GT(imagetest::Modified(level1), age);
    }
}

TEST_F(ImageDocTest, ListOperationsOnNamesPositionsAndSelection) {
    CImageDoc doc;
    doc.m_pModelDoc = model_.get();
    // The positions lie on and just beside the edges of the rectangle used below.
    for (const CXYZ& p : {Named("A", 19.9, 10.0), Named("B", 20.0, 15.0), Named("C", 9.99, 15.0),
                          Named("D", 10.0, 19.99)})
        ASSERT_TRUE(doc.AddImagePoint(p));
    EXPECT_EQ(doc.FindImagePoint("a"), -1);  // exact names
    EXPECT_EQ(doc.GetImagePoint(-1), nullptr);
    EXPECT_EQ(doc.GetImagePoint(4), nullptr);

    // Left and top edges belong to the rectangle, right and bottom do not. A at 19.9, 10 and D at
    // 10, 19.99 are inside; B at x 20 and C at x 9.99 are outside. Rounding the coordinates to
    // whole pixels would let C in and put A and D out.
    doc.SelectImagePointsInRect(platform::Rect{10, 10, 20, 20});
    std::vector<int> selected;
    for (const CXYZ& p : doc.m_image.imagePoints)
        selected.push_back(p.selected);
    EXPECT_EQ(selected, (std::vector<int>{1, 0, 0, 1}));

    // A rename onto another point's name is refused with its message.
    EXPECT_FALSE(doc.ReplaceImagePoint(1, Named("A", 1, 1)));
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "There is same point.  Please rename point.");
    // The new point replaces the old one entirely, including the selection the rectangle gave A.
    // That is why A survives the deletion below and only D goes.
    EXPECT_TRUE(doc.ReplaceImagePoint(0, Named("A", 2, 2)));  // its own name is fine

    doc.m_image.imagePoints[3].selected = 1;
    doc.DeleteSelectedImagePoints();
    EXPECT_EQ(Names(doc.m_image.imagePoints), (std::vector<std::string>{"A", "B", "C"}));
    doc.SelectAllFiducialMarks();
    doc.m_rcSelect = {1, 1, 5, 5};
    doc.ClearSelection();
    EXPECT_TRUE(doc.m_rcSelect.IsEmpty());
}

TEST_F(ImageDocTest, SavingClearsTheModifiedFlagEvenWhenWritingFails) {
    CImageDoc doc;
    doc.SetModifiedFlag(true);
    // The folders do not exist, so nothing can be written; the false returned is what tells the
    // caller.
    EXPECT_FALSE(doc.OnSaveDocument(temp_dir() + "no/such/folder/x.swc"));
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ImageDocTest, ImportThenUndoRestoresTheOldLists) {
    const std::string picture = modelFolder_ + "roof.bmp";
    ASSERT_TRUE(WriteGreyBmp(picture, 50, 40));
    auto doc = NewDocWithPicture(picture);
    ASSERT_TRUE(doc->AddImagePoint(Named("old1", 1, 2)));
    ASSERT_TRUE(doc->AddFiducialMark(Named("F1", 3, 4)));
    // Adding points makes undo copies as well. They are removed here so that the undo below rests
    // on the copy the import makes.
    doc->DeleteUndoCopies();

    const std::string import = temp_dir() + "other.swc";
    // Picture name and size differ from the document's own on purpose, to show that only the lists
    // are taken over.
    ASSERT_TRUE(testsupport::WriteFileBytes(
        import, "elsewhere.tif\r\n999 999\r\n2\r\nnew1 5 6\r\nnew2 7 8\r\n0\r\n"));
    responder().AnswerFileDialog(import);
    doc->OnImportImageCoordinates();
    const platform::FileDialogRequest& asked = responder().file_dialogs().at(0);
    EXPECT_EQ(asked.default_ext, "swc");
    EXPECT_EQ(asked.file_name, "roof.swc");
    EXPECT_EQ(asked.filter, "Image Coordinate Files(*.swc)|*.swc|All Files(*.*)|*.*||");
    EXPECT_EQ(Names(doc->m_image.imagePoints), (std::vector<std::string>{"new1", "new2"}));
    // Both lists are replaced, not merged: the file's count of 0 marks removes F1.
    EXPECT_TRUE(doc->m_image.fiducialMarks.empty());
    EXPECT_EQ(doc->m_image.fileName, "roof.bmp");  // the file's picture is not taken
    EXPECT_EQ(doc->m_image.width, 50);
    EXPECT_TRUE(doc->IsModified());

    platform::CmdUI undo(CImageDoc::kIdEditUndo);
    // Passing a CmdUI only fills in the menu entry's state and text; the lists are not touched
    // until the call with nullptr.
    ASSERT_TRUE(doc->OnCmdMsg(CImageDoc::kIdEditUndo, &undo));
    EXPECT_TRUE(undo.enabled());
    EXPECT_EQ(undo.text(), "Undo last change of coordinates(&U)\tCtrl+Z");

    ASSERT_TRUE(doc->OnCmdMsg(CImageDoc::kIdEditUndo, nullptr));
    EXPECT_EQ(Names(doc->m_image.imagePoints), (std::vector<std::string>{"old1"}));
    EXPECT_EQ(Names(doc->m_image.fiducialMarks), (std::vector<std::string>{"F1"}));
    // There is one level only: after the undo its copy is deleted, the entry is disabled, and no
    // redo is offered.
    platform::CmdUI after(CImageDoc::kIdEditUndo);
    doc->OnCmdMsg(CImageDoc::kIdEditUndo, &after);
    EXPECT_FALSE(after.enabled());
    EXPECT_FALSE(platform::PathExists(doc->UndoCopyPath()));
    platform::CmdUI redo(CImageDoc::kIdEditRedo);
    doc->OnCmdMsg(CImageDoc::kIdEditRedo, &redo);
    EXPECT_FALSE(redo.enabled());
}

TEST_F(ImageDocTest, UnreadableImportIsReportedAndUndoStillRestores) {
    CImageDoc doc;
    doc.m_pModelDoc = model_.get();
    doc.SetPathName(modelFolder_ + "wall.swc", false);
    ASSERT_TRUE(doc.AddImagePoint(Named("keep", 1, 2)));
    const std::string bad = temp_dir() + "bad.swc";
    // The count promises three points but one follows, so reading fails partway.
    ASSERT_TRUE(testsupport::WriteFileBytes(bad, "x.bmp\r\n10 10\r\n3\r\nA 1 2\r\n"));
    responder().AnswerFileDialog(bad);
    doc.OnImportImageCoordinates();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "'" + bad + "'\nFailed to read file.");
    EXPECT_EQ(doc.m_nUndoState, 2);
    // The list is emptied directly, past the document's methods, so no new undo copy is made.
    // Getting "keep" back shows that the import saved the lists before it read the file; the copy
    // from AddImagePoint would have held an empty list.
    doc.m_image.imagePoints.clear();
    doc.OnEditUndo();
    EXPECT_EQ(Names(doc.m_image.imagePoints), (std::vector<std::string>{"keep"}));
}

TEST_F(ImageDocTest, ImagesOfTheSameTitleInTwoModelsKeepTheirOwnUndo) {
    CModelSettings settings;
    settings.tempFolder = temp_dir() + "kestra/";
    CMensuraDoc second(settings);
    second.m_modelFolder = temp_dir() + "second/";
    // Both documents come from a file called wall.swc, so their titles are equal and only the
    // model differs.
    CImageDoc a, b;
    a.m_pModelDoc = model_.get();
    b.m_pModelDoc = &second;
    a.SetPathName(modelFolder_ + "wall.swc", false);
    b.SetPathName(second.m_modelFolder + "wall.swc", false);
    EXPECT_NE(a.UndoCopyPath(), b.UndoCopyPath());
    ASSERT_TRUE(a.AddImagePoint(Named("A1", 1, 1)));
    ASSERT_TRUE(b.AddImagePoint(Named("B1", 2, 2)));
    // This change to a comes after b's, so with a shared copy b's undo would no longer find its
    // own empty list.
    ASSERT_TRUE(a.AddImagePoint(Named("A2", 3, 3)));
    a.OnEditUndo();
    EXPECT_EQ(Names(a.m_image.imagePoints), (std::vector<std::string>{"A1"}));
    b.OnEditUndo();
    EXPECT_TRUE(b.m_image.imagePoints.empty());
}

TEST_F(ImageDocTest, PendingPositionsOverThreeDocuments) {
    CImageDoc a, b, c;
    for (CImageDoc* d : {&a, &b, &c})
        d->m_pModelDoc = model_.get();
    a.SetPathName(modelFolder_ + "a.swc", false);
    b.SetPathName(modelFolder_ + "b.swc", false);
    c.SetPathName(modelFolder_ + "c.swc", false);
    // Only a and c get a position; b stays without one and must be passed over.
    a.SetPending(10, 20);
    c.SetPending(30, 40);
    // The result is the number of documents that took the point. The call on a also serves c, each
    // with its own pending position.
    EXPECT_EQ(a.AddPendingPoints("P1", 0), 2);
    EXPECT_TRUE(responder().prompts().empty());
    EXPECT_EQ(a.FindImagePoint("P1"), 0);
    EXPECT_EQ(b.FindImagePoint("P1"), -1);
    EXPECT_EQ(c.GetImagePoint(0)->x, 30);
    EXPECT_FALSE(a.m_bPending || c.m_bPending);
    EXPECT_TRUE(a.IsModified() && c.IsModified() && !b.IsModified());
    // The document asked does not count itself: b sees a and c, a sees only c.
    EXPECT_EQ(b.CountPointInOtherImages("P1"), 2);
    EXPECT_EQ(a.CountPointInOtherImages("P1"), 1);

    // One of them has the name already: it keeps its pending position and says so.
    a.SetPending(11, 21);
    b.SetPending(12, 22);
    // The refusal in a does not stop the others: b still takes its point, so the result is 1.
    EXPECT_EQ(a.AddPendingPoints("P1", 0), 1);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Point 'P1' already exists in image 'a'.");
    EXPECT_TRUE(a.m_bPending);
    EXPECT_FALSE(b.m_bPending);
    EXPECT_EQ(b.GetImagePoint(b.FindImagePoint("P1"))->x, 12);

    // Storing moves the existing point and keeps its other fields.
    a.m_image.imagePoints[0].mark = 7;
    // The position a kept from the refused add is used here: x becomes 11, while the mark of 7
    // stays.
    EXPECT_EQ(a.StorePendingPoints("P1", 0), 1);
    EXPECT_EQ(a.GetImagePoint(0)->x, 11);
    EXPECT_EQ(a.GetImagePoint(0)->mark, 7);
    EXPECT_FALSE(a.m_bPending);

    // Fiducial marks go to their own list.
    c.SetPending(1, 2);
    // The second argument picks the list, 0 for image points and 1 for fiducial marks. c already
    // has an image point P1, which is no obstacle since names are unique only within one list.
    EXPECT_EQ(c.AddPendingPoints("P1", 1), 1);
    EXPECT_EQ(c.FindFiducialMark("P1"), 0);

    responder().prompts();
    // With nothing pending in any document, the result is 0 and the user is asked to measure
    // first.
    EXPECT_EQ(a.AddPendingPoints("P2", 0), 0);
    EXPECT_EQ(responder().prompts().back().text,
              "Please measure the position on image with mouse.");
    a.SetPending(1, 1);
    b.SetPending(1, 1);
    // Clearing through one document clears the others too.
    a.ClearPendingPoints();
    EXPECT_FALSE(a.m_bPending || b.m_bPending);
}

TEST_F(ImageDocTest, ControlPointsAndCameraComeFromTheModel) {
    CXYZ gcp = Named("G1", 0, 0);
    // The layer decides: G1 on GCP is a control point, G2 on layer 0 is not, though both are in
    // the model's list.
    gcp.layer = "GCP";
    model_->m_points.push_back(gcp);
    CXYZ other = Named("G2", 0, 0);
    other.layer = "0";
    model_->m_points.push_back(other);
    CCamera cam;
    cam.name = "cam";
    // The camera is found through the image title among its strings, here "wall" from wall.swc. It
    // stands second, so a match on the first string alone would not do.
    cam.strings = {"x", "wall"};
    cam.fiducialMarks = {Named("M1", -50, 50)};
    model_->m_cameras.push_back(cam);

    CImageDoc doc;
    EXPECT_FALSE(doc.IsControlPoint("G1"));  // no model
    doc.m_pModelDoc = model_.get();
    doc.SetPathName(modelFolder_ + "wall.swc", false);
    EXPECT_TRUE(doc.IsControlPoint("G1"));
    EXPECT_FALSE(doc.IsControlPoint("G2"));
    std::vector<CXYZ> marks;
    ASSERT_TRUE(doc.GetCameraFiducialMarks(marks));
    EXPECT_EQ(Names(marks), (std::vector<std::string>{"M1"}));
    // Half of each extent is taken on either side of the centre in whole numbers: 5 / 2 and 4 / 2
    // are both 2, giving 8 to 12 each way, so an odd width comes out one smaller.
    EXPECT_EQ(CImageDoc::CenteredRect({10, 10}, {5, 4}), (platform::Rect{8, 8, 12, 12}));
}

}  // namespace
