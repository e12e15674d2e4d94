// The image tree, layout pane and image panel as widgets over a model document: counts and
// thumbnails from the model, deletion that asks first, thumbnails converted once, and the
// object tree's layer boxes and camera network toggled by dragging.
#include "app/image_panes.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>

#include <array>
#include <functional>

#include "app/object_tree.h"
#include "core/geometry/xyz.h"
#include "image/raster/dib_list.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/point_list_dlg.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/text.h"
#include "pointcloud/cl3_file.h"
#include "res/resources.h"
#include "stereo/stereo_doc.h"
#include "tests/support/file_bytes.h"
#include "views/image/image_doc.h"

namespace {

using platform::PromptAnswer;

// The pictures are built in memory, so the tests need no image file on disk behind the thumbnail
// paths they give.
CDib LightTile(int w, int h) {
    CDib d;
    d.CreateImage(w, h, 24, 0, false, 200);
    return d;
}

// Fixture with one model document that lives in the test's temporary folder. It starts without
// cameras or images; a test adds what it needs before it attaches a view.
class ImagePanesTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        // The base class is set up first and torn down last, so the document exists only while the
        // UI test environment does.
        UiTest::SetUp();
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "kestra/";
        doc = std::make_unique<CMensuraDoc>(settings);
        // The folder has to be the one WriteSwc writes to, since the tree looks there for the
        // images' files. The model name becomes the text of the tree's root item.
        doc->m_modelFolder = temp_dir();
        doc->m_modelName = "Monument";
    }
    void TearDown() override {
        doc.reset();
        UiTest::TearDown();
    }
    // The tree lists an image under its camera only if this small file exists, so a test decides
    // by this call which images count as readable. The first line names the picture, such as
    // img_1.bmp for img_1.
    void WriteSwc(const std::string& name) {
        testsupport::WriteFileBytes(temp_dir() + name + ".swc", name + ".bmp\n0 0\n0\n0\n");
    }
    // Puts the images under a single camera. The camera holds the bare names while the thumbnail
    // list holds full paths with .bmp, so code that matches the two has to strip folder and
    // extension. Both keep the order of the argument, which lets a test use the same index for
    // either.
    void AddImages(const std::vector<std::string>& names) {
        CCamera cam;
        cam.name = "Cam28";
        for (const std::string& n : names) {
            cam.strings.push_back(n);
            doc->m_imageList.AddTile(LightTile(96, 64), temp_dir() + n + ".bmp");
        }
        // The camera goes in last because push_back stores a copy; names added to the local
        // variable afterwards would not reach the document.
        doc->m_cameras.push_back(cam);
    }
    std::unique_ptr<CMensuraDoc> doc;
};

TEST_F(ImagePanesTest, TreeShowsTheCameraCountAndReadableImagesAndDrivesTheThumbnails) {
    AddImages({"img_1", "img_2", "img_3"});
    // img_2 gets no file on purpose. The camera's text counts its names and still says 3, while
    // only img_1 and img_3 get an item below it.
    WriteSwc("img_1");
    WriteSwc("img_3");
    CImgTreeView view;
    EXPECT_EQ(view.SetDocument(doc.get()), 1);
    QTreeWidget* tree = view.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0).toStdString(), "Monument");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0).toStdString(), "Cam28 (3)");
    ASSERT_EQ(root->child(0)->childCount(), 2);
    // The search ignores case: the file says img_3.bmp. With img_2 missing from the tree, img_3 is
    // the second child.
    EXPECT_EQ(view.FindItemByText("IMG_3.BMP"), root->child(0)->child(1));

    // Row and thumbnail index differ here: child 1 is img_3, which is thumbnail 2. The selection
    // must therefore go by name, not by row.
    tree->setCurrentItem(root->child(0)->child(1));
    EXPECT_EQ(doc->m_imageList.GetSelectionOrder(), (std::vector<int>{2}));
    tree->setCurrentItem(root->child(0));
    // A camera selects the thumbnails of all its names, including img_2, which has no item in the
    // tree.
    EXPECT_EQ(doc->m_imageList.GetSelectionOrder(), (std::vector<int>{0, 1, 2}));
    int kind = -1;
    std::string text;
    EXPECT_EQ(view.GetSelectedItem(kind, text), 0);
    EXPECT_EQ(kind, side_panes::kCameraItem);
    EXPECT_EQ(view.GetSelectedCameraIndex(), 0);

    // A rebuild does not touch the thumbnails' selection.
    doc->m_imageList.ClearSelection();
    view.RebuildTree();
    EXPECT_TRUE(doc->m_imageList.GetSelectionOrder().empty());
}

