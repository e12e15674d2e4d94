// The measuring windows: the polyline window's messages to its view, the two distance
// windows with their report, and the cross-hair that leaves no trace.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/meas_cursor.h"
#include "dialogs/measure_dlgs.h"
#include "dialogs_fixture.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/view.h"
#include "tests/support/file_bytes.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;

// A view that records the private messages it receives, in order.
class PeerView : public QWidget, public platform::MessageWindow {
public:
    // The handlers cover five consecutive numbers, 0x40D to 0x411. Each lambda copies m, since the
    // loop variable has moved on by the time a message arrives.
    PeerView() : MessageWindow(this) {
        for (unsigned m = 0x40D; m <= 0x411; ++m)
            OnMessage(m, [this, m](platform::WParam, platform::LParam) {
                received.push_back(m);
                return 0;
            });
    }
    std::vector<unsigned> received;
};

// A fixed time on 16 December 2026, 07:xx:00, where only the minute varies. std::tm counts years
// from 1900 and months from 0, hence 126 and 11; the seconds stay 0 from the initialiser.
std::tm Fixed(int minute) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 16;
    t.tm_hour = 7;
    t.tm_min = minute;
    return t;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Builds a named point on layer "0"; the layer matters where a list shows it beside the name.
CXYZ Point(const char* name, double x, double y, double z) {
    CXYZ p;
    p.name = name;
    p.layer = "0";
    p.Set(x, y, z);
    return p;
}

// The fake interface is a fixture member, so it outlives the windows that the test bodies create
// with a reference to it.
class MeasureDlgTest : public DialogsTest {
protected:
    // The windows' user interface: the coordinate system set, a clock a minute on at each
    // reading, New File's answers from a script (Cancel when it runs out), the overwrite
    // question and the messages recorded.
    class FakeMeasureUi : public CMeasureUi {
    public:
        bool Surveying() override { return surveying; }
        std::optional<std::string> AskPath(const std::string&, const std::string&,
                                           const std::string&, bool askOverwrite) override {
            // The flag is recorded before the script is consulted, so a question that ends in
            // Cancel is counted as well.
            overwriteAsked.push_back(askOverwrite);
            if (answers.empty())
                return std::nullopt;
            std::string answer = answers.front();
            answers.pop_front();
            return answer;
        }
        void ShowMessage(const std::string& text) override { messages.push_back(text); }
        // The increment comes after the reading: the first call gives 07:01:00, the second
        // 07:02:00. Tests that check a printed time depend on how many readings came before.
        std::tm Now() override { return Fixed(minute_++); }

        bool surveying = false;
        std::deque<std::string> answers;
        std::vector<bool> overwriteAsked;
        std::vector<std::string> messages;

    private:
        int minute_ = 1;
    };
    // Sets the coordinate system and hands out the one shared fake, whose clock and recorded
    // answers carry on from earlier calls within the same test.
    FakeMeasureUi& Ui(bool surveying) {
        ui_.surveying = surveying;
        return ui_;
    }
    FakeMeasureUi ui_;
};

TEST_F(MeasureDlgTest, PolylineWindowSendsItsMessagesToTheViewInOrder) {
    PeerView view;
    CMeasurePolylineDlg dlg;
    ASSERT_TRUE(dlg.Create());
    Click(dlg, CMeasurePolylineDlg::kIdOpen);  // no view yet: nothing is sent
    dlg.SetTargetView(&view);
    // The window has to be visible first, or the last check, that Exit hides it, would hold
    // without Exit doing anything.
    dlg.ShowWindow(true);
    Click(dlg, CMeasurePolylineDlg::kIdOpen);
    Click(dlg, CMeasurePolylineDlg::kIdClose);
    Click(dlg, CMeasurePolylineDlg::kIdReverse);
    Click(dlg, CMeasurePolylineDlg::kIdSnap);
    platform::testing::PressCancel(dlg);
    // The list follows the clicks and not the numbers: Snap sends 0x411 before Exit sends 0x410. A
    // single 0x40D also proves that the click made before the view was set left nothing behind to
    // be delivered later.
    EXPECT_EQ(view.received, (std::vector<unsigned>{0x40D, 0x40E, 0x40F, 0x411, 0x410}));
    EXPECT_FALSE(dlg.isVisible()) << "Exit closes the window";
}