TEST_F(ImagePanesTest, DeletingAnImageItemAsksAndCancelChangesNothing) {
    AddImages({"img_1", "img_2", "img_3"});
    for (const char* n : {"img_1", "img_2", "img_3"})
        WriteSwc(n);
    // The pairs are img_1 with img_2 and img_3 with img_2. Both contain the image to be deleted,
    // so both must go with it and the lists end up empty.
    doc->m_pairLeftNames = {"img_1", "img_3"};
    doc->m_pairRightNames = {"img_2", "img_2"};
    CImgTreeView view;
    view.SetDocument(doc.get());
    QTreeWidgetItem* camera = view.tree()->topLevelItem(0)->child(0);
    view.tree()->setCurrentItem(camera->child(1));

    // The answer is queued before the call, because DeleteSelected asks and acts on the answer
    // before it returns.
    responder().AnswerPrompt(PromptAnswer::Cancel);
    view.DeleteSelected();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Image 'img_2.bmp' will be deleted.");
    EXPECT_EQ(doc->m_imageList.GetCount(), 3);
    EXPECT_EQ(camera->childCount(), 3);

    responder().AnswerPrompt(PromptAnswer::Ok);
    // Cancel left img_2 as the current item, so the second call works on the same image without a
    // new selection.
    view.DeleteSelected();
    EXPECT_EQ(doc->m_imageList.GetCount(), 2);
    EXPECT_EQ(doc->m_cameras[0].strings, (std::vector<std::string>{"img_1", "img_3"}));
    EXPECT_TRUE(doc->m_pairLeftNames.empty());
    // The camera item is looked up again because the deletion changes the tree, and an item
    // pointer from before may no longer be valid.
    camera = view.tree()->topLevelItem(0)->child(0);
    EXPECT_EQ(camera->text(0).toStdString(), "Cam28 (2)");
    EXPECT_EQ(camera->childCount(), 2);
}

TEST_F(ImagePanesTest, DeletingACameraItemRunsTheCameraDeletion) {
    AddImages({"img_1", "img_2"});
    CImgTreeView view;
    view.SetDocument(doc.get());
    // No .swc files were written, so the camera item has no children. Deleting it must still
    // remove both thumbnails, which shows that the images are found through the camera's names and
    // not through the tree.
    view.tree()->setCurrentItem(view.tree()->topLevelItem(0)->child(0));
    responder().AnswerPrompt(PromptAnswer::Cancel);
    view.DeleteSelected();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "Camera 'Cam28' and all images corresponding this camera will be deleted.");
    EXPECT_EQ(doc->m_cameras.size(), 1u);
    responder().AnswerPrompt(PromptAnswer::Ok);
    view.DeleteSelected();
    EXPECT_TRUE(doc->m_cameras.empty());
    EXPECT_EQ(doc->m_imageList.GetCount(), 0);
}

TEST_F(ImagePanesTest, LayoutPaneConvertsEachThumbnailOnceAcrossRepaints) {
    // Thirty tiles are more than a pane of 400 by 120 can show, so a conversion count below 30
    // tells that tiles out of sight were left alone.
    for (int i = 0; i < 30; ++i)
        doc->m_imageList.AddTile(LightTile(96, 64), "img_" + std::to_string(i) + ".bmp");
    CMensuraView2 view;
    view.resize(400, 120);
    view.SetDocument(doc.get());
    view.show();
    // Handles the events pending after show(). Together with the direct repaint it makes sure the
    // visible tiles are painted before the count is taken as the reference.
    QTest::qWait(0);
    view.repaint();
    const int first = view.GetConversions();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 30);  // only the tiles in sight
    EXPECT_EQ(view.GetLayout().mode, side_panes::kRow);
    view.repaint();
    // The same tiles are painted again, so an unchanged count means the converted pictures were
    // kept and reused.
    EXPECT_EQ(view.GetConversions(), first);
    view.DetachDocument();
    EXPECT_EQ(doc->GetViews().size(), 0u);
}