TEST_F(MeasureDlgTest, PolylineWindowShowsPositionsAndEnablesByVertexCount) {
    CMeasurePolylineDlg dlg;
    ASSERT_TRUE(dlg.Create());
    // Positions are shown with four decimals and rounded, so 1.23456 becomes 1.2346.
    dlg.ShowPosition(CXYZ0{1.23456, 2.5, -3.0}, false);
    EXPECT_EQ(ControlText(dlg, CMeasurePolylineDlg::kIdX), "1.2346");
    EXPECT_EQ(ControlText(dlg, CMeasurePolylineDlg::kIdY), "2.5000");
    EXPECT_EQ(ControlText(dlg, CMeasurePolylineDlg::kIdZ), "-3.0000");
    // Only the shown texts are exchanged here: the X box now holds what Y held, 2.5000.
    dlg.SwapXYTexts();
    EXPECT_EQ(ControlText(dlg, CMeasurePolylineDlg::kIdX), "2.5000");
    struct Case {
        int vertices;
        bool open, close;
    };
    // Open and Reverse need two vertices, Close needs three, so 2 is the count at which the
    // buttons differ.
    for (const Case c : {Case{0, false, false}, Case{2, true, false}, Case{3, true, true}}) {
        dlg.EnableButtonsForCount(c.vertices);
        EXPECT_EQ(ControlEnabled(dlg, CMeasurePolylineDlg::kIdOpen), c.open) << c.vertices;
        EXPECT_EQ(ControlEnabled(dlg, CMeasurePolylineDlg::kIdReverse), c.open) << c.vertices;
        EXPECT_EQ(ControlEnabled(dlg, CMeasurePolylineDlg::kIdClose), c.close) << c.vertices;
    }
}

TEST_F(MeasureDlgTest, MouseDistancePairsPointsAndExportsTwiceIntoOneReport) {
    const std::string folder = temp_dir() + "model";
    std::filesystem::create_directory(folder);
    // With numbers 001 and 002 taken, the window must propose 003. The content of the files is
    // irrelevant; it is their names that count.
    testsupport::WriteFileBytes(folder + "/DISTANCE_REPORT001.txt", "x");
    testsupport::WriteFileBytes(folder + "/DISTANCE_REPORT002.txt", "x");
    CMeasureDistanceDlg2 dlg(nullptr, Ui(true));
    ASSERT_TRUE(dlg.Create());
    dlg.SetFolder(folder);
    // The report name is checked after the folder is set and the window reset, the order in which
    // the number is looked up against the right folder.
    dlg.Reset();
    EXPECT_EQ(ControlText(dlg, CMeasureDistanceDlg2::kIdReport), "DISTANCE_REPORT003.txt");
    EXPECT_FALSE(ControlEnabled(dlg, CMeasureDistanceDlg2::kIdExport));

    // One point makes no distance: the differences stay at zero and Export stays disabled until
    // the second point arrives.
    dlg.AddPoint(Point("", 1, 2, 3));
    EXPECT_EQ(ControlText(dlg, CMeasureDistanceDlg2::kIdDX), "0.000000");
    EXPECT_FALSE(ControlEnabled(dlg, CMeasureDistanceDlg2::kIdExport));
    // From (1, 2, 3) to (4, 10, 3) the x difference is 3 and the y difference 8. The surveying
    // system exchanges the axes on display, so DX reads 8 and DY 3.
    dlg.AddPoint(Point("", 4, 10, 3));
    EXPECT_EQ(ControlText(dlg, CMeasureDistanceDlg2::kIdDX), "8.000000") << "surveying: DX is dy";
    EXPECT_EQ(ControlText(dlg, CMeasureDistanceDlg2::kIdDY), "3.000000");
    EXPECT_EQ(ControlText(dlg, CMeasureDistanceDlg2::kIdX1), "2") << "X shows y";
    EXPECT_TRUE(ControlEnabled(dlg, CMeasureDistanceDlg2::kIdExport));

    // The same pair is exported twice without a new point in between. Each export reads the clock
    // once, giving 07:01:00 and then 07:02:00.
    Click(dlg, CMeasureDistanceDlg2::kIdExport);
    Click(dlg, CMeasureDistanceDlg2::kIdExport);
    const std::string bytes = testsupport::ReadFileBytes(folder + "/DISTANCE_REPORT003.txt");
    // The heading is exactly 80 bytes long, counting each CR LF as two. The second export rewrites
    // its time in place, while the measured blocks below accumulate, as the next counts show.
    EXPECT_EQ(bytes.substr(0, 80),
              "KESTRA Scene Weaver Distance Report\r\n\r\n\t\tLast updated  2026.12.16   "
              "07:02:00\r\n\r\n")
        << "the second export's time";
    EXPECT_EQ(Count(bytes, "DISTANCE:"), 2u);
    // Point1 was entered as x 1, y 2 and is written as 2, 1: the report follows the window and not
    // the stored point. Both blocks describe the same pair, hence two hits.
    EXPECT_EQ(Count(bytes, "   Point1:    (2.000000, 1.000000, 3.000000)\r\n"), 2u)
        << "the shown, exchanged coordinates";

    // The pair was complete, so this point becomes the first of the next one. The second point's
    // boxes return to 0 and Export is disabled again until a partner is added.
    dlg.AddPoint(Point("", 7, 7, 7));
    EXPECT_EQ(ControlText(dlg, CMeasureDistanceDlg2::kIdSlope), "0.000000")
        << "a third point starts a new pair";
    EXPECT_FALSE(ControlEnabled(dlg, CMeasureDistanceDlg2::kIdExport));
    EXPECT_EQ(ControlText(dlg, CMeasureDistanceDlg2::kIdX2), "0");
}

TEST_F(MeasureDlgTest, NamedDistanceShowsThePreselectedPairAndExportsAfterASelection) {
    const std::string folder = temp_dir() + "model";
    std::filesystem::create_directory(folder);
    CMeasureDistanceDlg dlg(nullptr, Ui(false));
    dlg.m_strFolder = folder;
    // From A to B the differences are 3, 4 and 12, which gives whole results: the horizontal
    // distance is 5, from 3 and 4, and the slope distance 13, from 5 and 12.
    dlg.m_points = {Point("A", 0, 0, 0), Point("B", 3, 4, 12), Point("C", 1, 1, 1)};
    // The two members are indices into m_points and must be set before DoModal, as the window
    // shows the pair on opening.
    dlg.m_nPoint1 = 0;
    dlg.m_nPoint2 = 1;
    // The callback is registered before DoModal, because DoModal blocks; it then runs while the
    // window is up and works it like a user.
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(ControlText(d, CMeasureDistanceDlg::kIdSlope), "13.000000");
        EXPECT_EQ(ControlText(d, CMeasureDistanceDlg::kIdHorizontal), "5.000000");
        EXPECT_EQ(ControlText(d, CMeasureDistanceDlg::kIdReport), "DISTANCE_REPORT001.txt");
        EXPECT_EQ(ControlText(d, CMeasureDistanceDlg::kIdFirstUnit), "[m]");
        // A preselected pair is displayed but cannot be exported yet; it takes a selection made in
        // the window to enable the button.
        EXPECT_FALSE(ControlEnabled(d, CMeasureDistanceDlg::kIdExport));
        auto* combo = qobject_cast<QComboBox*>(platform::testing::FindControl(d, 1372));
        // Each entry is the point's name followed by its layer in brackets, here the "0" given by
        // Point.
        EXPECT_EQ(combo->itemText(1).toStdString(), "B ( 0 )");
        // Index 2 is C at (1, 1, 1), so DZ from A changes from 12 to 1.
        Choose(d, CMeasureDistanceDlg::kIdPoint2, 2);
        EXPECT_EQ(ControlText(d, CMeasureDistanceDlg::kIdDZ), "1.000000");
        EXPECT_TRUE(ControlEnabled(d, CMeasureDistanceDlg::kIdExport));
        // Export has to come before OK, which ends the window.
        Click(d, CMeasureDistanceDlg::kIdExport);
        Click(d, platform::kIdOk);
        return d.result();
    });
    dlg.DoModal();
    CXYZ p1, p2;
    // The chosen points are still available after the window has closed, and reflect the selection
    // made in it: C has replaced the preselected B.
    dlg.GetChosenPoints(p1, p2);
    EXPECT_EQ(p1.name, "A");
    EXPECT_EQ(p2.name, "C");
    const std::string bytes = testsupport::ReadFileBytes(folder + "/DISTANCE_REPORT001.txt");
    // Named points carry their name before the coordinates, unlike the nameless points of the
    // mouse window. The file was created by this export, as the folder was empty.
    EXPECT_NE(bytes.find("   Point2:    C (1.000000, 1.000000, 1.000000)\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("   DZ   :    1.000000 (m)\r\n"), std::string::npos);
}

TEST_F(MeasureDlgTest, NewFileRefusesAnEmptyNameAndAddsTheExtension) {
    const std::string folder = temp_dir() + "model";
    std::filesystem::create_directory(folder);
    FakeMeasureUi& ui = Ui(false);
    // The first answer is an accepted but empty name, which differs from Cancel: Cancel is an
    // exhausted script and returns no value at all.
    ui.answers = {"", folder + "/mine"};
    CMeasureDistanceDlg2 dlg(nullptr, ui);
    ASSERT_TRUE(dlg.Create());
    dlg.SetFolder(folder);
    // One click asks twice. The empty name brings up the message and a new question, and the
    // second answer, "mine", is accepted and given the extension .txt.
    Click(dlg, CMeasureDistanceDlg2::kIdNewFile);
    EXPECT_EQ(ControlText(dlg, CMeasureDistanceDlg2::kIdReport), "mine.txt");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "''\nInvalid file name.");
    // Two entries mean two questions, and neither asked for the usual overwrite confirmation.
    EXPECT_EQ(ui.overwriteAsked, (std::vector<bool>{false, false}));
}