// The frame's coordinate list as the layout pane reaches it.
class PointListHost : public CModelHost {
public:
    // The host does not own the list. The pointer stays null until the test has created the dialog
    // and is set back to null before the dialog goes.
    CPointListDlg* GetPointListDlg() override { return list; }
    CPointListDlg* list = nullptr;
};

TEST_F(ImagePanesTest, ThumbnailsOfAStationModelSelectTheirPointsInTheCoordinateList) {
    platform::ResourceSet resources;  // the coordinate list's template
    platform::ParseResources(res::SceneWeaver(), "sceneweaver", resources);
    platform::RegisterResourceStrings(resources);
    platform::RegisterDialogTemplates(resources);
    PointListHost host;
    // The host is a local object registered globally, so the test has to unregister it before it
    // returns.
    SetModelHost(&host);
    for (const char* name : {"P1", "P2", "P3"}) {
        CXYZ p(name, 1, 2, 3);
        p.layer = "0";
        doc->m_points.push_back(p);
    }
    doc->m_stationObservations = 1;
    // In each record the first field is the point and the twelfth the photograph: P2 belongs to
    // IMG_2.JPG and P3 to IMG_3.JPG. No record names P1 or IMG_1.JPG, which gives the last click
    // below a photograph without a point.
    testsupport::WriteFileBytes(
        temp_dir() + "KestraData.txt",
        "P2,90.000000,45.000000,12.345000,0.500000,12.300000,1,1,1,0,1,IMG_2.JPG,\n"
        "P3,90.000000,45.000000,12.345000,0.500000,12.300000,1,1,1,0,1,IMG_3.JPG,\n");
    for (const char* name : {"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG"})
        doc->m_imageList.AddTile(LightTile(96, 64), temp_dir() + name);
    CPointListDlg list;
    ASSERT_TRUE(list.Create());
    list.SetDocument(doc.get());
    host.list = &list;
    list.FillList();
    list.ShowWindow(true);
    platform::testing::RunUntilIdle();

    CMensuraView2 view;
    view.resize(400, 120);
    view.SetDocument(doc.get());
    view.show();
    QTest::qWait(0);
    view.repaint();
    // The click position comes from the view's own tile rectangles, so the test does not depend on
    // tile sizes or gaps.
    auto centre = [&](int i) {
        const platform::Rect& r = view.GetTileRects()[size_t(i)];
        return platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    auto selectedPoints = [&] {
        std::vector<std::string> names;
        for (const CXYZ& p : doc->m_points)
            if (p.selected)
                names.push_back(p.name);
        return names;
    };
    // P1 is selected beforehand to show that a plain click replaces the selection: afterwards P2
    // alone is left.
    doc->m_points[0].selected = 1;  // what the user had selected before
    view.OnLButtonDown(0, centre(1));
    EXPECT_EQ(selectedPoints(), (std::vector<std::string>{"P2"}));
    // The list control has to follow the flags in the document, not just the document itself.
    EXPECT_EQ(list.GetList().GetSelectedCount(), 1);
    view.OnLButtonUp(0, centre(1));
    // With Ctrl held the click adds to the selection, so P2 stays and P3 joins it.
    view.OnLButtonDown(platform::MK_CONTROL, centre(2));
    EXPECT_EQ(selectedPoints(), (std::vector<std::string>{"P2", "P3"}));
    // A photograph that no point was measured in selects nothing more.
    view.OnLButtonUp(0, centre(2));
    // Without Ctrl the click first drops P2 and P3, and as IMG_1.JPG has no record nothing takes
    // their place.
    view.OnLButtonDown(0, centre(0));
    EXPECT_TRUE(selectedPoints().empty());
    view.OnLButtonUp(0, centre(0));
    // The list pointer is cleared, the view detached and the host unregistered while the objects
    // they refer to still exist.
    host.list = nullptr;
    view.DetachDocument();
    SetModelHost(nullptr);
}

TEST_F(ImagePanesTest, LayoutPaneDeleteReportsAnEmptySelection) {
    AddImages({"img_1", "img_2"});
    CMensuraView2 view;
    view.SetDocument(doc.get());
    // With nothing selected the pane only reports this. No answer is queued, and the list keeps
    // both images.
    view.OnDelete();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "No image is selected.");
    EXPECT_EQ(doc->m_imageList.GetCount(), 2);
    // Index 0 is img_1, so img_2 is the name that must remain in the camera.
    doc->m_imageList.Select(0, 1);
    responder().AnswerPrompt(PromptAnswer::Yes);
    view.OnDelete();
    EXPECT_EQ(doc->m_imageList.GetCount(), 1);
    EXPECT_EQ(doc->m_cameras[0].strings, (std::vector<std::string>{"img_2"}));
}