// A window that records what the elevation and tie-point windows post and send it.
class OwnerView : public QWidget, public platform::MessageWindow {
public:
    // The numbers are not consecutive, so they are listed. The first parameter is kept along with
    // the number, because some tests check what a message carries.
    OwnerView() : MessageWindow(this) {
        for (unsigned m : {0x401u, 0x402u, 0x403u, 0x409u, 0x411u, 0x416u})
            OnMessage(m, [this, m](platform::WParam w, platform::LParam) {
                received.push_back({m, w});
                return 0;
            });
    }
    std::vector<std::pair<unsigned, platform::WParam>> received;
};

TEST_F(MeasureDlgTest, ElevationInputNeedsAPickedPlace) {
    OwnerView view;
    CMeasureHeightDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.SetOwnerView(&view);
    // No point has been set yet, so Input must end in a prompt and send nothing to the view.
    Click(dlg, CMeasureHeightDlg::kIdInput);
    // Posted messages arrive only when the event loop runs. Without this step the view would look
    // empty even if Input had posted something.
    platform::testing::RunUntilIdle();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "The place is not specified.");
    EXPECT_TRUE(view.received.empty());

    // The height is shown with six decimals and rounded: 3.1234567 becomes 3.123457.
    dlg.SetPoint(Point("", 1, 2, 3.1234567));
    EXPECT_EQ(ControlText(dlg, CMeasureHeightDlg::kIdValue), "3.123457");
    platform::testing::TypeText(dlg, CMeasureHeightDlg::kIdValue, "7.5");
    // Input is clicked before Snap, yet the view gets Snap's 0x411 first: a sent message is
    // handled during the click, a posted one waits for the event loop.
    Click(dlg, CMeasureHeightDlg::kIdInput);
    Click(dlg, CMeasureHeightDlg::kIdSnap);
    platform::testing::RunUntilIdle();
    // Input takes the height from the edit box, so the typed 7.5 replaces the point's own z.
    EXPECT_DOUBLE_EQ(dlg.GetPoint().z, 7.5);
    EXPECT_EQ(view.received,
              (std::vector<std::pair<unsigned, platform::WParam>>{{0x411, 0}, {0x403, 1042}}))
        << "Snap is sent at once, Input posted";
}