// Each selected image is asked about on its own: Yes deletes it, No keeps it, Cancel ends
// the walk; a deleted image leaves its camera, its pairs and the orientation.
TEST_F(ImagePanesTest, LayoutPaneDeleteAsksPerImageAndResetsTheOrientation) {
    AddImages({"img_1", "img_2", "img_3", "img_4"});
    // The pairs are img_1-img_2 and img_2-img_3, and the stereo thumbnails follow in the same
    // order. Deleting img_2 breaks both pairs, so the names and the thumbnails must all disappear.
    doc->m_pairLeftNames = {"img_1", "img_2"};
    doc->m_pairRightNames = {"img_2", "img_3"};
    doc->m_stereoImageList.AddTile(LightTile(96, 64), "img_1-img_2");
    doc->m_stereoImageList.AddTile(LightTile(96, 64), "img_2-img_3");
    doc->m_orientation.images.resize(4);
    for (int i : {0, 1, 2, 3})
        doc->m_imageList.Select(i, 1);
    // The answers are used up in this order, one per question. The fourth image needs none,
    // because Cancel at the third ends the walk.
    responder().AnswerPrompt(PromptAnswer::No);
    responder().AnswerPrompt(PromptAnswer::Yes);
    responder().AnswerPrompt(PromptAnswer::Cancel);
    CMensuraView2 view;
    view.SetDocument(doc.get());
    view.OnDelete();
    ASSERT_EQ(responder().prompts().size(), 3u);
    EXPECT_EQ(responder().prompts()[0].text, "Image 'img_1' will be deleted.");
    // Three buttons are needed here, since keeping one image (No) and stopping the whole walk
    // (Cancel) are different answers.
    EXPECT_EQ(responder().prompts()[0].buttons, platform::PromptButtons::YesNoCancel);
    EXPECT_EQ(responder().prompts()[1].text, "Image 'img_2' will be deleted.");
    EXPECT_EQ(responder().prompts()[2].text, "Image 'img_3' will be deleted.");
    // img_1 said No, img_2 Yes, Cancel at img_3 kept it and img_4 unasked.
    EXPECT_EQ(doc->m_cameras[0].strings, (std::vector<std::string>{"img_1", "img_3", "img_4"}));
    EXPECT_EQ(doc->m_imageList.GetCount(), 3);
    EXPECT_TRUE(doc->m_pairLeftNames.empty());
    EXPECT_EQ(doc->m_stereoImageList.GetCount(), 0);

    // Deleting to the end resets the orientation, which held the deleted image.
    doc->m_imageList.ClearSelection();
    // After img_2 has gone the list holds img_1, img_3 and img_4, so index 2 now means img_4.
    doc->m_imageList.Select(2, 1);
    responder().AnswerPrompt(PromptAnswer::Yes);
    view.OnDelete();
    EXPECT_EQ(doc->m_cameras[0].strings, (std::vector<std::string>{"img_1", "img_3"}));
    EXPECT_TRUE(doc->m_orientation.images.empty());
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ImagePanesTest, PanelRefusesTooLargeAndTooSmallWithTheirMessages) {
    QWidget owner;
    owner.resize(400, 400);
    std::vector<CXYZ> marked, plain;
    CXYZ p;
    // The mark sits in the middle of a 640 by 480 image, so its place in the scaled buffer is easy
    // to work out.
    p.x = 320;
    p.y = 240;
    p.name = "P1";
    p.mark = 1;
    marked.push_back(p);
    CImgViewEx holder;
    ASSERT_TRUE(holder.Create(&owner, 2024, &marked, &plain));
    // A missing file is reported by the return value alone; the prompt count checked further down
    // includes none for it.
    EXPECT_FALSE(holder.LoadImage(temp_dir() + "missing.jpg"));
    holder.SetFitWhole(1);
    // Fitting 640 by 480 into 320 by 320 takes the smaller of 320/640 = 0.5 and 320/480 = 0.67. At
    // 0.5 the buffer is 320 by 240, and the mark at (320, 240) lands on pixel (160, 120).
    ASSERT_TRUE(holder.Layout(10, 10, 320, 320, 1, 640, 480));
    EXPECT_TRUE(holder.Redraw(1, 1));
    // The orange label of a mark with flag 1 lands right of its cross.
    const QImage& buffer = holder.panel()->back_buffer();
    EXPECT_EQ(buffer.size(), QSize(320, 240));
    EXPECT_EQ(QColor(buffer.pixel(160, 120)), QColor(255, 0, 0));
    // The first step down is carried out without a message; the second meets the lower limit,
    // returns false and prompts.
    EXPECT_TRUE(holder.Redraw(0.75, 0));
    EXPECT_FALSE(holder.Redraw(0.75, 0));
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "It is unreducible any more.");
    // Enlarges until the upper limit refuses. The loop relies on Redraw returning false there, and
    // since accepted steps do not prompt, exactly one more message is expected.
    while (holder.Redraw(1.5, 0)) {
    }
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[1].text, "It is unexpandable any more.");
    // An area without width and height is refused.
    EXPECT_FALSE(holder.Layout(0, 0, 0, 0, 1, 640, 480));
}