TEST_F(MeasureDlgTest, TiePointWindowShowsCoordinatesByName) {
    OwnerView view;
    CMeasureDlg dlg(nullptr, Ui(true));
    ASSERT_TRUE(dlg.Create());
    dlg.SetOwner(&view);
    // Unit label 0 comes before the names are filled in; the later switch to 1 changes the unit
    // text and the available buttons.
    dlg.SetUnitLabels(0);
    // The second argument is the layer that both points lie on.
    dlg.FillPointNames({Point("T1", 1, 2, 3), Point("T2", 4, 5, 6)}, "0");
    dlg.ShowPointCoordinates("T1");
    EXPECT_EQ(ControlText(dlg, CMeasureDlg::kIdX), "2.0000") << "surveying: X shows y";
    EXPECT_EQ(ControlText(dlg, CMeasureDlg::kIdY), "1.0000");
    EXPECT_EQ(ControlText(dlg, CMeasureDlg::kIdZ), "3.0000");
    // An unknown name does not leave the previous point's figures standing: all three boxes turn
    // to asterisks.
    dlg.ShowPointCoordinates("nope");
    for (int id : {CMeasureDlg::kIdX, CMeasureDlg::kIdY, CMeasureDlg::kIdZ})
        EXPECT_EQ(ControlText(dlg, id), "********");
    // The notice to the owner is posted, so it shows up only once the loop has run. The two
    // lookups leave one 0x416 between them.
    platform::testing::RunUntilIdle();
    ASSERT_EQ(view.received.size(), 1u);
    EXPECT_EQ(view.received[0], (std::pair<unsigned, platform::WParam>{0x416, 0}));

    // Corner and Center exclude each other: choosing Center clears the Corner choice made just
    // before.
    Click(dlg, CMeasureDlg::kIdCorner);
    Click(dlg, CMeasureDlg::kIdCenter);
    EXPECT_FALSE(dlg.IsDlgButtonChecked(CMeasureDlg::kIdCorner));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(CMeasureDlg::kIdCenter));

    // Unit 1 switches the label to millimetres and also disables Corner.
    dlg.SetUnitLabels(1);
    EXPECT_EQ(ControlText(dlg, 1759), "[mm]");
    EXPECT_FALSE(ControlEnabled(dlg, CMeasureDlg::kIdCorner));
    // After this call the window is in its remeasuring form, which changes both its title and the
    // text of the Measure button.
    dlg.EnableNameBox(0);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Remeasure Fiducial Mark");
    EXPECT_EQ(ControlText(dlg, CMeasureDlg::kIdMeasure), "Remeasure");
}

TEST_F(MeasureDlgTest, CrossHairDrawnTwiceThenErasedLeavesThePictureAsItWas) {
    platform::View view;
    view.resize(160, 120);
    QImage& screen = view.backing();
    // Neighbouring pixels differ in colour throughout, so a line restored from the wrong place, or
    // a pixel shifted by one, shows up in the comparison. A plain background would hide such
    // mistakes.
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            screen.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    // The copy is taken before anything is drawn and does not share later changes to the view's
    // picture.
    const QImage before = screen.copy();
    CMeasCursor cursor;
    // Attaching to no view is refused with false, and the same cursor can still be attached to a
    // real view afterwards.
    EXPECT_FALSE(cursor.Attach(nullptr));
    ASSERT_TRUE(cursor.Attach(&view));
    cursor.Draw({40, 30}, platform::Rgb(255, 0, 0));
    // The two probes lie on the arms, 60 pixels right of the centre and 70 below it. That proves
    // that the lines really were drawn, without which the comparison at the end would mean
    // nothing.
    EXPECT_EQ(view.backing().pixel(100, 30), qRgb(255, 0, 0));
    EXPECT_EQ(view.backing().pixel(40, 100), qRgb(255, 0, 0));
    // Drawing again at the same spot is the hard case: a cursor that saved its background with its
    // own red lines still in it would put them back later. After three draws, a single Erase must
    // restore the original picture.
    cursor.Draw({40, 30}, platform::Rgb(255, 0, 0));
    cursor.Draw({90, 70}, platform::Rgb(0, 255, 0));
    cursor.Erase();
    EXPECT_FALSE(cursor.IsShown());
    EXPECT_TRUE(view.backing() == before) << "no trace of any cross-hair";
    cursor.Erase();
    EXPECT_TRUE(view.backing() == before) << "erasing again changes nothing";
}