// Adds mouse dragging over the object tree to the document fixture. The events go to the real
// widget, so the tests cover the tree's own hit testing.
class ObjectTreeTest : public ImagePanesTest {
protected:
    // Presses, drags and releases the left button over the check boxes of the items.
    void DragOver(CWorkSpaceView& view, const std::vector<QTreeWidgetItem*>& items) {
        // Item views receive mouse events on their viewport, and visualItemRect gives its
        // coordinates relative to it.
        QWidget* vp = view.tree()->viewport();
        auto at = [&](QTreeWidgetItem* item) {
            const QRect r = view.tree()->visualItemRect(item);
            // Eight pixels in from the item's left edge hits the check box; the label begins
            // further right.
            return QPoint(r.left() + 8, r.center().y());
        };
        QTest::mousePress(vp, Qt::LeftButton, {}, at(items.front()));
        for (QTreeWidgetItem* item : items) {
            // A drag move names no button as its cause but reports the left one as held down.
            // Without the held button it would look like plain hovering.
            QMouseEvent move(QEvent::MouseMove, at(item), vp->mapToGlobal(at(item)), Qt::NoButton,
                             Qt::LeftButton, {});
            QCoreApplication::sendEvent(vp, &move);
        }
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at(items.back()));
    }
};

TEST_F(ObjectTreeTest, DraggingOverFiveLayerBoxesTogglesEachOnce) {
    for (const char* name : {"0", "A", "B", "C", "D"}) {
        CLayer layer;
        layer.name = name;
        doc->m_layers.push_back(layer);
    }
    CWorkSpaceView view;
    view.resize(300, 600);
    view.AttachDocument(doc.get());
    view.show();
    QTest::qWait(0);
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < 5; ++i) {
        // The third argument is the position within the group, which for layers is the index in
        // m_layers.
        QTreeWidgetItem* item = view.FindItem(17, 10, i);
        ASSERT_NE(item, nullptr) << i;
        items.push_back(item);
    }
    // Moving twice over each and coming back over the last toggles nothing more.
    DragOver(view,
             {items[0], items[0], items[1], items[2], items[2], items[3], items[4], items[4]});
    // The layers start switched on. A box toggled a second time would be back at 1, so 0 shows
    // that the repeated moves had no effect.
    for (const CLayer& layer : doc->m_layers)
        EXPECT_EQ(layer.on, 0) << layer.name;
    EXPECT_EQ(items[3]->checkState(0), Qt::Unchecked);
    EXPECT_EQ(view.m_nRebuilds, 0);  // layers need no new display data
}

TEST_F(ObjectTreeTest, CameraNetworkOffRebuildsOnceOnRelease) {
    doc->m_showCameraNetwork = 1;
    CWorkSpaceView view;
    view.resize(300, 600);
    view.AttachDocument(doc.get());
    view.show();
    QTest::qWait(0);
    QTreeWidgetItem* item = view.FindItem(17, 30, 2);
    ASSERT_NE(item, nullptr);
    item->parent()->setExpanded(true);  // the System folder starts closed
    QTest::qWait(0);
    // Qt gives an empty rectangle for an item under a closed parent, so the position is read only
    // after the folder was opened and laid out.
    const QRect r = view.tree()->visualItemRect(item);
    const QPoint box(r.left() + 8, r.center().y());
    // Press and release are sent separately to check the state in between: the switch changes on
    // the press, but the costly rebuild waits for the release, so a drag over several boxes can
    // share it.
    QTest::mousePress(view.tree()->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(doc->m_showCameraNetwork, 0);
    EXPECT_EQ(view.m_nRebuilds, 0);
    QTest::mouseRelease(view.tree()->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(view.m_nRebuilds, 1);
    // A click on the label toggles nothing.
    QTest::mouseClick(view.tree()->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() + 60, r.center().y()));
    EXPECT_EQ(doc->m_showCameraNetwork, 0);
    EXPECT_EQ(view.m_nRebuilds, 1);
}

// The texts of the tree, each indented by its depth.
std::vector<std::string> ObjectTreeTexts(CWorkSpaceView& view) {
    std::vector<std::string> out;
    // A std::function is used because the lambda has to call itself through the captured name.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        std::string line = std::string(size_t(depth), ' ') + platform::FromQt(item->text(0));
        // Folders without a check box carry no check state and get no mark, so the expected texts
        // also tell which items can be switched.
        if (item->data(0, Qt::CheckStateRole).isValid())
            line += item->checkState(0) == Qt::Checked ? " [x]" : " [ ]";
        out.push_back(line);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < view.tree()->topLevelItemCount(); ++i)
        walk(view.tree()->topLevelItem(i), 0);
    return out;
}

TEST_F(ObjectTreeTest, AnImageWindowShowsItsSwitchesOfTheModel) {
    CImageDoc image;
    image.m_pModelDoc = doc.get();
    image.SetPathName(temp_dir() + "img_1.swc", false);
    // The array runs opposite to the tree: index 0 is the point names, 1 the tie points and 2 the
    // fiducial marks. Turning the marks off and the tie points on therefore changes {1, 0, 1} to
    // {1, 1, 0}.
    doc->m_imageDisplaySwitches = {1, 0, 1};
    CWorkSpaceView view;
    view.resize(300, 600);
    view.AttachDocument(&image);
    EXPECT_EQ(ObjectTreeTexts(view),
              (std::vector<std::string>{"img_1", " Objects", "  Fiducial Marks [x]",
                                        "  Tie Points [ ]", "  Point Name [x]"}));
    // Fiducial marks off, tie points on: the model's switches of its image windows.
    EXPECT_TRUE(view.ApplyCheck(17, 33, 0, false));
    EXPECT_TRUE(view.ApplyCheck(17, 11, 1, true));
    // Setting a box to the state it already has returns false, which tells the caller that nothing
    // changed.
    EXPECT_FALSE(view.ApplyCheck(17, 11, 1, true));
    EXPECT_EQ(doc->m_imageDisplaySwitches, (std::array<int, 3>{1, 1, 0}));
    view.DetachDocument();
}