// The report as written by hand from its layout: ranges with six decimals, the texts as the
// dialog shows them, the unit after every figure.
TEST_F(MeasureDlgTest, PolylineLengthReportIsTheTextOfItsLayoutInTheNextNumberedFile) {
    CPolylineLengthDlg dlg;
    dlg.m_dXMin = 1;
    dlg.m_dXMax = 3.5;
    dlg.m_dYMin = -2.25;
    dlg.m_dYMax = 4;
    dlg.m_dZMin = dlg.m_dZMax = 12.125;  // a flat polyline: equal Z bounds
    // The lengths agree with the ranges: 3.5 - 1 is 2.5, 4 + 2.25 is 6.25, and the root of their
    // squares' sum is 6.7315. With no height difference, the total equals the projected length.
    dlg.m_strDX = "2.5000";
    dlg.m_strDY = "6.2500";
    dlg.m_strDZ = "0.0000";
    dlg.m_strProjected = "6.7315";
    dlg.m_strTotal = "6.7315";
    dlg.m_nPolylineIndex = 4;
    const std::string expected =
        "KESTRA Scene Weaver Polyline Length Report\n"
        "\n"
        "\t\t2026.12.16   07:09:00\n"
        "\n"
        "LENGTH:\n"
        "=========\n"
        "   X Range[m]:    1.000000  -  3.500000\n"
        "   Y Range[m]:    -2.250000  -  4.000000\n"
        "   Z Range[m]:    12.125000  -  12.125000\n"
        "   DX   :    2.5000 (m)\n"
        "   DY   :    6.2500 (m)\n"
        "   DZ   :    0.0000 (m)\n"
        "   Horizontal Distance:    6.7315 (m)\n"
        "   Slope Distance:    6.7315 (m)\n"
        "\n"
        "\n"
        "   Polyline Index:    4\n";
    // The text is built with plain line feeds; the carriage returns are added on the way to the
    // file, so the two forms are checked separately.
    EXPECT_EQ(PolylineLengthReportText(dlg, "m", Fixed(9)), expected);

    // Export: the name after the model's existing reports, the same text with CR LF.
    const std::string folder = temp_dir() + "model";
    std::filesystem::create_directory(folder);
    testsupport::WriteFileBytes(folder + "/POLYLINE_LENGTH_REPORT001.txt", "x");
    testsupport::WriteFileBytes(folder + "/POLYLINE_LENGTH_REPORT002.txt", "x");
    dlg.m_strFolder = folder;
    // Export reads the time through this member. Fixing it at 07:09:00 lets the file be compared
    // with the same expected text.
    dlg.clock = [] { return Fixed(9); };
    // The answer to the file dialog must be waiting before Export is clicked, since that dialog
    // opens inside the click.
    responder().AnswerFileDialog(folder + "/POLYLINE_LENGTH_REPORT003.txt");
    std::string unit;
    responder().AnswerModal([&](QDialog& d) {
        unit = ControlText(d, 1774);
        Click(d, CPolylineLengthDlg::kIdExport);
        Click(d, platform::kIdOk);
        return d.result();
    });
    dlg.DoModal();
    EXPECT_EQ(unit, "[m]");
    ASSERT_FALSE(responder().file_dialogs().empty());
    // This checks the name the program proposed and not the one the test answered with: 001 and
    // 002 exist, so 003 is next.
    EXPECT_EQ(responder().file_dialogs().back().file_name, "POLYLINE_LENGTH_REPORT003.txt");
    std::string crlf;
    // Turns each line feed into CR LF and copies other characters unchanged, to match the file
    // byte for byte.
    for (char c : expected)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "/POLYLINE_LENGTH_REPORT003.txt"), crlf);
}

}  // namespace