TEST_F(ObjectTreeTest, AStereoWindowShowsItsPairsSwitchesAndTheModelsLayers) {
    for (const char* name : {"0", "Walls"}) {
        CLayer layer;
        layer.name = name;
        doc->m_layers.push_back(layer);
    }
    doc->m_points.resize(3);
    CStereoDoc stereo;
    // The document is a local variable here, so it must not delete itself.
    stereo.set_auto_delete(false);
    stereo.m_pModelDoc = doc.get();
    stereo.SetTitle("img_1 - img_2");
    CWorkSpaceView view;
    view.resize(300, 600);
    view.AttachDocument(&stereo);
    EXPECT_EQ(ObjectTreeTexts(view),
              (std::vector<std::string>{"img_1 - img_2", " Objects", "  Point Names [x]",
                                        "  Points (3) [x]", "  Polylines (0) [x]", "  TINs (0) [ ]",
                                        " Layers (2)", "  0 [x]", "  Walls [x]"}));
    // The two checks end in different documents: position 3 of the objects is the TIN switch of
    // the stereo document, while position 1 of the layers changes the model's own layer.
    EXPECT_TRUE(view.ApplyCheck(17, 14, 3, true));
    EXPECT_EQ(stereo.m_bShowTins, 1);
    EXPECT_TRUE(view.ApplyCheck(17, 10, 1, false));
    EXPECT_EQ(doc->m_layers[1].on, 0);
    EXPECT_EQ(doc->m_layers[0].on, 1);
    view.DetachDocument();
}

TEST_F(ObjectTreeTest, OneStationShowsAnEmptyStationsFolderWithItsCount) {
    CWorkSpaceView view;
    view.AttachDocument(doc.get());
    const size_t stations = doc->m_stations.stations.size();
    QTreeWidgetItem* root = view.tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    QTreeWidgetItem* folder = root->child(3);
    EXPECT_EQ(folder->text(0).toStdString(), "Stations (" + std::to_string(stations) + ")");
    // The folder has one item fewer than there are stations, so a single station gives "Stations
    // (1)" with nothing below it. With no station at all the expected number would be -1, so the
    // model must start with at least one.
    EXPECT_EQ(folder->childCount(), int(stations) - 1);
    view.DetachDocument();
    EXPECT_EQ(view.tree()->topLevelItemCount(), 0);
}

// Two clouds in the model: the Point Clouds item counts all their points, digits grouped;
// each cloud has an item of its own whose box shows and hides that cloud alone.
TEST_F(ObjectTreeTest, PointCloudsCountEveryPointAndEachCloudHasItsOwnBox) {
    // The lambda returns nothing because the ASSERT macros require that; a failure inside leaves
    // only the lambda, not the test.
    const auto write_cloud = [&](const std::string& path, std::uint32_t count) {
        CPtCldFile file;
        ASSERT_TRUE(file.Create(path));
        CL3_HEADER header;
        header.block_count = 1;
        ASSERT_TRUE(file.WriteHeader(&header));
        // The block begins where the header ends, so its offset must be read after WriteHeader and
        // before the file grows. The count and the points are then written relative to it.
        const std::uint64_t offset = file.GetLength();
        ASSERT_TRUE(file.GrowForBlock(count));
        ASSERT_TRUE(file.WriteBlockCount(offset, count));
        for (std::uint32_t i = 0; i < count; ++i) {
            PTCLD_POINT p;
            p.x = i;
            ASSERT_TRUE(file.WritePoint(offset, i, p, 0));
        }
        file.Close();
    };
    write_cloud(temp_dir() + "north.cl3", 1500);
    write_cloud(temp_dir() + "south.cl3", 3);
    ASSERT_TRUE(doc->m_ptCldSet.AddClouds({temp_dir() + "north.cl3", temp_dir() + "south.cl3"}));
    CWorkSpaceView view;
    view.resize(300, 600);
    view.AttachDocument(doc.get());
    view.show();
    QTest::qWait(0);
    QTreeWidgetItem* all = view.FindItem(17, 13, 0);
    ASSERT_NE(all, nullptr);
    // 1500 and 3 points add up to 1503, shown with a grouping comma.
    EXPECT_EQ(all->text(0).toStdString(), "Point Clouds (1,503)");
    ASSERT_EQ(all->childCount(), 2);
    EXPECT_EQ(all->child(0)->text(0).toStdString(), "north (1,500)");
    EXPECT_EQ(all->child(1)->text(0).toStdString(), "south (3)");
    EXPECT_EQ(all->child(1)->checkState(0), Qt::Checked);

    QTreeWidgetItem* south = view.FindItem(13, 18, 1);
    ASSERT_EQ(south, all->child(1));
    const QRect r = view.tree()->visualItemRect(south);
    QTest::mouseClick(view.tree()->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() + 8, r.center().y()));
    // Hiding one cloud leaves the other cloud and the switch for all clouds as they were. Unlike a
    // layer, a cloud needs new display data, hence the one rebuild.
    EXPECT_EQ(doc->m_ptCldSet.GetShownFlag(1), 0);
    EXPECT_EQ(doc->m_ptCldSet.GetShownFlag(0), 1);
    EXPECT_EQ(doc->m_showPointClouds, 1);
    EXPECT_EQ(view.m_nRebuilds, 1);

    // Delete on a cloud's item asks first; Cancel keeps it, OK takes it out of the model.
    doc->m_undoOff = 1;
    // The item is looked up again, since the rebuild after the click may have replaced the one
    // found earlier.
    view.tree()->setCurrentItem(view.FindItem(13, 18, 1));
    responder().AnswerPrompt(PromptAnswer::Cancel);
    QTest::keyClick(view.tree(), Qt::Key_Delete);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(doc->m_ptCldSet.GetCloudCount(), 2);
    responder().AnswerPrompt(PromptAnswer::Ok);
    QTest::keyClick(view.tree(), Qt::Key_Delete);
    ASSERT_EQ(doc->m_ptCldSet.GetCloudCount(), 1);
    EXPECT_EQ(view.FindItem(17, 13, 0)->text(0).toStdString(), "Point Clouds (1,500)");
    EXPECT_EQ(view.FindItem(17, 13, 0)->childCount(), 1);
}

TEST_F(ObjectTreeTest, TheCurrentLayerIsBoldAndTheSpaceKeyFlipsNoBox) {
    // Removes any layers already present, so that positions 0 and 1 are the two added here.
    doc->m_layers.clear();
    for (const char* name : {"0", "GCP"}) {
        CLayer layer;
        layer.name = name;
        doc->m_layers.push_back(layer);
    }
    doc->m_currentLayer = "GCP";
    CWorkSpaceView view;
    view.resize(300, 600);
    view.AttachDocument(doc.get());
    view.show();
    QTest::qWait(0);
    // Looks the item up on every call, so the check still holds if an update has recreated the
    // items.
    auto bold = [&](int position) { return view.FindItem(17, 10, position)->font(0).bold(); };
    EXPECT_FALSE(bold(0));
    EXPECT_TRUE(bold(1));
    doc->m_currentLayer = "0";
    // Changing the field does not notify the tree; the bold font moves only when the view is
    // updated.
    view.OnUpdate(nullptr, 0, nullptr);
    EXPECT_TRUE(bold(0));
    EXPECT_FALSE(bold(1));

    QTreeWidgetItem* first = view.FindItem(17, 10, 0);
    view.tree()->setCurrentItem(first);
    // Qt's item views flip the current item's check box on the space key by default, so the tree
    // has to suppress this. Both the box and the layer's flag are checked.
    QTest::keyClick(view.tree(), Qt::Key_Space);
    EXPECT_EQ(view.FindItem(17, 10, 0)->checkState(0), Qt::Checked);
    EXPECT_EQ(doc->m_layers[0].on, 1);
}

}  // namespace
