// The imaging station's connection through its windows, against the simulated instrument
// over loopback: the device connection dialog with New Station, the password dialog, the
// control sheet's tabs, the station model written, and the instrument menus' enabling.
#include "instrument/ui/tests/instrument_windows_fixture.h"

namespace {

TEST_F(InstrumentWindows, ConnectMakesTheStationAsksThePasswordAndShowsTheSheet) {
    AnswerDeviceConnection();
    AnswerPassword("wrong");
    AnswerPassword("secret");
    ASSERT_TRUE(Run(instrument_menu::kIdConnect));
    EXPECT_TRUE(responder().AllAnswersUsed());
    // The box shows what was typed before (masked), never a password of its own.
    EXPECT_EQ(shownPasswords, (std::vector<std::string>{"", "wrong"}));
    EXPECT_FALSE(AnyPromptHolds("secret"));
    EXPECT_FALSE(AnyPromptHolds("wrong"));

    ASSERT_TRUE(CInstrumentSession::Get().HasSheet());
    C4400RXCtrlSheet& sheet = CInstrumentSession::Get().sheet();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowTitle().toStdString(), "RT Control");
    ASSERT_EQ(sheet.tabs()->count(), 4);
    const char* const tabs[] = {"OCC/BS", "Measurement", "Grid Scan", "Feature Scan"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sheet.tabs()->tabText(i).toStdString(), tabs[i]) << i;
    QWidget* occ = sheet.tabs()->widget(0);
    EXPECT_EQ(ControlText(*occ, C4400RXCtrlPageOCC::kIdStation), "Station01");
    EXPECT_EQ(ControlText(*occ, C4400RXCtrlPageOCC::kIdOccupied), "P1");
    EXPECT_EQ(ControlText(*occ, C4400RXCtrlPageOCC::kIdBacksight), "P2");
    EXPECT_EQ(ControlText(*occ, C4400RXCtrlPageOCC::kIdHeight), "0.0000");

    // The instrument was set up and greeted.
    const std::vector<std::string> commands = Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "ZMR1"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "ZB61"), commands.end())
        << "zenith angles";
    EXPECT_EQ(sim.Count(39), 1u);
    EXPECT_TRUE(sheet.measure().link().IsConnected());

    // The station model in its own folder holds the station with both points.
    const std::string stationModel = host.project + "Station01/Station01.swm";
    ASSERT_TRUE(fs::exists(stationModel));
    CMensuraDoc* linked = doc->GetLinkedDocument();
    ASSERT_NE(linked, nullptr);
    ASSERT_EQ(linked->m_points.size(), 2u);
    EXPECT_EQ(linked->m_points[0].name, "P1");
    EXPECT_EQ(linked->m_points[1].name, "P2");
    ASSERT_NE(linked->m_stations.FindByName("Station01"), nullptr);

    // Measure on the Measurement page: the point goes into the model and the station
    // model, both saved, and its coordinates show.
    ASSERT_TRUE(Run(instrument_menu::kIdMeasurement));
    QWidget* page = sheet.tabs()->widget(C4400RXCtrlSheet::kPageMeasurement);
    ASSERT_EQ(sheet.tabs()->currentWidget(), page);
    TypeText(*page, C4400RXCtrlPagePM::kIdName, "Q1");
    auto* pm = dynamic_cast<C4400RXCtrlPagePM*>(page);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->OnMeasure(), 1);
    ASSERT_EQ(doc->m_points.size(), 4u);
    EXPECT_EQ(doc->m_points.back().name, "Q1");
    ASSERT_EQ(linked->m_points.size(), 3u);
    EXPECT_EQ(linked->m_points.back().name, "Q1");
    EXPECT_NE(ControlText(*page, C4400RXCtrlPagePM::kIdX), "----.---");
    EXPECT_EQ(ControlText(*page, C4400RXCtrlPagePM::kIdSlope), "10.0000");
    EXPECT_EQ(ControlText(*page, C4400RXCtrlPagePM::kIdMeasure), "Measure");
    EXPECT_EQ(sheet.m_nPointMeasurement, 0);
    // A target height that is not a number measures nothing.
    TypeText(*page, C4400RXCtrlPagePM::kIdTargetHeight, "1.5m");
    EXPECT_EQ(pm->OnMeasure(), 0);
    EXPECT_TRUE(AnyPromptHolds("Target Height\nPlease input a number."));
    EXPECT_EQ(doc->m_points.size(), 4u);
}

TEST_F(InstrumentWindows, AWrongPasswordThenCancelLeavesNothingConnected) {
    AnswerDeviceConnection();
    AnswerPassword("wrong");
    AnswerPassword(std::nullopt);
    ASSERT_TRUE(Run(instrument_menu::kIdConnect));
    EXPECT_TRUE(responder().AllAnswersUsed());
    EXPECT_TRUE(AnyPromptHolds("Please check the following and connect again"));
    EXPECT_FALSE(AnyPromptHolds("wrong"));
    ASSERT_TRUE(CInstrumentSession::Get().HasSheet());
    C4400RXCtrlSheet& sheet = CInstrumentSession::Get().sheet();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(sheet.measure().link().IsConnected());
    // Two attempts: the first without a password, the second with the one typed; the
    // link the instrument refused was closed, so nothing more reached it.
    EXPECT_EQ(sim.Connections(), 2u);
    EXPECT_GE(sim.Count(2), 1u);
    EXPECT_EQ(sim.Count(39), 0u);
    EXPECT_FALSE(Menu(instrument_menu::kIdDisconnect).first);
}

TEST_F(InstrumentWindows, TheMenusFollowTheConnectionAndThePagesFollowTheMenus) {
    struct Row {
        unsigned id;
        bool before, after;
    };
    const Row rows[] = {
        {instrument_menu::kIdConnect, true, false},  {instrument_menu::kIdDisconnect, false, true},
        {instrument_menu::kIdOccBs, false, true},    {instrument_menu::kIdMeasurement, false, true},
        {instrument_menu::kIdGridScan, false, true}, {instrument_menu::kIdFeatureScan, false, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Menu(r.id).first, r.before) << r.id;
    host.mode = 129;
    EXPECT_FALSE(Menu(instrument_menu::kIdConnect).first) << "Connect only in the remote menu";
    host.mode = 470;

    EXPECT_TRUE(host.menus.empty());
    AnswerDeviceConnection();
    AnswerPassword("secret");
    ASSERT_TRUE(Run(instrument_menu::kIdConnect));
    EXPECT_EQ(host.menus, std::set<int>{0}) << "the RT menu comes with the station";
    for (const Row& r : rows)
        EXPECT_EQ(Menu(r.id).first, r.after) << r.id;
    EXPECT_EQ(Menu(instrument_menu::kIdOccBs).second, 1);
    ASSERT_TRUE(Run(instrument_menu::kIdGridScan));
    C4400RXCtrlSheet& sheet = CInstrumentSession::Get().sheet();
    EXPECT_EQ(sheet.GetActiveIndex(), C4400RXCtrlSheet::kPageGridScan);
    EXPECT_EQ(Menu(instrument_menu::kIdGridScan).second, 1);
    EXPECT_EQ(Menu(instrument_menu::kIdOccBs).second, 0);

    // A scan in progress keeps the instrument connected.
    sheet.m_nBusy = 1;
    ASSERT_TRUE(Run(instrument_menu::kIdDisconnect));
    EXPECT_TRUE(AnyPromptHolds("Now Scanning. Stop the scanning operation."));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(host.menus, std::set<int>{0}) << "a refused disconnect keeps the menu";
    sheet.m_nBusy = 0;
    ASSERT_TRUE(Run(instrument_menu::kIdDisconnect));
    EXPECT_TRUE(host.menus.empty()) << "the RT menu goes with the station";
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(sheet.measure().link().IsConnected());
    EXPECT_EQ(doc->GetLinkedDocument(), nullptr);
    EXPECT_TRUE(Menu(instrument_menu::kIdConnect).first);
}

// The Station bar's combo: the stations besides the default one, the current one chosen;
// open in the device view with such a station unless the remote screen shows a connected
// sheet; a choice makes its station current and the only one shown.
TEST_F(InstrumentWindows, TheStationComboListsTheStationsAndTheChoiceIsShownAlone) {
    auto station = [](const char* name) {
        CStation s;
        s.name = name;
        return s;
    };
    platform::ComboBox combo(
        host.FindToolbarCombo(CMensuraDoc::kStationToolbar, CMensuraDoc::kIdStationCombo));
    doc->RefreshStationCombo();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_FALSE(Menu(CMensuraDoc::kIdStationCombo).first) << "the default station alone";
    for (const char* name : {"North", "South"}) {
        CStation s = station(name);
        ASSERT_TRUE(doc->m_stations.Add(s, -1));
    }
    doc->RefreshAllViews(nullptr, 0, nullptr);
    ASSERT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetLBText(0), "North");
    EXPECT_EQ(combo.GetLBText(1), "South");
    EXPECT_EQ(combo.GetCurSel(), 1) << "the current station";

    struct Case {
        int viewMode, menu;
        bool sheetShown, enabled;
    } cases[] = {
        {3, 470, false, true}, {2, 470, false, false}, {3, 470, true, false}, {3, 129, true, true}};
    QWidget sheet;
    sheet.show();
    for (const Case& c : cases) {
        host.viewMode = c.viewMode;
        host.mode = c.menu;
        host.shownSheet = c.sheetShown ? &sheet : nullptr;
        EXPECT_EQ(Menu(CMensuraDoc::kIdStationCombo).first, c.enabled)
            << c.viewMode << " " << c.menu << " " << c.sheetShown;
    }
    host.viewMode = 3, host.mode = 470, host.shownSheet = nullptr;

    combo.SetCurSel(0);
    ASSERT_TRUE(Run(CMensuraDoc::kIdStationCombo));
    const int north = doc->m_stations.FindByName("North") - doc->m_stations.stations.data();
    EXPECT_EQ(doc->m_stations.GetCurrentArrayIndex(), north);
    EXPECT_EQ(doc->m_stations.FindByName("North")->visible, 1);
    EXPECT_EQ(doc->m_stations.FindByName("South")->visible, 0);
}

TEST_F(InstrumentWindows, MillimetresAreRefusedBeforeAnyConnection) {
    host.settings.unit = kUnitMillimetre;
    AnswerDeviceConnection();
    ASSERT_TRUE(Run(instrument_menu::kIdConnect));
    EXPECT_TRUE(AnyPromptHolds("Change unit type to [m], [ft] or [ft](U.S.Survey)."));
    EXPECT_EQ(sim.Connections(), 0u);
}

TEST_F(InstrumentWindows, SearchOffersTheStationsThatAnsweredAndCancelConnectsNothing) {
    station_sim::SimDiscoveryResponder north("127.0.0.1", "RT North", SteadyMs);
    platform::net::UdpSocket probe;
    ASSERT_TRUE(probe.Open() && probe.Bind("127.0.0.1", 0));
    const uint16_t replyPort = probe.port();
    probe.Close();
    north.SetReplyPort(replyPort);
    NetLinkSettings settings = GetNetLinkSettings();
    settings.broadcast_address = "127.0.0.1";
    settings.broadcast_port = north.port();
    settings.discovery_bind_address = "127.0.0.1";
    settings.discovery_port = replyPort;
    SetNetLinkSettings(settings);

    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CDeviceConnectDlg::kIdAddress, "10.0.0.9");
        Click(d, CDeviceConnectDlg::kIdSearch);
        EXPECT_EQ(ControlText(d, CDeviceConnectDlg::kIdAddress), "127.0.0.1");
        auto* box = dynamic_cast<QComboBox*>(
            platform::testing::FindControl(d, CDeviceConnectDlg::kIdAddress));
        EXPECT_TRUE(box && box->count() == 1) << "the typed address gives way to those found";
        PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(CInstrumentSession::Get().BeginInstrumentSession(*doc), 2);
    EXPECT_TRUE(responder().AllAnswersUsed());
    EXPECT_GE(north.Stamps().size(), 1u);
    EXPECT_EQ(sim.Connections(), 0u);
    EXPECT_EQ(doc->GetLinkedDocument(), nullptr);
}

// The Grid Scan page after connecting, reached through its menu command.
class GridScanPage : public InstrumentWindows {
protected:
    using Page = C4400RXCtrlPageGS;
    void SetUp() override {
        InstrumentWindows::SetUp();
        AnswerDeviceConnection();
        AnswerPassword("secret");
        ASSERT_TRUE(Run(instrument_menu::kIdConnect));
        ASSERT_TRUE(Run(instrument_menu::kIdGridScan));
        page = dynamic_cast<Page*>(CInstrumentSession::Get().sheet().tabs()->currentWidget());
        ASSERT_NE(page, nullptr);
    }
    // Corners typed in zenith angles and accepted with their Set buttons.
    void SetCorners(double h1, double v1, double h2, double v2) {
        TypeText(*page, Page::kIdUpperLeftH, std::to_string(h1));
        TypeText(*page, Page::kIdUpperLeftV, std::to_string(v1));
        Click(*page, Page::kIdUpperLeftSet);
        TypeText(*page, Page::kIdLowerRightH, std::to_string(h2));
        TypeText(*page, Page::kIdLowerRightV, std::to_string(v2));
        Click(*page, Page::kIdLowerRightSet);
    }
    // Scan, answered No: the last prompt's text ("" when none came).
    std::string ScanAnsweringNo() {
        const std::size_t before = responder().prompts().size();
        responder().AnswerPrompt(platform::PromptAnswer::No);
        Click(*page, Page::kIdScan);
        promptsOfScan = responder().prompts().size() - before;
        return promptsOfScan == 0 ? std::string() : responder().prompts().back().text;
    }
    C4400RXCtrlSheet& sheet() { return CInstrumentSession::Get().sheet(); }
    Page* page = nullptr;
    std::size_t promptsOfScan = 0;
};

TEST_F(GridScanPage, TheControlsFollowTheUnitTheModeAndTheAreaKind) {
    // Initial state: Degree, 0.5 both ways, 50 at distance, Stop with its EDM modes shown.
    EXPECT_EQ(ControlText(*page, Page::kIdUnit), "Degree");
    EXPECT_EQ(ControlText(*page, Page::kIdDistance), "50");
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdDistance));
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdScan)) << "no area yet";
    EXPECT_TRUE(ControlVisible(*page, Page::kIdFine));
    EXPECT_FALSE(ControlVisible(*page, Page::kIdDetail));

    // The horizontal interval typed is copied into the vertical box.
    TypeText(*page, Page::kIdIntervalH, "0.25");
    EXPECT_EQ(ControlText(*page, Page::kIdIntervalV), "0.2500");
    // Each unit keeps its own intervals.
    Choose(*page, Page::kIdUnit, Page::kUnitPoints);
    EXPECT_EQ(ControlText(*page, Page::kIdIntervalH), "100");
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdIntervalH));
    TypeText(*page, Page::kIdIntervalH, "7");
    Choose(*page, Page::kIdUnit, Page::kUnitLength);
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdDistance));
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdProbe));
    Choose(*page, Page::kIdUnit, Page::kUnitDegree);
    EXPECT_EQ(ControlText(*page, Page::kIdIntervalH), "0.25");
    EXPECT_EQ(ControlText(*page, Page::kIdIntervalV), "0.25");
    Choose(*page, Page::kIdUnit, Page::kUnitPoints);
    EXPECT_EQ(ControlText(*page, Page::kIdIntervalH), "7");
    Choose(*page, Page::kIdUnit, Page::kUnitDegree);

    // Non-Stop measures with NP and shows its detail modes instead of the EDM modes.
    Click(*page, Page::kIdNpLnp);
    Click(*page, Page::kIdNonStop);
    EXPECT_EQ(page->IsDlgButtonChecked(Page::kIdNp), 1);
    EXPECT_EQ(page->IsDlgButtonChecked(Page::kIdNpLnp), 0);
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdLnp));
    EXPECT_TRUE(ControlVisible(*page, Page::kIdDetail));
    EXPECT_FALSE(ControlVisible(*page, Page::kIdFine));
    // 1 Line goes back to Stop and has no horizontal interval.
    Click(*page, Page::kIdOneLine);
    EXPECT_EQ(page->IsDlgButtonChecked(Page::kIdStop), 1);
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdNonStop));
    EXPECT_FALSE(ControlVisible(*page, Page::kIdIntervalH));
    Click(*page, Page::kIdRectangle);
    EXPECT_TRUE(ControlVisible(*page, Page::kIdIntervalH));

    // A corner 60 degrees below the horizon is refused; 50 below is taken, and Scan
    // waits for both corners.
    TypeText(*page, Page::kIdUpperLeftV, "150");
    Click(*page, Page::kIdUpperLeftSet);
    EXPECT_TRUE(AnyPromptHolds("Invalid Angle."));
    EXPECT_EQ(page->m_area.m_bUpperLeftSet, 0);
    SetCorners(10, 80, 20, 140);
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdScan));
    EXPECT_EQ(sheet().scan_area().GetCount(), 4);
    Click(*page, Page::kIdClear);
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdScan));
    EXPECT_EQ(sheet().scan_area().GetCount(), 0);
}

TEST_F(GridScanPage, ScanHandsThePitchOrCountToTheStrategyAndAsksWithTheEstimate) {
    struct Case {
        const char* what;
        int unit;
        const char* h;
        const char* v;
        int nonStop;
        double hEnd;           // the area runs from H 10 and zenith 80 to this H and 90
        double pitch;          // the H pitch the strategy holds; 0: refused
        const char* interval;  // the H interval line of the estimate
    } cases[] = {
        {"degrees", Page::kUnitDegree, "2.5", "2.5", 0, 20, 2.5, "2.5000[Degree]"},
        {"the smallest pitch", Page::kUnitDegree, "10", "0.01", 0, 20, 10, "10.0000[Degree]"},
        {"too fine", Page::kUnitDegree, "0.005", "0.5", 0, 20, 0, ""},
        {"too coarse", Page::kUnitDegree, "10.5", "0.5", 0, 20, 0, ""},
        {"a length at 50", Page::kUnitLength, "0.1", "0.1", 0, 20, 0.11459, "0.1000[m]"},
        {"5 points across 20 degrees", Page::kUnitPoints, "5", "3", 1, 30, 5, "5[Points]"},
        {"1 point across 8 degrees", Page::kUnitPoints, "1", "3", 1, 18, 8, "1[Points]"},
        {"1 point across 20 degrees", Page::kUnitPoints, "1", "3", 1, 30, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Choose(*page, Page::kIdUnit, c.unit);
        Click(*page, c.nonStop ? Page::kIdNonStop : Page::kIdStop);
        Click(*page, Page::kIdRectangle);
        SetCorners(10, 80, c.hEnd, 90);
        TypeText(*page, Page::kIdIntervalH, c.h);
        TypeText(*page, Page::kIdIntervalV, c.v);
        const std::string shown = ScanAnsweringNo();
        if (c.pitch == 0) {
            EXPECT_EQ(shown, "Invalid Interval.");
            continue;
        }
        const double pitch =
            c.nonStop ? sheet().tracking_scan().h_pitch() : sheet().fine_scan().h_pitch();
        EXPECT_NEAR(pitch, c.pitch, 1e-4);
        ASSERT_EQ(promptsOfScan, 1u);
        EXPECT_EQ(responder().prompts().back().caption, "Grid Scan Estimate");
        const int points = c.nonStop ? sheet().tracking_scan().planned_points()
                                     : static_cast<int>(sheet().fine_scan().points().size());
        EXPECT_GT(points, 0);
        const std::string head = "# of Points\t" + std::to_string(points) + "\nEstimated Time\t" +
                                 FormatSecondsHMS(page->estimated_seconds()) + "\n";
        EXPECT_EQ(shown.substr(0, head.size()), head);
        EXPECT_NE(shown.find("\nH Interval\t\t" + std::string(c.interval) + "\n"),
                  std::string::npos)
            << shown;
        EXPECT_NE(
            shown.find(c.nonStop ? "Scan Mode\tNon-Stop Detail NP" : "Scan Mode\tStop FINE NP"),
            std::string::npos)
            << shown;
    }
    // The estimate of a stop scan: the strategy's seconds plus 5.7 per point.
    Choose(*page, Page::kIdUnit, Page::kUnitDegree);
    Click(*page, Page::kIdStop);
    TypeText(*page, Page::kIdIntervalH, "2.5");
    TypeText(*page, Page::kIdIntervalV, "2.5");
    ScanAnsweringNo();
    CCleverFineScan& fine = sheet().fine_scan();
    EXPECT_EQ(page->estimated_seconds(),
              static_cast<int>(fine.EstimateSeconds(kModeNp, 0) + 5.7 * fine.points().size()));
    // Nothing was measured and the page is free for the next run.
    EXPECT_EQ(sheet().m_nBusy, 0);
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdScan));
}

TEST_F(GridScanPage, AnEmptyScanNameIsRefusedAndANameProposed) {
    SetCorners(10, 80, 20, 90);
    TypeText(*page, Page::kIdScanName, "   ");
    EXPECT_EQ(ScanAnsweringNo(), "Invalid scan name.");
    EXPECT_EQ(ControlText(*page, Page::kIdScanName), "SCAN001");
}

std::string FileText(const std::string& path) {
    platform::File f;
    if (!f.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
        return {};
    std::string text(static_cast<std::size_t>(f.GetLength()), '\0');
    f.Read(text.data(), text.size());
    return text;
}

TEST_F(GridScanPage, AStopScanOnTheInstrumentFillsACloudInBothModelsWithTheirListsAndTheLog) {
    SetCorners(10, 80, 12, 81);
    TypeText(*page, Page::kIdIntervalH, "1");
    TypeText(*page, Page::kIdIntervalV, "1");
    TypeText(*page, Page::kIdScanName, "SCAN004");
    // The estimate answered Yes, the closing message OK.
    EXPECT_EQ(page->OnScan(), 1);
    EXPECT_TRUE(AnyPromptHolds("Scanning successfully finished."));
    EXPECT_EQ(ControlText(*page, Page::kIdTotal), "6 ( H:3  V:2 )");
    EXPECT_EQ(ControlText(*page, Page::kIdMeasured), "6");
    EXPECT_EQ(ControlText(*page, Page::kIdPercent), "100%");
    EXPECT_EQ(sheet().m_nBusy, 0);
    EXPECT_EQ(ControlText(*page, Page::kIdScanName), "SCAN005") << "the next free name";

    CMensuraDoc* linked = doc->GetLinkedDocument();
    ASSERT_NE(linked, nullptr);
    for (CMensuraDoc* model : {doc, linked}) {
        SCOPED_TRACE(model->m_modelFolder);
        ASSERT_EQ(model->m_ptCldSet.GetCloudCount(), 1);
        EXPECT_EQ(model->m_ptCldSet.GetPointCount(0), 6u);
        EXPECT_TRUE(fs::exists(model->m_modelFolder + "SCAN004.cl3"));
        EXPECT_NE(FileText(model->ModelFilePath(".cloudlist")).find("SCAN004.cl3"),
                  std::string::npos);
    }
    // The log lives below the station model's folder.
    const std::string log = FileText(linked->m_modelFolder + "LOG/SCAN004.txt");
    EXPECT_NE(log.find("   [GrinScan]-[StopMode] Start\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("   [GrinScan]-[StopMode] End\r\n"), std::string::npos) << log;

    // The first point is the instrument's measurement there with x and y exchanged.
    const ST_HV_ANGLE first = sheet().fine_scan().points().front();
    CTSMeasure& measure = sheet().measure();
    ASSERT_EQ(measure.TurnTo(first.v, first.h, 0, 0), 1);
    CXYZ direct;
    ASSERT_EQ(measure.MeasurePoint(direct, 1, 1), 1);
    const PTCLD_POINT* stored = doc->m_ptCldSet.GetFirstPoint(nullptr, 1);
    ASSERT_NE(stored, nullptr);
    EXPECT_NEAR(stored->x, direct.y, 1e-3);
    EXPECT_NEAR(stored->y, direct.x, 1e-3);
    EXPECT_NEAR(stored->z, direct.z, 1e-3);
    EXPECT_GT(std::fabs(direct.x - direct.y), 0.1);

    // The same name again is refused with the free one proposed.
    TypeText(*page, Page::kIdScanName, "scan004");
    EXPECT_EQ(page->OnScan(), 0);
    EXPECT_TRUE(AnyPromptHolds("Point cloud file name overlaps. Change the name. [scan004]"));
    EXPECT_EQ(ControlText(*page, Page::kIdScanName), "scan005");
    EXPECT_EQ(doc->m_ptCldSet.GetCloudCount(), 1);
}

TEST_F(GridScanPage, CancelAfterThreePointsKeepsThemInAFinishedCloudAndEndsTheRun) {
    SetCorners(10, 80, 14, 82);
    TypeText(*page, Page::kIdIntervalH, "1");
    TypeText(*page, Page::kIdIntervalV, "1");
    // The user presses Cancel once the third point is in the cloud, before the next one is
    // measured: a zero timer runs at the page's first pass of the message loop after it.
    bool cancelled = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (cancelled || doc->m_ptCldSet.GetCloudCount() != 1 ||
            doc->m_ptCldSet.GetCloud(0).GetTotalPointCount(~0u) < 3)
            return;
        cancelled = true;
        EXPECT_TRUE(ControlEnabled(*page, Page::kIdCancelRun));
        Click(*page, Page::kIdCancelRun);
    });
    watch.start();
    EXPECT_EQ(page->OnScan(), 0);
    watch.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(AnyPromptHolds("Scanning successfully finished."));
    for (CMensuraDoc* model : {doc, doc->GetLinkedDocument()}) {
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->m_ptCldSet.GetCloudCount(), 1);
        EXPECT_EQ(model->m_ptCldSet.GetPointCount(0), 3u);
    }
    EXPECT_EQ(sheet().m_nBusy, 0);
    EXPECT_EQ(sheet().m_nPointMeasurement, 0);
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdCancelRun));
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdScan));
    const std::string log = FileText(doc->GetLinkedDocument()->m_modelFolder + "LOG/SCAN001.txt");
    EXPECT_NE(log.find("[GrinScan]-[StopMode] End"), std::string::npos) << log;
}

TEST_F(GridScanPage, OneLineAsksForTheArcAndKeepsTheLineAsEntered) {
    struct Case {
        int button;          // 0: the box closed without a choice
        std::size_t rows;    // of the planned grid
        double first, last;  // its first and last zenith angle
    } cases[] = {
        {CModelessMessageBox2::kIdFirstButton, 7, 60, 120},
        // The other arc runs from 120 down through the zenith to 60.
        {CModelessMessageBox2::kIdSecondButton, 31, 120, 60},
        {0, 0, 0, 0},
    };
    Click(*page, Page::kIdOneLine);
    SetCorners(10, 60, 10, 120);
    TypeText(*page, Page::kIdIntervalV, "10");
    const std::vector<CVertex> entered = sheet().scan_area().vertices;
    ASSERT_EQ(entered.size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::string firstRange;
        responder().AnswerModal([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "1Line Scan");
            firstRange = ControlText(d, CModelessMessageBox2::kIdFirstRange);
            if (c.button == 0)
                PressCancel(d);
            else
                Click(d, c.button);
            return d.result();
        });
        const std::size_t before = responder().prompts().size();
        const std::string shown =
            c.button == 0 ? (Click(*page, Page::kIdScan), std::string()) : ScanAnsweringNo();
        EXPECT_TRUE(responder().AllAnswersUsed());
        EXPECT_EQ(firstRange, "60.0000 - 120.0");
        if (c.button == 0) {
            EXPECT_EQ(responder().prompts().size(), before) << "no estimate without an arc";
        } else {
            EXPECT_EQ(shown.substr(0, 12), "# of Points\t");
            const std::vector<double>& rows = sheet().fine_scan().v_list();
            ASSERT_EQ(rows.size(), c.rows);
            EXPECT_NEAR(rows.front(), c.first, 1e-9);
            EXPECT_NEAR(rows.back(), c.last, 1e-9);
        }
        // The outline is the line as entered again.
        const std::vector<CVertex>& now = sheet().scan_area().vertices;
        ASSERT_EQ(now.size(), entered.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_DOUBLE_EQ(now[i].x, entered[i].x) << i;
            EXPECT_DOUBLE_EQ(now[i].y, entered[i].y) << i;
        }
        EXPECT_TRUE(sheet().scan_area().IsClosed());
    }
}

TEST_F(GridScanPage, ANonStopScanSweepsItsRowsIntoTheCloudsOfBothModels) {
    Click(*page, Page::kIdNonStop);
    Click(*page, Page::kIdNormal);
    SetCorners(10, 80, 14, 81);
    TypeText(*page, Page::kIdIntervalH, "1");
    TypeText(*page, Page::kIdIntervalV, "1");
    TypeText(*page, Page::kIdScanName, "SWEEP01");
    // The instrument's sweep replies come as its clock runs.
    QTimer sweep;
    sweep.setInterval(5);
    QObject::connect(&sweep, &QTimer::timeout, [&] { instrument.Tick(); });
    sweep.start();
    const int result = page->OnScan();
    sweep.stop();
    EXPECT_EQ(result, 1);
    EXPECT_GT(instrument.sweep_replies(), 0);
    for (CMensuraDoc* model : {doc, doc->GetLinkedDocument()}) {
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->m_ptCldSet.GetCloudCount(), 1);
        EXPECT_GT(model->m_ptCldSet.GetPointCount(0), 0u);
    }
    EXPECT_EQ(ControlText(*page, Page::kIdMeasured),
              std::to_string(doc->m_ptCldSet.GetPointCount(0)));
    const std::string log = FileText(doc->GetLinkedDocument()->m_modelFolder + "LOG/SWEEP01.txt");
    EXPECT_NE(log.find("   [GrinScan]-[Non-StopMode] Start\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("   [GrinScan]-[Non-StopMode] End\r\n"), std::string::npos) << log;
}

TEST_F(GridScanPage, ProbeShowsTheDistanceFromTheInstrumentForLengthIntervals) {
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdProbe)) << "only for length intervals";
    Choose(*page, Page::kIdUnit, Page::kUnitLength);
    ASSERT_TRUE(ControlEnabled(*page, Page::kIdProbe));
    instrument.Update([](station_sim::InstrumentState& s) { s.slope = 12.5; });
    Click(*page, Page::kIdProbe);
    EXPECT_EQ(ControlText(*page, Page::kIdDistance), "12.500");
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdProbe));
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdDistance));
    // The probed distance makes the pitch of a length interval: 0.1 at 12.5 m.
    SetCorners(10, 80, 12, 81);
    TypeText(*page, Page::kIdIntervalH, "0.1");
    TypeText(*page, Page::kIdIntervalV, "0.1");
    ScanAnsweringNo();
    EXPECT_NEAR(sheet().fine_scan().h_pitch(), std::atan(0.1 / 12.5) * 180.0 / 3.14159265358979,
                1e-9);
}

TEST_F(GridScanPage, APolygonIsEnteredVertexByVertexFromTheUpperLeftBoxes) {
    Click(*page, Page::kIdPolygon);
    for (int id :
         {Page::kIdAddVertex, Page::kIdCloseArea, Page::kIdBackVertex, Page::kIdVertexLabel})
        EXPECT_TRUE(ControlVisible(*page, id)) << id;
    for (int id : {Page::kIdUpperLeftSet, Page::kIdLowerRightSet, Page::kIdLowerRightH,
                   Page::kIdLowerRightV})
        EXPECT_FALSE(ControlVisible(*page, id)) << id;
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdBackVertex)) << "nothing to take back";
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdClear));
    EXPECT_EQ(ControlText(*page, Page::kIdVertexLabel), "Vertex No.1");

    // Zenith angles: 150 is 60 degrees below the horizon and refused.
    const std::pair<const char*, const char*> typed[] = {
        {"10", "80"}, {"20", "80"}, {"15", "150"}, {"15", "95"}};
    for (const auto& [h, v] : typed) {
        TypeText(*page, Page::kIdUpperLeftH, h);
        TypeText(*page, Page::kIdUpperLeftV, v);
        Click(*page, Page::kIdAddVertex);
    }
    EXPECT_TRUE(AnyPromptHolds("Invalid Angle."));
    CPolyline& area = sheet().scan_area();
    ASSERT_EQ(area.GetCount(), 3);
    EXPECT_DOUBLE_EQ(area.vertices[2].y, 355.0) << "kept as an elevation, folded";
    EXPECT_EQ(area.scanArea, 0);
    EXPECT_EQ(ControlText(*page, Page::kIdVertexLabel), "Vertex No.4");
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdScan)) << "open";
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdImage));

    Click(*page, Page::kIdCloseArea);
    EXPECT_TRUE(area.IsClosed());
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdCloseArea));
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdScan));
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdImage));
    // The grid keeps the directions inside the triangle only.
    TypeText(*page, Page::kIdIntervalH, "1");
    TypeText(*page, Page::kIdIntervalV, "1");
    EXPECT_EQ(ScanAnsweringNo().substr(0, 12), "# of Points\t");
    const std::size_t inside = sheet().fine_scan().points().size();
    EXPECT_GT(inside, 0u);
    EXPECT_LT(inside, sheet().fine_scan().h_list().size() * sheet().fine_scan().v_list().size());

    // Back reopens the outline and takes its last vertex.
    Click(*page, Page::kIdBackVertex);
    EXPECT_FALSE(area.IsClosed());
    EXPECT_EQ(area.GetCount(), 2);
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdScan));
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdCloseArea)) << "two vertices make no area";
    // Image does nothing without a live view to photograph through.
    const std::size_t prompts = responder().prompts().size();
    EXPECT_EQ(page->OnImage(), 0);
    EXPECT_EQ(responder().prompts().size(), prompts);
    Click(*page, Page::kIdClear);
    EXPECT_EQ(area.GetCount(), 0);
    Click(*page, Page::kIdRectangle);
    EXPECT_TRUE(ControlVisible(*page, Page::kIdUpperLeftSet));
    EXPECT_FALSE(ControlVisible(*page, Page::kIdAddVertex));
}

// The Feature Scan page after connecting, reached through its menu command, with the
// target-aim scene's image as the model's station image.
class FeatureScanPage : public InstrumentWindows {
protected:
    using Page = C4400RXCtrlPageFS;
    void SetUp() override {
        InstrumentWindows::SetUp();
        // The backsight due north: the instrument's H is the model's azimuth.
        doc->m_points[1] = StationPoint("P2", 0, 10, 0);
        AnswerDeviceConnection();
        AnswerPassword("secret");
        ASSERT_TRUE(Run(instrument_menu::kIdConnect));
        ASSERT_TRUE(Run(instrument_menu::kIdFeatureScan));
        page = dynamic_cast<Page*>(CInstrumentSession::Get().sheet().tabs()->currentWidget());
        ASSERT_NE(page, nullptr);
        // The instrument looks along the camera axis at a wall as far as the target.
        instrument.Update([&](auto& s) {
            s.slope = scene.radius;
            s.zenith = scene.axisZenith;
            s.horizontal = scene.axisH;
        });
    }
    C4400RXCtrlSheet& sheet() { return CInstrumentSession::Get().sheet(); }
    // The scene's image with features at the given corrected pixels; `on` selects them for
    // measuring.
    void GiveFeatures(std::initializer_list<std::pair<CXYZ, int>> points) {
        CImgFeature record = scene.feature;
        record.name = "IMG_0001.JPG";
        for (const auto& [p, on] : points) {
            CXYZ f = p;
            f.off = on;
            record.features.push_back(f);
            ++record.featureCount;
        }
        page->features().images.push_back(std::move(record));
        page->UpdateControls();
    }
    // A point the job cannot reach: its ray runs below the horizon.
    CXYZ BelowTheHorizon() const {
        CXYZ t;
        t.u = 320.0f;
        t.v = 505.0f;
        return t;
    }
    int Scan(platform::PromptAnswer estimate = platform::PromptAnswer::Yes) {
        responder().AnswerPrompt(estimate);
        return page->OnScan();
    }
    std::size_t Clouds() const { return doc->m_ptCldSet.GetCloudCount(); }
    instrument_ui_test::AimScene scene;
    Page* page = nullptr;
};

TEST_F(FeatureScanPage, TheChecksBeforeARunRefuseWithTheirMessages) {
    // Without features there is nothing to scan.
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdScan));
    for (int id : {Page::kIdAllAround, Page::kIdOneLine, Page::kIdFullFov})
        EXPECT_FALSE(ControlVisible(*page, id)) << id;
    EXPECT_EQ(ControlText(*page, Page::kIdThresholdValue), "100");
    GiveFeatures({{scene.Target(), 1}, {BelowTheHorizon(), 1}});
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdScan));
    EXPECT_EQ(Scan(), 0) << "a first scan takes the name SCAN001";
    ASSERT_EQ(Clouds(), 1u);
    EXPECT_EQ(ControlText(*page, Page::kIdScanName), "SCAN002");

    struct Case {
        const char* typed;
        platform::PromptAnswer estimate;
        const char* message;  // a part of the last prompt
        const char* box;      // the name box afterwards
    } cases[] = {
        {"", platform::PromptAnswer::Yes, "Invalid scan name.", "SCAN002"},
        {"   ", platform::PromptAnswer::Yes, "Invalid scan name.", "SCAN002"},
        {"scan001", platform::PromptAnswer::Yes,
         "Point cloud file name overlaps. Change the name. [scan001]", "scan002"},
        {"WALL", platform::PromptAnswer::No, "# of Points\t2\nEstimated Time\t", "WALL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("name '") + c.typed + "'");
        TypeText(*page, Page::kIdScanName, c.typed);
        const std::size_t prompts = responder().prompts().size();
        if (std::string(c.message).rfind("# of", 0) == 0)
            responder().AnswerPrompt(c.estimate);
        EXPECT_EQ(page->OnScan(), 0);
        ASSERT_GT(responder().prompts().size(), prompts);
        EXPECT_NE(responder().prompts().back().text.find(c.message), std::string::npos)
            << responder().prompts().back().text;
        EXPECT_EQ(ControlText(*page, Page::kIdScanName), c.box);
        EXPECT_EQ(Clouds(), 1u) << "no cloud made";
        EXPECT_EQ(sheet().m_nBusy, 0);
    }
    // The estimate names the mode and the reflectorless mode.
    const std::string estimate = responder().prompts().back().text;
    EXPECT_NE(estimate.find("Scan Mode\tStop FINE NP"), std::string::npos) << estimate;
    EXPECT_EQ(responder().prompts().back().caption, "Grid Scan Estimate");
    EXPECT_EQ(page->planned_points(), 2);

    // The threshold bar keeps to its range and shows its position.
    const std::pair<int, const char*> positions[] = {{250, "200"}, {-5, "0"}, {37, "37"}};
    for (const auto& [position, shown] : positions) {
        page->OnThreshold(position);
        EXPECT_EQ(ControlText(*page, Page::kIdThresholdValue), shown);
        EXPECT_EQ(page->m_nThreshold, std::stoi(shown));
    }
}

TEST_F(FeatureScanPage, AFailedFeatureIsMarkedAndLowersTheTotalOnTheInstrument) {
    GiveFeatures({{scene.Target(), 1}, {BelowTheHorizon(), 1}});
    TypeText(*page, Page::kIdScanName, "FEAT1");
    // The last job result (the miss) is the run's result: no closing message.
    EXPECT_EQ(Scan(), 0);
    EXPECT_FALSE(AnyPromptHolds("Scanning successfully finished."));
    const std::vector<CXYZ>& f = page->features().images[0].features;
    EXPECT_EQ(f[1].mark, -1) << "the point below the horizon";
    const int reached = static_cast<int>(
        std::count_if(f.begin(), f.end(), [](const CXYZ& p) { return p.mark == 1; }));
    EXPECT_EQ(ControlText(*page, Page::kIdTotal), "2");
    EXPECT_EQ(ControlText(*page, Page::kIdMeasured), std::to_string(reached));
    EXPECT_EQ(ControlText(*page, Page::kIdScanName), "FEAT2") << "the next free name";
    EXPECT_EQ(sheet().m_nBusy, 0);
    CMensuraDoc* linked = doc->GetLinkedDocument();
    ASSERT_NE(linked, nullptr);
    for (CMensuraDoc* model : {doc, linked}) {
        SCOPED_TRACE(model->m_modelFolder);
        ASSERT_EQ(model->m_ptCldSet.GetCloudCount(), 1);
        EXPECT_EQ(model->m_ptCldSet.GetPointCount(0), static_cast<std::size_t>(reached));
        EXPECT_NE(FileText(model->ModelFilePath(".cloudlist")).find("FEAT1.cl3"),
                  std::string::npos);
    }
    const std::string log = FileText(linked->m_modelFolder + "LOG/FEAT1.txt");
    EXPECT_NE(log.find("   [FeatureScan] Start\r\n\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("   [FeatureScan] End\r\n"), std::string::npos) << log;
}

TEST_F(FeatureScanPage, AnEmptySelectionStillMakesAndFinishesAnEmptyCloudWithBothLogLines) {
    GiveFeatures({{scene.Target(), 0}, {BelowTheHorizon(), 0}});
    TypeText(*page, Page::kIdScanName, "NONE");
    const std::size_t turns = Commands().size();
    EXPECT_EQ(Scan(), 0);
    EXPECT_FALSE(AnyPromptHolds("Scanning successfully finished."));
    const std::vector<std::string> commands = Commands();
    for (std::size_t k = turns; k < commands.size(); ++k)
        EXPECT_NE(commands[k].substr(0, 3), "C11") << "nothing measured";
    for (CMensuraDoc* model : {doc, doc->GetLinkedDocument()}) {
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->m_ptCldSet.GetCloudCount(), 1);
        EXPECT_EQ(model->m_ptCldSet.GetPointCount(0), 0u);
        EXPECT_TRUE(fs::exists(model->m_modelFolder + "NONE.cl3"));
    }
    const std::string log = FileText(doc->GetLinkedDocument()->m_modelFolder + "LOG/NONE.txt");
    EXPECT_NE(log.find("   [FeatureScan] Start\r\n\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("   [FeatureScan] End\r\n"), std::string::npos) << log;
    EXPECT_EQ(page->features().images[0].features[0].mark, 0);
    EXPECT_EQ(sheet().m_nBusy, 0);
}

TEST_F(FeatureScanPage, TheAreaCarriesOverToTheGridScanPageAndClearTakesTheFeatures) {
    TypeText(*page, Page::kIdUpperLeftH, "10");
    TypeText(*page, Page::kIdUpperLeftV, "80");
    Click(*page, Page::kIdUpperLeftSet);
    TypeText(*page, Page::kIdLowerRightH, "12");
    TypeText(*page, Page::kIdLowerRightV, "81");
    Click(*page, Page::kIdLowerRightSet);
    TypeText(*page, Page::kIdScanName, "WALL");
    EXPECT_EQ(sheet().scan_area().GetCount(), 4);
    ASSERT_TRUE(Run(instrument_menu::kIdGridScan));
    auto* grid = dynamic_cast<C4400RXCtrlPageGS*>(sheet().tabs()->currentWidget());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(ControlText(*grid, C4400RXCtrlPageGS::kIdUpperLeftH), "10");
    EXPECT_EQ(ControlText(*grid, C4400RXCtrlPageGS::kIdLowerRightV), "81");
    EXPECT_EQ(ControlText(*grid, C4400RXCtrlPageGS::kIdScanName), "WALL");
    EXPECT_FALSE(ControlEnabled(*grid, C4400RXCtrlPageGS::kIdUpperLeftSet)) << "set";
    // All Around on the grid page comes back as a rectangle on this page.
    Click(*grid, C4400RXCtrlPageGS::kIdAllAround);
    ASSERT_TRUE(Run(instrument_menu::kIdFeatureScan));
    EXPECT_EQ(page->m_area.m_nAreaKind, kAreaRectangle);
    EXPECT_EQ(page->IsDlgButtonChecked(Page::kIdRectangle), 1);

    GiveFeatures({{scene.Target(), 1}});
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdScan));
    Click(*page, Page::kIdUpperLeftSet);
    Click(*page, Page::kIdClear);
    EXPECT_FALSE(page->features().HasFeatures());
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdScan));
}

// The camera view's editing: a rectangle picked and applied selects what it holds, Delete
// takes those, a click picks the nearest feature within 5 screen pixels, and a plotted image
// point comes in with Add.
TEST_F(FeatureScanPage, TheCameraViewsPicksSelectDeleteAndAddFeatures) {
    auto at = [](double u, double v) {
        CXYZ f;
        f.u = float(u);
        f.v = float(v);
        return f;
    };
    GiveFeatures({{at(100, 100), 1}, {at(120, 110), 1}, {at(300, 200), 1}, {at(400, 300), 1}});
    page->features().images[0].fileName = "IMG_0001.JPG";
    host.pickImage = "img_0001.jpg";
    auto features = [&] {
        std::vector<std::pair<float, float>> uv;
        for (const CXYZ& f : page->features().images[0].features)
            uv.emplace_back(f.u, f.v);
        return uv;
    };
    // Outside the camera view none of its tools can be used.
    host.viewMode = 3;
    page->UpdateControls();
    for (int id : {Page::kIdSel, Page::kIdRect, Page::kIdPoly, Page::kIdPlot, Page::kIdAddFeature})
        EXPECT_FALSE(ControlEnabled(*page, id)) << id;
    host.viewMode = 4;
    page->UpdateControls();
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdDelete)) << "nothing selected";

    // "rect" starts the rectangle pick with an empty outline; pressed again it applies the
    // rectangle drawn in the meantime and ends the tool.
    Click(*page, Page::kIdRect);
    EXPECT_EQ(page->pick_mode(), Page::kPickRectangle);
    EXPECT_EQ(page->IsDlgButtonChecked(Page::kIdRect), 1);
    EXPECT_EQ(host.pickClears, 1);
    for (auto [x, y] : {std::pair{90.0, 90.0}, {90.0, 130.0}, {130.0, 130.0}, {130.0, 90.0}})
        host.pick.AddVertex(CVertex(x, y, 0.0));
    host.pick.SetClosed();
    Click(*page, Page::kIdRect);
    EXPECT_EQ(page->pick_mode(), 0);
    EXPECT_EQ(page->IsDlgButtonChecked(Page::kIdRect), 0);
    EXPECT_EQ(host.pickClears, 2);
    EXPECT_EQ(page->features().images[0].selectedCount, 2);
    ASSERT_TRUE(ControlEnabled(*page, Page::kIdDelete));
    Click(*page, Page::kIdDelete);
    using UV = std::vector<std::pair<float, float>>;
    EXPECT_EQ(features(), (UV{{300.f, 200.f}, {400.f, 300.f}}));
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdDelete));

    // A click of "sel" reaches 5 screen pixels: with two window pixels to an image pixel,
    // 2.5 image pixels.
    host.pickScale = 0.5;
    struct SelClick {
        double x, y;
        int selected;
    } clicks[] = {{302.0, 201.0, 1}, {303.0, 200.0, 0}, {400.0, 297.6, 1}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        page->features().ClearSelectionAll();
        Click(*page, Page::kIdSel);
        EXPECT_EQ(page->pick_mode(), Page::kPickSelect);
        host.pick.AddVertex(CVertex(c.x, c.y, 0.0));
        Click(*page, Page::kIdSel);
        EXPECT_EQ(page->features().images[0].selectedCount, c.selected);
    }
    page->features().ClearSelectionAll();

    // "plot" forgets an earlier pick; Add needs the point the camera view picks.
    doc->m_pickedImagePoint.Set(1.0, 2.0, 0.0);
    doc->m_pickedImagePointValid = 1;
    Click(*page, Page::kIdPlot);
    EXPECT_EQ(page->pick_mode(), Page::kPickPlot);
    EXPECT_EQ(doc->m_pickedImagePointValid, 0);
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdAddFeature));
    doc->m_pickedImagePoint.Set(250.5, 60.25, 0.0);
    doc->m_pickedImagePointValid = 1;
    sheet().UpdateFeaturePage();
    ASSERT_TRUE(ControlEnabled(*page, Page::kIdAddFeature));
    Click(*page, Page::kIdAddFeature);
    EXPECT_EQ(features(), (UV{{300.f, 200.f}, {400.f, 300.f}, {250.5f, 60.25f}}));
    EXPECT_EQ(page->features().TotalFeatures(), 3);
    EXPECT_EQ(page->features().images[0].features.back().off, 1) << "measured by a scan";
    EXPECT_EQ(doc->m_pickedImagePointValid, 0);
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdAddFeature));
    // Plot again leaves the plot mode.
    Click(*page, Page::kIdPlot);
    EXPECT_EQ(page->pick_mode(), 0);
}

TEST(InstrumentTestPeer, TheEnvironmentNamesThePortsOrNothing) {
    struct Case {
        const char* text;
        bool applied;
    } cases[] = {
        {"4100:127.0.0.1:4101:4102", true},  {nullptr, false},           {"", false},
        {"4100:127.0.0.1:4101", false},      {"0:127.0.0.1:1:2", false}, {"70000:h:1:2", false},
        {"41x0:127.0.0.1:4101:4102", false}, {"1::2:3", false},
    };
    for (const Case& c : cases) {
        SetNetLinkSettings({});
        EXPECT_EQ(CInstrumentSession::ApplyTestPeer(c.text), c.applied)
            << (c.text ? c.text : "null");
        const NetLinkSettings s = GetNetLinkSettings();
        if (c.applied) {
            EXPECT_EQ(s.port, 4100);
            EXPECT_EQ(s.broadcast_address, "127.0.0.1");
            EXPECT_EQ(s.broadcast_port, 4101);
            EXPECT_EQ(s.discovery_port, 4102);
        } else {
            EXPECT_EQ(s.port, NetLinkSettings().port);
        }
    }
    SetNetLinkSettings({});
}

// ---------------------------------------------------------------- the laser scanner's sheet

// The same model with the simulated laser scanner on loopback.
class LaserScannerWindows : public InstrumentWindows {
protected:
    void SetUp() override {
        InstrumentWindows::SetUp();
        fs::create_directories(host.project + "Site");
        ASSERT_TRUE(doc->OnSaveDocument(host.project + "Site/Site.swm"));
        ScnTransportSettings t;
        t.tcp_port = server.port();
        t.second = std::chrono::milliseconds(100);
        SetScannerTransportSettings(t);
    }
    void TearDown() override {
        InstrumentWindows::TearDown();
        SetScannerTransportSettings({});
    }
    // Device Connection: the scanner kind and its address.
    void AnswerScannerConnection() {
        responder().AnswerModal([](QDialog& d) {
            Choose(d, CDeviceConnectDlg::kIdKind, CDeviceConnectState::kKindScanner);
            EXPECT_TRUE(ControlVisible(d, CDeviceConnectDlg::kIdWlan));
            EXPECT_FALSE(ControlVisible(d, CDeviceConnectDlg::kIdStation));
            TypeText(d, CDeviceConnectDlg::kIdAddress, "127.0.0.1");
            PressOk(d);
            return d.result();
        });
    }
    CScanCtrlSheet& Connected() {
        AnswerScannerConnection();
        EXPECT_TRUE(Run(instrument_menu::kIdConnect));
        EXPECT_TRUE(CInstrumentSession::Get().HasScannerSheet());
        CScanCtrlSheet& sheet = CInstrumentSession::Get().scannerSheet();
        EXPECT_TRUE(sheet.HasWindow());
        EXPECT_NE(sheet.comm().m_hScanner, nullptr);
        return sheet;
    }
    scanner_sim::SimScanner scanner;
    scanner_sim::TcpScannerServer server{scanner};
};

TEST_F(LaserScannerWindows, AScanOfTheAreaIsSavedWithTheModelAndTheNextNameProposed) {
    CScanCtrlSheet& sheet = Connected();
    EXPECT_EQ(sheet.windowTitle().toStdString(), "VSR Control");
    CScanCtrlPage1& page = sheet.scanPage();
    EXPECT_EQ(ControlText(page, CScanCtrlPage1::kIdScanName), "SCAN001");
    // Three lines of four points.
    TypeText(page, CScanCtrlPage1::kIdDensityH, "3");
    TypeText(page, CScanCtrlPage1::kIdDensityV, "4");
    ASSERT_EQ(page.OnScan(), 1);
    ASSERT_EQ(doc->m_ptCldSet.GetCloudCount(), 1);
    EXPECT_EQ(doc->m_ptCldSet.GetPointCount(0), 9u) << "the simulator's index-0 returns are 0";
    EXPECT_EQ(ControlText(page, CScanCtrlPage1::kIdScanName), "SCAN002");
    EXPECT_EQ(ControlText(page, CScanCtrlPage1::kIdTotalPoints), "H: 3 / V: 4");
    const std::string list = testsupport::ReadFileBytes(doc->m_modelFolder + "Site.cloudlist");
    EXPECT_NE(list.find("SCAN001"), std::string::npos) << "the model was saved with the cloud";
    EXPECT_TRUE(fs::exists(doc->m_modelFolder + "SCAN001.3DScanRaw.csv"));

    // A name the model has is refused; a name field that is no number is rewritten.
    TypeText(page, CScanCtrlPage1::kIdScanName, "scan001");
    EXPECT_EQ(page.OnScan(), 0);
    EXPECT_TRUE(AnyPromptHolds("This name overlaps. Please change the name. [scan001]"));
    TypeText(page, CScanCtrlPage1::kIdScanName, "Next");
    TypeText(page, CScanCtrlPage1::kIdDensityV, "4x");
    EXPECT_EQ(page.OnScan(), 0);
    EXPECT_TRUE(AnyPromptHolds("It is not possible to convert it. num=4.000000, char=x\n"));
    EXPECT_EQ(ControlText(page, CScanCtrlPage1::kIdDensityV), "0.000000");
    EXPECT_EQ(doc->m_ptCldSet.GetCloudCount(), 1);
}

// The VSR menu comes with the scanner's connection and goes when Disconnect or the sheet's own
// close ends it.
TEST_F(LaserScannerWindows, TheVsrMenuComesWithTheConnectionAndGoesWithIt) {
    EXPECT_TRUE(host.menus.empty());
    Connected();
    EXPECT_EQ(host.menus, std::set<int>{1});
    ASSERT_EQ(CInstrumentSession::Get().ConnectInstrument(*doc, false), 1);
    EXPECT_TRUE(host.menus.empty());

    CScanCtrlSheet& sheet = Connected();
    EXPECT_EQ(host.menus, std::set<int>{1});
    sheet.close();
    EXPECT_TRUE(host.menus.empty()) << "closing the sheet disconnects";
    EXPECT_EQ(sheet.comm().m_hScanner, nullptr);
}

// Rephotograph: nothing selected is said; a photograph of this station, chosen alone, is taken
// again at its stored angles over its old file; one of another station is refused.
TEST_F(LaserScannerWindows, RephotographTakesTheChosenPhotographAgainAtItsAngles) {
    scanner.SetCameraImage(live_jpeg::Scene(800, 600, 0, 95));
    CScanCtrlSheet& sheet = Connected();
    ASSERT_TRUE(Run(instrument_menu::kIdCaptureImage));
    ASSERT_TRUE(Run(instrument_menu::kIdCaptureImage));
    ASSERT_EQ(doc->m_imageList.GetCount(), 2);
    EXPECT_TRUE(Menu(CMensuraDoc::kIdRephotograph).first);
    const auto asked = [this](int command) {
        int n = 0;
        for (const auto& r : scanner.requests())
            n += r.command == command;
        return n;
    };

    for (int i = 0; i < doc->m_imageList.GetCount(); ++i)
        doc->m_imageList.Select(i, 0);
    ASSERT_TRUE(Run(CMensuraDoc::kIdRephotograph));
    EXPECT_TRUE(AnyPromptHolds("No image is selected. Please select one or more images"));
    EXPECT_TRUE(host.rephotographed.empty());

    const std::string first = doc->m_modelFolder + "IMAGE001.jpg";
    const std::string second = doc->m_modelFolder + "IMAGE002.jpg";
    // The file is written anew: its old bytes are marked so that the new ones show.
    testsupport::WriteFileBytes(second, "old");
    const std::string firstBytes = testsupport::ReadFileBytes(first);
    doc->m_imageList.Select(1, 1);
    scanner.ClearRequests();
    ASSERT_TRUE(Run(CMensuraDoc::kIdRephotograph));
    EXPECT_EQ(host.rephotographed, (std::vector<std::pair<int, bool>>{{1, false}}));
    EXPECT_GE(asked(7), 1) << "the head was not turned";
    for (int command : {47, 48, 50})
        EXPECT_EQ(asked(command), 1) << command;
    EXPECT_EQ(testsupport::ReadFileBytes(second).rfind("\xFF\xD8", 0), 0u) << "no JPEG written";
    EXPECT_EQ(testsupport::ReadFileBytes(first), firstBytes) << "an image not chosen changed";
    EXPECT_EQ(sheet.comm().m_hScanner != nullptr, true);

    // At another station the photograph is refused and the head stays.
    CStation elsewhere;
    elsewhere.name = "Elsewhere";
    ASSERT_TRUE(doc->m_stations.Add(elsewhere, -1));
    scanner.ClearRequests();
    ASSERT_TRUE(Run(CMensuraDoc::kIdRephotograph));
    EXPECT_TRUE(AnyPromptHolds("Rephotograph the image at the station where it taken."));
    EXPECT_EQ(asked(7), 0);
    EXPECT_EQ(asked(47), 0);
}

// The test menu's field files: raw 5-6-5 pictures become JPEG files beside them (a file that
// does not read is skipped), with or without a scanner; Read ANG File asks for its file only
// while the scanner's sheet is shown.
TEST_F(LaserScannerWindows, TheFieldFileCommandsConvertPicturesAndOpenAngleFiles) {
    constexpr unsigned kIdImage565ToJpg = 33909, kIdReadAngFile = 33929;
    EXPECT_TRUE(Menu(kIdImage565ToJpg).first);
    EXPECT_TRUE(Menu(kIdReadAngFile).first);
    const std::string whole = temp_dir() + "whole.565", cut = temp_dir() + "cut.565";
    testsupport::WriteFileBytes(whole, std::string(960000, '\xF8'));
    testsupport::WriteFileBytes(cut, std::string(1000, '\xF8'));
    responder().AnswerFileDialogMany({whole, cut});
    ASSERT_TRUE(Run(kIdImage565ToJpg));
    ASSERT_EQ(responder().file_dialogs().size(), 1u);
    EXPECT_EQ(responder().file_dialogs()[0].filter, "565 Raw File(*.565)|*.565||");
    EXPECT_TRUE(responder().file_dialogs()[0].allow_multiple);
    EXPECT_EQ(testsupport::ReadFileBytes(temp_dir() + "whole.jpg").rfind("\xFF\xD8", 0), 0u);
    EXPECT_FALSE(fs::exists(temp_dir() + "cut.jpg"));

    ASSERT_TRUE(Run(kIdReadAngFile));
    EXPECT_EQ(responder().file_dialogs().size(), 1u) << "no scanner sheet: nothing asked";
    Connected();
    responder().AnswerFileDialog(std::nullopt);
    ASSERT_TRUE(Run(kIdReadAngFile));
    ASSERT_EQ(responder().file_dialogs().size(), 2u);
    EXPECT_EQ(responder().file_dialogs()[1].initial_folder, doc->m_modelFolder);
    EXPECT_EQ(responder().file_dialogs()[1].filter, "ANG Files(*.ang)|*.ang|All Files(*.*)|*.*||");
}

// The scanner's log is copied into the model folder only when the profile's switch is on.
TEST_F(LaserScannerWindows, TheDeviceLogIsKeptOnlyWhenTheProfileAsks) {
    const auto logs = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(doc->m_modelFolder))
            n += entry.path().extension() == ".log";
        return n;
    };
    platform::Application app("LogSwitch");  // holds the profile, in the test's own folder
    app.SetRegistryKey("LogSwitch");
    CAppDeviceProfile().WriteInt(CDeviceSettings::kSection, "EnableLogFile", 0);
    CScanCtrlSheet& sheet = Connected();
    EXPECT_EQ(logs(), 0);
    EXPECT_EQ(sheet.comm().m_bDeviceLog, 0);
    ASSERT_EQ(CInstrumentSession::Get().ConnectInstrument(*doc, false), 1);

    CAppDeviceProfile().WriteInt(CDeviceSettings::kSection, "EnableLogFile", 1);
    EXPECT_EQ(Connected().comm().m_bDeviceLog, 1);
    EXPECT_EQ(logs(), 1);
}

// The scanner's short entries of the VSR menu: the click requests, the pages with their hint,
// the pre-scan mode, the photographs' size, the angle systems and the device log.
TEST_F(LaserScannerWindows, TheVsrMenuEntriesSetTheSheetAndTheScanner) {
    using namespace instrument_menu;
    CScanCtrlSheet& sheet = Connected();
    for (unsigned id : {kIdSetRegionOnScreen, kIdSetAngleWithPlotting, kId3DScan, kIdPrescan,
                        kIdCapturePanorama, kIdTargetScan, kIdPhoto600, kIdLaserAngle})
        EXPECT_TRUE(Menu(id).first) << id;
    sheet.m_bUpperLeftCorner = 0;
    ASSERT_TRUE(Run(kIdSetRegionOnScreen));
    EXPECT_EQ(sheet.m_bRegionPlotting, 1);
    EXPECT_EQ(sheet.m_bUpperLeftCorner, 1) << "the upper-left corner comes first";
    EXPECT_EQ(Menu(kIdSetRegionOnScreen).second, 1);
    ASSERT_TRUE(Run(kIdSetRegionOnScreen));
    EXPECT_EQ(sheet.m_bRegionPlotting, 0);
    ASSERT_TRUE(Run(kIdSetAngleWithPlotting));
    EXPECT_EQ(sheet.m_bSetAngleWithPlotting, 1);
    EXPECT_EQ(Menu(kIdSetAngleWithPlotting).second, 1);

    ASSERT_TRUE(Run(kIdTargetScan));
    EXPECT_EQ(sheet.tabs()->currentIndex(), CScanCtrlSheet::kPageTarget);
    EXPECT_TRUE(AnyPromptHolds("On the 'TargetScan' page of the dialog box"));
    ASSERT_TRUE(Run(kIdPrescan));
    EXPECT_EQ(sheet.tabs()->currentIndex(), CScanCtrlSheet::kPageScan);
    EXPECT_EQ(doc->m_bTargetView, 1);
    EXPECT_TRUE(sheet.scanPage().IsDlgButtonChecked(CScanCtrlPage1::kIdAngleScanMode));
    EXPECT_TRUE(AnyPromptHolds("press 'Prescan' button."));
    ASSERT_TRUE(Run(kIdCapturePanorama));
    EXPECT_EQ(doc->m_bTargetView, 0);
    EXPECT_TRUE(sheet.scanPage().IsDlgButtonChecked(CScanCtrlPage1::kIdAngleScanMode))
        << "the panorama leaves the box alone";
    EXPECT_TRUE(AnyPromptHolds("setup region, then press 'Image' button."));
    ASSERT_TRUE(Run(kId3DScan));
    EXPECT_FALSE(sheet.scanPage().IsDlgButtonChecked(CScanCtrlPage1::kIdAngleScanMode));

    for (unsigned id : {kIdPhoto1200, kIdPhoto300, kIdPhoto600}) {
        ASSERT_TRUE(Run(id));
        EXPECT_EQ(sheet.comm().m_nPhotoSize, static_cast<int32_t>(id - kIdPhoto1200));
        EXPECT_EQ(Menu(id).second, 1);
    }

    // The angle switches turn the mirror by 78.5 degrees of head angle each way.
    double h0 = 0, v0 = 0, h1 = 0, v1 = 0;
    ASSERT_EQ(sheet.comm().GetAngles(h0, v0), 1);
    ASSERT_TRUE(Run(kIdCameraAngle));
    ASSERT_EQ(sheet.comm().GetAngles(h1, v1), 1);
    EXPECT_NEAR(std::fabs(v1 - v0), 78.5, 1e-6);
    ASSERT_TRUE(Run(kIdLaserAngle));
    ASSERT_EQ(sheet.comm().GetAngles(h1, v1), 1);
    EXPECT_NEAR(v1, v0, 1e-6);

    // Enable Log File turns the profile's switch and the connection's log together.
    platform::Application app("LogCommand");
    app.SetRegistryKey("LogCommand");
    CAppDeviceProfile().WriteInt(CDeviceSettings::kSection, "EnableLogFile", 0);
    ASSERT_TRUE(Run(kIdEnableLogFile));
    EXPECT_EQ(CAppDeviceProfile().GetInt(CDeviceSettings::kSection, "EnableLogFile", -1), 1);
    EXPECT_EQ(sheet.comm().m_bDeviceLog, 1);
    EXPECT_EQ(Menu(kIdEnableLogFile), std::make_pair(true, 1));
    ASSERT_TRUE(Run(kIdEnableLogFile));
    EXPECT_EQ(sheet.comm().m_bDeviceLog, 0);
}

// Capture Image: the pre-scan view is left, and each photograph joins the model under the
// next free name of the "IMAGE001" series with its angle file.
TEST_F(LaserScannerWindows, CaptureImageStoresThePhotographsInTheImageSeries) {
    using namespace instrument_menu;
    scanner.SetCameraImage(live_jpeg::Scene(800, 600, 0, 95));
    CScanCtrlSheet& sheet = Connected();
    EXPECT_TRUE(Menu(kIdCaptureImage).first);
    sheet.comm().m_nPhotoSize = 1;
    doc->m_bTargetView = 1;
    ASSERT_TRUE(Run(kIdCaptureImage));
    EXPECT_EQ(doc->m_bTargetView, 0);
    ASSERT_TRUE(Run(kIdCaptureImage));
    for (const char* name : {"IMAGE001", "IMAGE002"}) {
        int camera = -1, image = -1;
        EXPECT_TRUE(doc->FindImage(name, camera, image)) << name;
        EXPECT_TRUE(fs::exists(doc->m_modelFolder + name + ".jpg")) << name;
        EXPECT_TRUE(fs::exists(doc->m_modelFolder + name + ".hv")) << name;
    }
    // The menu's "600x800": the camera stands on its side.
    const QImage stored(QString::fromStdString(doc->m_modelFolder + "IMAGE002.jpg"));
    EXPECT_EQ(stored.size(), QSize(600, 800));
}

// The menu's pop-ups take the enabling of their first entry and no check box ("Scan" starts
// with 3D Scan, "Image" with a picture size, "Movie Quality" with Fine); entries that only run
// a command have none either, while the sizes carry theirs.
TEST_F(LaserScannerWindows, ThePopUpsAndThePlainEntriesShowNoCheckBox) {
    using namespace instrument_menu;
    CScanCtrlSheet& sheet = Connected();
    for (unsigned first : {kId3DScan, kIdPhoto1200, kIdQualityFine, kIdSetRegionOnScreen}) {
        QMenu popup;
        QAction title("pop-up");
        title.setMenu(&popup);
        platform::CmdUI ui(first, &title);
        ui.set_sub_menu(&popup);
        ASSERT_TRUE(doc->OnCmdMsg(first, &ui)) << first;
        EXPECT_FALSE(title.isCheckable()) << first;
    }
    for (unsigned id : {kId3DScan, kIdPrescan, kIdCapturePanorama, kIdTargetScan, kIdLaserAngle,
                        kIdCameraAngle, kIdCapture, kIdConnect, kIdDisconnect}) {
        QAction entry("entry");
        platform::CmdUI ui(id, &entry);
        ASSERT_TRUE(doc->OnCmdMsg(id, &ui)) << id;
        EXPECT_FALSE(entry.isCheckable()) << id;
    }
    for (unsigned id : {kIdPhoto1200, kIdPhoto600, kIdPhoto300}) {
        QAction entry("entry");
        platform::CmdUI ui(id, &entry);
        ASSERT_TRUE(doc->OnCmdMsg(id, &ui)) << id;
        EXPECT_TRUE(entry.isCheckable()) << id;
        EXPECT_EQ(entry.isChecked(),
                  sheet.comm().m_nPhotoSize == static_cast<int>(id - kIdPhoto1200))
            << id;
    }
}

// The status texts the sheet writes, at their longest, fit their controls on both pages
// with the real fonts, and each label stands once.
TEST_F(LaserScannerWindows, TheStatusTextsFitWholeOnBothPagesWithTheirLabelsOnce) {
    scanner.SetReply(63, {-35999, -36000});  // tilt words: 59'59.9" and a tilt over
    scanner.SetReply(41, {4, 4});            // both batteries full
    const QFont desktop = QApplication::font();
    // The desktop's own face, and that of a Japanese desktop.
    for (const char* face : {"", "Noto Sans CJK JP"}) {
        SCOPED_TRACE(face);
        if (*face) {
            ASSERT_EQ(CInstrumentSession::Get().ConnectInstrument(*doc, false), 1);
            CInstrumentSession::Get().Reset();  // the next sheet is built in the face
            QFont f(face);
            ASSERT_EQ(QFontInfo(f).family(), face) << "font missing: scripts/deps/ui.txt";
            QApplication::setFont(f);
        }
        CScanCtrlSheet& sheet = Connected();
        for (int index : {CScanCtrlSheet::kPageScan, CScanCtrlSheet::kPageTarget}) {
            SCOPED_TRACE(index);
            sheet.tabs()->setCurrentIndex(index);
            QApplication::processEvents();
            sheet.OnStatusTick();
            platform::Dialog& page = index == CScanCtrlSheet::kPageScan
                                         ? static_cast<platform::Dialog&>(sheet.scanPage())
                                         : static_cast<platform::Dialog&>(sheet.targetPage());
            EXPECT_NE(ControlText(page, CScanCtrlSheet::kIdTiltX).find("(Tilt Over)"),
                      std::string::npos);
            EXPECT_NE(ControlText(page, CScanCtrlSheet::kIdBatteryExt).find("100 %"),
                      std::string::npos);
            for (const auto& clip : platform::testing::FindClippedTexts(page))
                ADD_FAILURE() << platform::testing::Describe(clip);
            for (const char* label : {"Tilt X:", "Tilt Y:", "Internal Battery:",
                                      "External Battery:", "Battery In:", "Battery Ex:"}) {
                int shown = 0;
                for (QLabel* l : page.findChildren<QLabel*>())
                    shown += l->isVisible() && l->text().toStdString().find(label) == 0;
                EXPECT_LE(shown, 1) << label;
            }
        }
    }
    QApplication::setFont(desktop);
}

TEST_F(LaserScannerWindows, EmptyBatteriesDisconnectAndCloseTheSheet) {
    CScanCtrlSheet& sheet = Connected();
    scanner.SetReply(41, {1, 1});  // battery levels
    sheet.comm().m_nBatteryStatus = 0;
    sheet.OnStatusTick();
    EXPECT_NE(sheet.comm().m_hScanner, nullptr) << "low batteries only warn";
    scanner.SetReply(41, {0, 0});
    sheet.OnStatusTick();
    EXPECT_EQ(sheet.comm().m_hScanner, nullptr) << "empty batteries disconnect";
    QApplication::processEvents();
    EXPECT_FALSE(sheet.isVisible()) << "the sheet closes";
    EXPECT_FALSE(sheet.HasWindow());
    EXPECT_TRUE(AnyPromptHolds(kEmptyBatteryText)) << "the reason is said after the sheet went";
}

// ---------------------------------------------------------------- target scans

// A point 20 m out in the direction (instrument angles, V minus the elevation).
CXYZ TowardTarget(const std::string& name, double h, double v) {
    CXYZ p;
    AnglesDistanceToXYZ(h, -v, 20.0, p.x, p.y, p.z);
    p.name = name;
    p.layer = kTargetIniLayer;
    return p;
}

// The ezdxf reading of a DXF file, one line per layer and entity.
std::string EzdxfDump(const std::string& path) {
    std::string out;
    EXPECT_EQ(testsupport::RunCapture(
                  {"/usr/bin/python3",
                   testsupport::SourceDir() + "/exchange/dxf/tests/ezdxf_tool.py", "dump", path},
                  out),
              0)
        << out;
    return out;
}

class TargetScanSheet : public LaserScannerWindows {
protected:
    void SetUp() override {
        LaserScannerWindows::SetUp();
        scanner.SetScanScene(target_scene::SimTarget{});
        scanner.SetRawSamples(target_scene::RangeSamples);
    }
};

TEST_F(TargetScanSheet, TheTargetPageMeasuresATargetIntoTheModelAndLeavesItsMarker) {
    CScanCtrlSheet& sheet = Connected();
    sheet.ShowTargetPage();
    ASSERT_EQ(sheet.tabs()->tabText(CScanCtrlSheet::kPageTarget).toStdString(), "Target Scan");
    CScanCtrlPage2& page = sheet.targetPage();
    EXPECT_EQ(ControlText(page, CScanCtrlPage2::kIdTargetName), "Target001");
    const TargetScanSettings initial = page.Settings();
    EXPECT_EQ(initial.searchWidth, 2.0);
    EXPECT_EQ(initial.initialInterval, 0.016);
    EXPECT_EQ(initial.targetSize, 0.06);
    EXPECT_EQ(initial.tolerance, 0.01);
    EXPECT_EQ(initial.adjustZoom + initial.adjustAtten + initial.medianFilter, 3);

    // Refusals, each in its own box, before any scan.
    struct Refusal {
        int id;
        const char* text;
        const char* message;
    } refusals[] = {{CScanCtrlPage2::kIdTargetName, "   ", "Invalid target name"},
                    {CScanCtrlPage2::kIdTargetName, "../outside", "Invalid target name"},
                    {CScanCtrlPage2::kIdSearchSize, "0", "Invalid search size"},
                    {CScanCtrlPage2::kIdInitialInterval, "-1", "Invalid interval"}};
    for (const Refusal& r : refusals) {
        page.ShowSettings(initial);
        TypeText(page, r.id, r.text);
        EXPECT_EQ(page.OnTargetScan(), 0);
        EXPECT_TRUE(AnyPromptHolds(r.message)) << r.message;
    }
    EXPECT_EQ(doc->m_devicePtCldSet.GetCloudCount(), 0);

    page.ShowSettings(initial);
    TypeText(page, CScanCtrlPage2::kIdAzimuth, "12.3");
    TypeText(page, CScanCtrlPage2::kIdElevation, "-3.2");
    ASSERT_EQ(page.OnTargetScan(), 1);
    EXPECT_EQ(doc->m_bTargetView, 1) << "the run left the pre-scan mode on";
    const int found = doc->FindPoint("Target001", kTargetLayer);
    ASSERT_GE(found, 0);
    const TARGET_SCAN_RESULT& r = sheet.comm().m_targetResult;
    EXPECT_EQ(doc->m_points[found].x, r.x);
    EXPECT_NEAR(r.rawH, 12.3456, 2e-3);
    EXPECT_NEAR(r.rawV, 3.21, 2e-3);
    EXPECT_EQ(ControlText(page, CScanCtrlPage2::kIdTargetName), "Target002");
    ASSERT_EQ(doc->m_devicePtCldSet.GetCloudCount(), 1);
    CPtCldEx& cloud = doc->m_devicePtCldSet.GetCloud(0);
    EXPECT_EQ(cloud.target().set, 1);
    EXPECT_EQ(cloud.target().point.name, "Target001");
    EXPECT_EQ(cloud.target().outline.GetCount(), 360);
    // The marker lies 10 m out toward the centre.
    const CXYZ& marker = cloud.target().point;
    EXPECT_NEAR(std::sqrt(marker.x * marker.x + marker.y * marker.y + marker.z * marker.z), 10.0,
                1e-9);
    const std::string tgt = cloud.GetFilePath() + ".tgt";
    ASSERT_TRUE(fs::exists(tgt));
    const std::string dump = EzdxfDump(tgt);
    EXPECT_NE(dump.find("LAYER TARGET 6"), std::string::npos) << dump;
    EXPECT_NE(dump.find("POINT TARGET "), std::string::npos) << dump;
    EXPECT_NE(dump.find("POLYLINE TARGET "), std::string::npos) << dump;
    const std::string table = testsupport::ReadFileBytes(doc->m_modelFolder + "TargetScan.csv");
    EXPECT_NE(table.find("\nTarget001,"), std::string::npos) << table;
}

TEST_F(TargetScanSheet, ABatchOverThreePositionsMovesEachToItsLayerAndSavesAfterEach) {
    CScanCtrlSheet& sheet = Connected();
    const target_scene::SimTarget t;
    // The middle position looks at nothing bright.
    doc->m_points.push_back(TowardTarget("A1", t.h + 0.2, t.v - 0.1));
    doc->m_points.push_back(TowardTarget("B2", t.h + 30.0, t.v));
    doc->m_points.push_back(TowardTarget("C3", t.h - 0.3, t.v + 0.2));
    const CXYZ approximateB = doc->m_points[4];
    doc->m_currentLayer = "0";
    TargetScanSettings settings = sheet.targetPage().Settings();
    // The windows: an edit that widens the search, the names shown, the saves counted.
    struct RecordingWindows : TargetScanHost {
        RecordingWindows(CMensuraDoc& doc, const target_scene::SimTarget& t) : doc(doc), t(t) {}
        bool EditSettings(TargetScanSettings& s) override {
            ++edits;
            s.searchWidth = 2.0;
            return true;
        }
        void ShowSettings(const TargetScanSettings& s) override { shownNames.push_back(s.name); }
        void Save() override {
            ++saves;
            // A position plotted during the run is not visited by it.
            if (saves == 1)
                doc.m_points.push_back(TowardTarget("D4", t.h, t.v));
        }
        CMensuraDoc& doc;
        const target_scene::SimTarget& t;
        int saves = 0, edits = 0;
        std::vector<std::string> shownNames;
    } w(*doc, t);
    const int &saves = w.saves, &edits = w.edits;
    const std::vector<std::string>& shownNames = w.shownNames;
    ASSERT_EQ(RunBatchTargetScan(*doc, sheet.comm(), settings, w), 3);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(doc->m_points[3].layer, kTargetLayer);
    EXPECT_EQ(doc->m_points[4].layer, kTargetErrorLayer);
    EXPECT_EQ(doc->m_points[4].x, approximateB.x) << "a failed position keeps its coordinates";
    EXPECT_EQ(doc->m_points[5].layer, kTargetLayer);
    EXPECT_EQ(doc->m_points[6].layer, kTargetIniLayer) << "D4 came during the run";
    ASSERT_NE(doc->FindLayer(kTargetErrorLayer), nullptr);
    EXPECT_EQ(doc->FindLayer(kTargetErrorLayer)->colour, 14);
    EXPECT_EQ(doc->FindLayer(kTargetLayer)->colour, 6);
    EXPECT_EQ(doc->m_currentLayer, "0") << "the current layer comes back";
    EXPECT_EQ(doc->m_points[3].x, doc->m_points[5].x) << "both measured the one target";
    EXPECT_EQ(shownNames, (std::vector<std::string>{"Target001", "A1", "B2", "C3"}));
    const std::string table = testsupport::ReadFileBytes(doc->m_modelFolder + "TargetScan.csv");
    EXPECT_NE(table.find("\nA1,"), std::string::npos);
    EXPECT_EQ(table.find("\nB2,"), std::string::npos);
    EXPECT_NE(table.find("\nC3,"), std::string::npos);
    // Each good scan left its marker beside its cloud.
    int markers = 0;
    for (int i = 0; i < doc->m_devicePtCldSet.GetCloudCount(); ++i)
        markers += fs::exists(doc->m_devicePtCldSet.GetCloud(i).GetFilePath() + ".tgt") ? 1 : 0;
    EXPECT_EQ(markers, 2);

    // Without positions the batch says so and changes nothing.
    for (CXYZ& p : doc->m_points)
        if (p.layer == kTargetIniLayer)
            p.layer = "0";
    EXPECT_EQ(RunBatchTargetScan(*doc, sheet.comm(), settings, w), 0);
    EXPECT_TRUE(
        AnyPromptHolds("Please add approximate target positions, then retry this command."));
    EXPECT_EQ(saves, 3);
}

TEST_F(TargetScanSheet, TheBatchCommandAsksTargetDetectionWithThePageSettings) {
    CScanCtrlSheet& sheet = Connected();
    const target_scene::SimTarget t;
    doc->m_points.push_back(TowardTarget("A1", t.h, t.v));
    std::map<int, std::string> shown;
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Target Detection");
        for (int id : {CTargetDetectDlg::kIdSearchWidth, CTargetDetectDlg::kIdTargetSize,
                       CTargetDetectDlg::kIdTolerance, CTargetDetectDlg::kIdInitialInterval})
            shown[id] = ControlText(d, id);
        TypeText(d, CTargetDetectDlg::kIdSearchWidth, "1.5");
        PressOk(d);
        return d.result();
    });
    EXPECT_TRUE(RunTargetScanCommand(*doc, kIdBatchTargetScan));
    EXPECT_EQ(std::stod(shown[CTargetDetectDlg::kIdSearchWidth]), 2.0);
    EXPECT_EQ(std::stod(shown[CTargetDetectDlg::kIdTargetSize]), 0.06);
    EXPECT_EQ(std::stod(shown[CTargetDetectDlg::kIdTolerance]), 0.01);
    EXPECT_EQ(std::stod(shown[CTargetDetectDlg::kIdInitialInterval]), 0.016);
    EXPECT_EQ(sheet.targetPage().Settings().searchWidth, 1.5) << "the values went back";
    EXPECT_EQ(doc->m_points[3].layer, kTargetLayer);
    EXPECT_EQ(sheet.tabs()->currentIndex(), CScanCtrlSheet::kPageTarget);
}

// The direction (degrees, V an elevation) of a point seen from the origin.
std::pair<double, double> DirectionOf(const CXYZ& p) {
    constexpr double kDeg = 180.0 / 3.141592653589793;
    return {std::atan2(p.x, p.y) * kDeg, std::atan2(p.z, std::hypot(p.x, p.y)) * kDeg};
}

TEST_F(TargetScanSheet, TheTestCommandsFindTheCentreOfTheScannedTargetCloud) {
    CScanCtrlSheet& sheet = Connected();
    auto enabled = [&](unsigned id) {
        bool on = false;
        EXPECT_TRUE(UpdateTargetScanCommand(*doc, id, on)) << id;
        return on;
    };
    // Without a cloud of the device view both centre commands are greyed; the segmentation
    // follows the scanner.
    EXPECT_FALSE(enabled(kIdTargetCentreDetection));
    EXPECT_FALSE(enabled(kIdTargetCentreByMoment));
    EXPECT_TRUE(enabled(kIdSegmentTargets));
    CScanCtrlPage2& page = sheet.targetPage();
    TypeText(page, CScanCtrlPage2::kIdAzimuth, "12.3");
    TypeText(page, CScanCtrlPage2::kIdElevation, "-3.2");
    ASSERT_EQ(page.OnTargetScan(), 1);
    ASSERT_EQ(doc->m_devicePtCldSet.GetCloudCount(), 1);
    EXPECT_TRUE(enabled(kIdTargetCentreDetection));
    EXPECT_TRUE(enabled(kIdTargetCentreByMoment));
    const auto truth = DirectionOf(doc->m_devicePtCldSet.GetCloud(0).target().point);
    const std::size_t before = doc->m_points.size();

    // Selections the commands refuse: nothing, a cloud without grid, an item beyond the
    // clouds of the device view (silently).
    struct Refusal {
        int kind, index;
        const char* message;
    } refusals[] = {{-1, -1, "No point cloud is selected."},
                    {18, 0, "No point cloud is selected."},
                    {kWorkspaceGridCloud, -1, "No point cloud is selected."},
                    {kWorkspaceGridCloud, 1, nullptr}};
    for (const Refusal& r : refusals)
        for (unsigned id : {kIdTargetCentreDetection, kIdTargetCentreByMoment, kIdSegmentTargets}) {
            host.selectedKind = r.kind, host.selectedIndex = r.index;
            const std::size_t shown = responder().prompts().size();
            EXPECT_TRUE(RunTargetScanCommand(*doc, id));
            ASSERT_EQ(responder().prompts().size(), shown + (r.message ? 1 : 0)) << id;
            if (r.message) {
                EXPECT_EQ(responder().prompts().back().text, r.message) << id;
            }
            EXPECT_EQ(doc->m_points.size(), before);
        }

    // The ellipse centres of the steadiest three levels, their outlines, on "TARGET_TMP".
    host.selectedKind = kWorkspaceGridCloud, host.selectedIndex = 0;
    EXPECT_TRUE(RunTargetScanCommand(*doc, kIdTargetCentreDetection));
    ASSERT_FALSE(responder().prompts().empty());
    EXPECT_EQ(responder().prompts().back().text.rfind("iBestLevel:", 0), 0u);
    ASSERT_NE(doc->FindLayer(kTargetTmpLayer), nullptr);
    int centres = 0, outlines = 0;
    for (const CXYZ& p : doc->m_points) {
        if (p.layer != kTargetTmpLayer)
            continue;
        ++centres;
        const auto [h, v] = DirectionOf(p);
        EXPECT_NEAR(h, truth.first, 2e-3);
        EXPECT_NEAR(v, truth.second, 2e-3);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 10.0, 2e-4);
    }
    for (const CPolyline& l : doc->m_polylines)
        if (l.layer == kTargetTmpLayer) {
            ++outlines;
            EXPECT_EQ(l.GetCount(), 360);
        }
    EXPECT_EQ(centres, 3);
    EXPECT_EQ(outlines, 3);

    // The moment centre: one more point there, and the picture it came from.
    EXPECT_TRUE(RunTargetScanCommand(*doc, kIdTargetCentreByMoment));
    ASSERT_EQ(doc->m_points.back().layer, kTargetTmpLayer);
    const auto [mh, mv] = DirectionOf(doc->m_points.back());
    EXPECT_NEAR(mh, truth.first, 5e-3);
    EXPECT_NEAR(mv, truth.second, 5e-3);
    EXPECT_TRUE(fs::exists(doc->m_modelFolder + "check.bmp"));

    // The region around the target, in angles.
    EXPECT_TRUE(RunTargetScanCommand(*doc, kIdSegmentTargets));
    double h0 = 0, h1 = 0, v0 = 0, v1 = 0;
    ASSERT_EQ(std::sscanf(responder().prompts().back().text.c_str(),
                          "New Target Region\nha : %lf - %lf [deg]\nva : %lf - %lf [deg]", &h0, &h1,
                          &v0, &v1),
              4)
        << responder().prompts().back().text;
    EXPECT_LT(h0, truth.first);
    EXPECT_GT(h1, truth.first);
    EXPECT_LT(v0, truth.second);
    EXPECT_GT(v1, truth.second);
    EXPECT_LT(h1 - h0, 0.5);
}

// A grid cloud of the device view seen from the origin: 60 scan lines from 10 degrees to the
// right, 60 points a line from 5.3 degrees of elevation down, 0.01 degrees apart, 20 m out,
// with the intensity of `scene` (H, elevation in degrees).
void AddDeviceCloud(CMensuraDoc& doc, const std::string& name,
                    const std::function<double(double, double)>& scene) {
    CPtCldSet& set = doc.m_devicePtCldSet;
    ASSERT_TRUE(set.AddScanCloud(doc.m_modelFolder + name, 60, 60));
    for (int i = 0; i < 60; ++i) {
        std::vector<PTCLD_POINT> row(60);
        for (int j = 0; j < 60; ++j) {
            const double h = 10.0 + 0.01 * i, v = 5.3 - 0.01 * j;
            AnglesDistanceToXYZ(h, v, 20.0, row[j].x, row[j].y, row[j].z);
            row[j].intensity = static_cast<float>(scene(h, v));
        }
        ASSERT_TRUE(set.AddPointArray(row, i));
    }
    CL3_HEADER header;
    header.params[2] = 10.0f, header.params[4] = 10.6f;
    header.params[3] = -5.3f, header.params[5] = -4.7f;
    ASSERT_TRUE(set.FinishLastCloud(header));
}

TEST_F(LaserScannerWindows, TheCentreDetectionAsksAboutALargeSpreadAndAddsOnlyWhenAccepted) {
    // Nested outlines whose centres move 0.05 degrees to the right from the faintest level to
    // the brightest: three levels spread 0.005 degrees (18 arc seconds).
    AddDeviceCloud(*doc, "DRIFT", [](double h, double v) {
        const double dh = (h - 10.3) * std::cos(5.0 * 3.141592653589793 / 180.0), dv = v - 5.0;
        double lo = 0.0, hi = 1.0;
        if (std::hypot(dh, dv) > 0.15)
            return 300.0;
        for (int k = 0; k < 40; ++k) {
            const double t = (lo + hi) / 2;
            (std::hypot(dh - 0.05 * t, dv) <= 0.15 * (1.0 - 0.8 * t) ? lo : hi) = t;
        }
        return 300.0 + 1500.0 * lo;
    });
    AddDeviceCloud(*doc, "FLAT", [](double, double) { return 700.0; });
    if (HasFatalFailure())
        return;
    const std::size_t points = doc->m_points.size(), lines = doc->m_polylines.size();
    auto tmpPoints = [&] {
        return std::count_if(doc->m_points.begin(), doc->m_points.end(),
                             [](const CXYZ& p) { return p.layer == kTargetTmpLayer; });
    };
    struct Case {
        int cloud;
        platform::PromptAnswer answer;
        const char* first;  // the first box, nullptr for none
        int added;
    } cases[] = {
        {1, platform::PromptAnswer::Ok, nullptr, 0},  // no level crossed: a repaint only
        {0, platform::PromptAnswer::No, "Error of center is too large. : ", 0},
        {0, platform::PromptAnswer::Yes, "Error of center is too large. : ", 3},
    };
    host.selectedKind = kWorkspaceGridCloud;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cloud);
        host.selectedIndex = c.cloud;
        const std::size_t shown = responder().prompts().size();
        if (c.first)
            responder().AnswerPrompt(c.answer);
        EXPECT_TRUE(RunTargetScanCommand(*doc, kIdTargetCentreDetection));
        const auto& prompts = responder().prompts();
        if (!c.first) {
            EXPECT_EQ(prompts.size(), shown);
        } else {
            ASSERT_GT(prompts.size(), shown);
            const platform::PromptRequest& q = prompts[shown];
            EXPECT_EQ(q.text.rfind(c.first, 0), 0u) << q.text;
            EXPECT_NE(q.text.find(" [arcsec]\n\nDo you accept this result?"), std::string::npos);
            EXPECT_EQ(q.buttons, platform::PromptButtons::YesNo);
            double arcSeconds = 0;
            ASSERT_EQ(
                std::sscanf(q.text.c_str(), "Error of center is too large. : %lf", &arcSeconds), 1);
            EXPECT_GT(arcSeconds, 10.0);
            EXPECT_LT(arcSeconds, 40.0);
        }
        EXPECT_EQ(tmpPoints(), c.added);
        EXPECT_EQ(doc->m_points.size(), points + c.added);
        EXPECT_EQ(doc->m_polylines.size(), lines + c.added);
        if (c.added) {
            EXPECT_EQ(prompts.back().text.rfind("iBestLevel:", 0), 0u);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- the live camera view

// Pumps the window system until `done` or 8 s of real time.
template <class F>
bool PumpUntil(F&& done, int ms = 8000) {
    const int64_t until = SteadyMs() + ms;
    while (!done()) {
        if (SteadyMs() > until)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Connected with the station's camera streaming JPEG: the live view opens with the sheet.
class LiveView : public InstrumentWindows {
protected:
    void SetUp() override {
        InstrumentWindows::SetUp();
        station_sim::CameraConfig camera;
        camera.teleCrossX = 630;
        camera.teleCrossY = 500;
        camera.wideCrossX = 650;
        camera.wideCrossY = 520;
        camera.picture = [](int w, int h) { return live_jpeg::Scene(w, h); };
        instrument.SetCamera(camera);
        movies = std::make_unique<platform::DocTemplate>(
            541, [] { return std::make_unique<CMensuraDoc>(); }, [] { return new CMovieFrame; },
            [] { return new CMovieView; });
        host.movie = movies.get();
        BeforeConnect();
        AnswerDeviceConnection();
        AnswerPassword("secret");
        ASSERT_TRUE(Run(instrument_menu::kIdConnect));
        view = FindLiveView(*doc);
        ASSERT_NE(view, nullptr) << "connecting opens the live view";
        // Live pictures keep a short limit; a still (the stream reopened at the full size,
        // the picture encoded and read) gets the program's own five seconds, which end as
        // soon as it is in: a loaded machine took longer than 400 ms, and the capture then
        // stored nothing.
        view->worker().SetReadTimeouts(150, 5000);
        view->pump = [] { QApplication::processEvents(); };
        // An image area of 1000 x 800 below the strip.
        view->GetParentFrame()->showNormal();
        view->resize(1002, view->strip()->height() + 3 + 800);
        ASSERT_TRUE(PumpUntil([&] {
            return view->worker().frame_count() >= 2 && view->worker().picture_scale() == 0.375;
        })) << "pictures "
            << instrument.pictures_sent();
    }
    void TearDown() override {
        if (doc)
            doc->CloseMovieView();
        host.movie = nullptr;
        InstrumentWindows::TearDown();
        movies.reset();
    }
    virtual void BeforeConnect() {}
    C4400RXCtrlSheet& sheet() { return CInstrumentSession::Get().sheet(); }
    std::vector<std::string> ImageNames() {
        std::vector<std::string> names;
        for (int i = 0; i < doc->m_imageList.GetCount(); ++i)
            names.push_back(doc->m_imageList.GetLabel(i));
        return names;
    }
    std::unique_ptr<platform::DocTemplate> movies;
    CMovieView* view = nullptr;
};

TEST_F(LiveView, ShowsThePictureAtTheWindowsScaleWithItsControls) {
    CMovieStrip& strip = *view->strip();
    EXPECT_EQ(ControlText(strip, CMovieStrip::kIdQuality), "Normal");
    EXPECT_TRUE(strip.IsDlgButtonChecked(CMovieStrip::kIdWide));
    EXPECT_FALSE(ControlEnabled(strip, CMovieStrip::kIdAutoFocus));
    EXPECT_FALSE(ControlEnabled(strip, CMovieStrip::kIdNear));
    EXPECT_FALSE(ControlVisible(strip, CMovieStrip::kIdZoomIn));
    // 480 x 384 pictures drawn at twice their size.
    EXPECT_EQ(view->worker().frame_width(), 480);
    EXPECT_EQ(view->worker().frame_height(), 384);
    const platform::Rect r = view->ImageRect();
    EXPECT_EQ(r.right - r.left, 960);
    EXPECT_EQ(r.bottom - r.top, 768);
    EXPECT_EQ(view->instrument_camera().camera.name, "RT");
    EXPECT_EQ(view->instrument_camera().width2, 650);
    // The telescope enables the focus controls; a tiny window still asks for 0.025.
    Click(strip, CMovieStrip::kIdTele);
    EXPECT_EQ(view->camera_mode(), 1);
    EXPECT_TRUE(ControlEnabled(strip, CMovieStrip::kIdNear));
    view->resize(60, view->strip()->height() + 10);
    EXPECT_TRUE(PumpUntil([&] { return view->worker().picture_scale() == 0.025; }));
    // The camera and face were sent again for the telescope: camera 0 in the record.
    const auto settings = instrument.StreamSettings();
    ASSERT_GE(settings.size(), 2u);
    EXPECT_EQ(settings.back()[2], 0);
}

// RT > Ruler turns the live view's ruler on and off, and the menu and the strip's box read it.
TEST_F(LiveView, RulerFromTheMenuIsCheckedThereAndOnTheStrip) {
    CMovieStrip& strip = *view->strip();
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        ASSERT_TRUE(Run(instrument_menu::kIdRuler));
        EXPECT_EQ(view->ruler(), on);
        EXPECT_EQ(strip.IsDlgButtonChecked(CMovieStrip::kIdRuler) != 0, on);
        const auto [enabled, checked] = Menu(instrument_menu::kIdRuler);
        EXPECT_TRUE(enabled);
        EXPECT_EQ(checked, on ? 1 : 0);
    }
}

TEST_F(LiveView, TheDrawnFrameShowsTheCrosshairAndAProjectedPointWithItsName) {
    // P2 lies 10 m from the station's P1 along the model's x, which is the instrument's
    // north (the model keeps x and y exchanged): turned there level, it lies on the
    // principal point. P1 is the station itself and P3 lies 90 degrees aside.
    double north = -sheet().measure().orientation_offset();
    NormalizeAngle360(north);
    ASSERT_EQ(sheet().measure().TurnTo(90.0, north, 1, 0), 1);
    view->Refresh();
    // The picture thread stops, so that the frame drawn is the one compared below.
    view->worker().Stop();
    QImage shot(view->size(), QImage::Format_RGB32);
    shot.fill(Qt::black);
    {
        platform::DC dc(&shot);
        view->DrawForTest(dc);
    }
    if (const char* png = std::getenv("SW_LIVE_VIEW_PNG"))
        shot.save(png);
    const platform::Rect r = view->ImageRect();
    const int cx = r.left + int(0.75 * 650 + 0.5), cy = r.top + int(0.75 * 520 + 0.5);
    const QRgb red = qRgb(255, 0, 0);
    // The crosshair: full lines with a gap of 35 pixels around the centre.
    EXPECT_EQ(shot.pixel(cx - 36, cy), red);
    EXPECT_EQ(shot.pixel(r.left + 5, cy), red);
    EXPECT_NE(shot.pixel(cx - 20, cy), red);
    EXPECT_EQ(shot.pixel(cx, cy - 36), red);
    EXPECT_NE(shot.pixel(cx, cy - 20), red);
    EXPECT_EQ(shot.pixel(cx, cy + 36), red);
    // The triangle's corners below the centre.
    EXPECT_EQ(shot.pixel(cx - 15, cy + 31), red);
    EXPECT_EQ(shot.pixel(cx + 15, cy + 31), red);
    // The point's cross (layer 0's colour) on the principal point, its name beside it.
    const int px = r.left + int(0.75 * 640 + 0.5), py = r.top + int(0.75 * 512 + 0.5);
    const LiveOverlay overlay = view->BuildOverlay();
    ASSERT_EQ(overlay.points.size(), 1u) << "P1, P2, P3 lie outside the picture";
    EXPECT_EQ(overlay.points[0].name, "P2");
    EXPECT_EQ(overlay.points[0].x, px);
    EXPECT_EQ(overlay.points[0].y, py);
    const QRgb mark = shot.pixel(px + 4, py);
    EXPECT_EQ(shot.pixel(px - 4, py), mark);
    EXPECT_EQ(shot.pixel(px, py + 4), mark);
    // The whole frame against the expected one, made here pixel by pixel: the picture
    // at twice its size, black margins, the crosshair's four arms as the view should draw
    // them; the triangle and the point's mark and name are left out of the comparison
    // (checked above and below).
    QImage expected(shot.size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    {
        std::lock_guard<std::mutex> lock(view->worker().frame_lock());
        const CLiveImageWorker& w = view->worker();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint8_t* p =
                    w.frame().data() + (y - r.top) / 2 * w.frame_stride() + (x - r.left) / 2 * 3;
                expected.setPixel(x, y, qRgb(p[2], p[1], p[0]));
            }
    }
    for (int x = 0; x < shot.width(); ++x)
        if (x <= cx - 36 || x >= cx + 35)
            expected.setPixel(x, cy, red);
    for (int y = 0; y < shot.height(); ++y)
        if (y <= cy - 36 || y >= cy + 35)
            expected.setPixel(cx, y, red);
    const QRect skipped[] = {QRect(cx - 17, cy - 1, 35, 34), QRect(px - 6, py - 6, 90, 32)};
    long differing = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            if (skipped[0].contains(x, y) || skipped[1].contains(x, y))
                continue;
            differing += shot.pixel(x, y) != expected.pixel(x, y);
        }
    EXPECT_EQ(differing, 0);
    // The name's box holds text pixels.
    int text = 0;
    for (int y = py + 5; y < py + 25; ++y)
        for (int x = px + 5; x < px + 80; ++x)
            text += qRed(shot.pixel(x, y)) > 160 && qGreen(shot.pixel(x, y)) > 160 &&
                    qBlue(shot.pixel(x, y)) < 150;
    EXPECT_GT(text, 10) << "the name in the application's text colour";
}

TEST_F(LiveView, CapturesAreNamedInSeriesWithTheirCamerasAndATimeOutStoresNothing) {
    for (int i = 0; i < 3; ++i)
        Click(*view->strip(), CMovieStrip::kIdCapture);
    EXPECT_EQ(ImageNames(),
              (std::vector<std::string>{"IMAGE001.jpg", "IMAGE002.jpg", "IMAGE003.jpg"}));
    ASSERT_EQ(doc->m_cameras.size(), 1u);
    EXPECT_EQ(doc->m_cameras[0].name, "RT_NORMAL");
    for (const char* ext : {".jpg", ".swc", ".ext", ".hv"})
        EXPECT_TRUE(fs::exists(doc->m_modelFolder + "IMAGE003" + ext)) << ext;
    ASSERT_NE(doc->GetLinkedDocument(), nullptr);
    EXPECT_TRUE(fs::exists(doc->GetLinkedDocument()->m_modelFolder + "IMAGE001.jpg"));
    int w = 0, h = 0;
    ASSERT_TRUE(GetJpegImageSize(doc->m_modelFolder + "IMAGE001.jpg", w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 512);

    // The telescope at 640 x 512: its own camera with the doubled pixel.
    view->SetCameraMode(1);
    Click(*view->strip(), CMovieStrip::kIdCapture);
    ASSERT_EQ(doc->m_cameras.size(), 2u);
    EXPECT_EQ(doc->m_cameras[1].name, "RT_NORMAL_T");
    EXPECT_DOUBLE_EQ(doc->m_cameras[1].focalLength, 248.46);
    EXPECT_DOUBLE_EQ(doc->m_cameras[1].resolution.x, 0.0112);

    // No still arrives: nothing is stored and the model is not saved again.
    const auto saved = fs::last_write_time(doc->GetPathName());
    instrument.PausePictures(true);
    Click(*view->strip(), CMovieStrip::kIdCapture);
    EXPECT_EQ(doc->m_imageList.GetCount(), 4);
    EXPECT_FALSE(fs::exists(doc->m_modelFolder + "IMAGE005.jpg"));
    EXPECT_EQ(fs::last_write_time(doc->GetPathName()), saved);
    EXPECT_TRUE(ControlEnabled(*view->strip(), CMovieStrip::kIdCapture));
    instrument.PausePictures(false);
}

TEST_F(LiveView, ImageOnTheGridScanPagePhotographsEveryCellTheAreaTouches) {
    ASSERT_TRUE(Run(instrument_menu::kIdGridScan));
    auto* page =
        dynamic_cast<C4400RXCtrlPageGS*>(CInstrumentSession::Get().sheet().tabs()->currentWidget());
    ASSERT_NE(page, nullptr);
    using Page = C4400RXCtrlPageGS;
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdImage)) << "no area yet";
    // H 10 to 30 between zenith 75 and 85: the two 20-degree cells of the 72-90 row.
    TypeText(*page, Page::kIdUpperLeftH, "10");
    TypeText(*page, Page::kIdUpperLeftV, "75");
    Click(*page, Page::kIdUpperLeftSet);
    TypeText(*page, Page::kIdLowerRightH, "30");
    TypeText(*page, Page::kIdLowerRightV, "85");
    Click(*page, Page::kIdLowerRightSet);
    ASSERT_TRUE(ControlEnabled(*page, Page::kIdImage));
    EXPECT_EQ(page->OnImage(), 1);
    EXPECT_EQ(ImageNames(), (std::vector<std::string>{"IMAGE001.jpg", "IMAGE002.jpg"}));
    EXPECT_TRUE(AnyPromptHolds("Photographing successfully finished."));
    EXPECT_EQ(ControlText(*page, Page::kIdTotal), "2 ( H:2  V:1 )");
    EXPECT_EQ(ControlText(*page, Page::kIdMeasured), "2");
    EXPECT_EQ(ControlText(*page, Page::kIdPercent), "100%");
    // Each photograph was taken at its cell's centre: the stored angles of the images.
    EXPECT_EQ(FileText(doc->m_modelFolder + "IMAGE001.hv"), "10.000000\n81.000000\n");
    EXPECT_EQ(FileText(doc->m_modelFolder + "IMAGE002.hv"), "30.000000\n81.000000\n");
    EXPECT_EQ(CInstrumentSession::Get().sheet().m_nBusy, 0);
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdImage));
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdScan));
    EXPECT_EQ(view->camera_mode(), 0) << "the wide camera";
}

TEST_F(LiveView, AClickOnTheCrosshairTurnsToTheAnglesItHas) {
    // The telescope at H 30, zenith 80.
    ASSERT_EQ(sheet().measure().TurnTo(80.0, 30.0, 1, 0), 1);
    view->SetCameraMode(1);
    ASSERT_TRUE(PumpUntil([&] { return view->worker().settings_pending() == false; }));
    instrument.ClearCommands();
    const platform::Rect r = view->ImageRect();
    const double s = view->DrawScale();
    const platform::Point cross{r.left + int(std::ceil(630 * s)), r.top + int(std::ceil(500 * s))};
    ASSERT_TRUE(view->OnClickTurn(cross));
    const std::vector<std::string> commands = Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "T30"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "T1a08000000300000d"), commands.end())
        << ::testing::PrintToString(commands);
    EXPECT_NEAR(sheet().measure().current_h(), 30.0, 1e-6);
    EXPECT_NEAR(sheet().measure().current_v(), 80.0, 1e-6);
}

// The refresh timer watches the instrument: a reconnection and a tilt in the status box, the
// box gone again when all is well, and a station that goes away said and disconnected.
TEST_F(LiveView, TheRefreshTimerShowsTheInstrumentsStateAndSeesTheStationGoAway) {
    EXPECT_TRUE(view->refreshing()) << "the timer runs while the view is live";
    CTSMeasure& measure = sheet().measure();
    measure.set_reconnecting(1);
    measure.set_tracking(0);
    view->Refresh();
    ASSERT_NE(view->status_box(), nullptr);
    EXPECT_TRUE(view->status_box()->isVisible());
    EXPECT_EQ(view->status_box()->m_strMessage, "Now Reconnecting...\nTilt Error.");
    measure.set_reconnecting(0);
    measure.set_tracking(1);
    view->Refresh();
    EXPECT_FALSE(view->status_box()->isVisible()) << "the box goes when all is well";
    EXPECT_TRUE(view->refreshing());

    // The station is switched off: the timer finds the link gone, says so and disconnects.
    const int64_t start = SteadyMs();
    sim.GoAway();
    ASSERT_TRUE(PumpUntil([&] { return AnyPromptHolds("Device Connection Error."); }))
        << "the lost station was not reported";
    EXPECT_LT(SteadyMs() - start, 4000 + 1000) << "longer than a reply's time-out and a second";
    EXPECT_TRUE(PumpUntil([&] { return !sheet().HasWindow(); })) << "the sheet was not closed";
    EXPECT_FALSE(sheet().measure().link().IsConnected());
}

// The live view's entries of the RT menu: each changes the view as its control would, and
// the menu shows the view's setting.
TEST_F(LiveView, TheRtMenuEntriesDriveTheLiveView) {
    using namespace instrument_menu;
    CMovieStrip& strip = *view->strip();
    EXPECT_EQ(Menu(kIdQualityNormal), std::make_pair(true, 1));
    ASSERT_TRUE(Run(kIdQualityLow));
    EXPECT_EQ(view->worker().quality(), 2);
    EXPECT_EQ(ControlText(strip, CMovieStrip::kIdQuality), "Low");
    EXPECT_EQ(Menu(kIdQualityLow), std::make_pair(true, 1));
    EXPECT_EQ(Menu(kIdQualityNormal).second, 0);

    EXPECT_FALSE(Menu(kIdAssistFocus).first) << "the wide camera has no focus";
    ASSERT_TRUE(Run(kIdTelescope));
    EXPECT_EQ(view->camera_mode(), 1);
    EXPECT_TRUE(strip.IsDlgButtonChecked(CMovieStrip::kIdTele));
    EXPECT_EQ(Menu(kIdTelescope), std::make_pair(true, 1));
    const bool focus = view->autofocus();
    ASSERT_TRUE(Run(kIdAssistFocus));
    EXPECT_NE(view->autofocus(), focus);
    EXPECT_EQ(Menu(kIdAssistFocus), std::make_pair(true, view->autofocus() ? 1 : 0));
    ASSERT_TRUE(Run(kIdWide));
    EXPECT_EQ(view->camera_mode(), 0);

    ASSERT_TRUE(Run(kIdRuler));
    EXPECT_TRUE(view->ruler());
    EXPECT_TRUE(strip.IsDlgButtonChecked(CMovieStrip::kIdRuler));
    EXPECT_EQ(Menu(kIdRuler).second, 1);
    ASSERT_TRUE(Run(kIdRuler));
    EXPECT_FALSE(view->ruler());

    EXPECT_EQ(Menu(kIdShotLarge).second, view->worker().capture_resolution() == 0 ? 1 : 0);
    ASSERT_TRUE(Run(kIdShotLarge));
    EXPECT_EQ(view->worker().capture_resolution(), 0);
    ASSERT_TRUE(Run(kIdCapture));
    EXPECT_EQ(ImageNames(), std::vector<std::string>{"IMAGE001.jpg"});
    int w = 0, h = 0;
    ASSERT_TRUE(GetJpegImageSize(doc->m_modelFolder + "IMAGE001.jpg", w, h));
    EXPECT_EQ(w, 1280) << "the shot size the menu chose";
    ASSERT_TRUE(Run(kIdShotSmall));
    EXPECT_EQ(view->worker().capture_resolution(), 1);
    EXPECT_EQ(Menu(kIdShotSmall).second, 1);
}

// The live view inside the program's main frame, whose status bar shows its angles.
class LiveViewInMainFrame : public LiveView {
protected:
    void BeforeConnect() override {
        app_ = std::make_unique<platform::Application>("LiveAngles");
        frame_ = new platform::MdiFrame();
        app_->set_main_window(frame_);
        frame_->SetIndicators({0, 0});
        frame_->show();
    }
    void TearDown() override {
        LiveView::TearDown();
        delete frame_;
        app_.reset();
    }
    std::unique_ptr<platform::Application> app_;
    platform::MdiFrame* frame_ = nullptr;
};

TEST_F(LiveViewInMainFrame, TheStatusBarAnglesFollowTheInstruments) {
    ASSERT_EQ(frame_->MDIGetActive(), view->GetParentFrame()) << "the live view is active";
    const double offset = sheet().measure().orientation_offset();
    struct Turn {
        double zenith, h;
    };
    for (Turn t : {Turn{80.0, 30.0}, Turn{95.5, 200.25}}) {
        ASSERT_EQ(sheet().measure().TurnTo(t.zenith, t.h, 1, 0), 1);
        view->Refresh();
        double shown = t.h + offset;
        NormalizeAngle360(shown);
        char expected[64];
        std::snprintf(expected, sizeof expected, "HORZ : %.4f VERT : %.4f", shown, t.zenith);
        EXPECT_EQ(frame_->GetPaneText(1), expected);
    }
}

TEST_F(LiveView, KeysAndDragsJogAndTheFocusButtonsSendTheirLevels) {
    instrument.ClearCommands();
    view->JogKeyDown(live_view::JogKey::Right);
    EXPECT_EQ(view->jog_speeds(), (live_view::JogSpeeds{0, 30}));
    view->OnAccelerate();
    EXPECT_EQ(view->jog_speeds(), (live_view::JogSpeeds{0, 60}));
    view->JogKeyUp();
    EXPECT_EQ(view->jog_state(), 0);
    // A right drag of 45 pixels to the left with the telescope.
    view->SetCameraMode(1);
    const QPoint start(500, 400);
    QMouseEvent down(QEvent::MouseButtonPress, start, view->mapToGlobal(start), Qt::RightButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &down);
    QMouseEvent move(QEvent::MouseMove, start - QPoint(45, 0),
                     view->mapToGlobal(start - QPoint(45, 0)), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(view->jog_speeds(), (live_view::JogSpeeds{0, -2}));
    QMouseEvent up(QEvent::MouseButtonRelease, start - QPoint(45, 0),
                   view->mapToGlobal(start - QPoint(45, 0)), Qt::RightButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(view, &up);
    const std::vector<std::string> commands = Commands();
    for (const char* jog : {"T1C+000+030", "T1C+000+060", "T1C+000+000", "T1C+000-002"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), jog), commands.end())
            << jog << " in " << ::testing::PrintToString(commands);

    // N held: autofocus off and level 1; released: level 0.
    CMovieStrip& strip = *view->strip();
    strip.CheckDlgButton(CMovieStrip::kIdAutoFocus, 1);
    const std::size_t levels = sim.Count(kMsgSetLevel);
    view->near_button().OnPressed();
    EXPECT_FALSE(view->autofocus());
    view->near_button().OnReleased();
    EXPECT_GE(sim.Count(kMsgSetLevel), levels + 2);
    const auto frames = sim.Frames();
    std::vector<int> sent;
    for (const auto& f : frames)
        if (f.id == kMsgSetLevel && f.payload.size() >= 2)
            sent.push_back(f.payload[0]);
    // Level 1 while held, then 0 on release. The autofocus switch's own level can arrive
    // among them on a busy machine, so the two are looked for in order, not at the end.
    ASSERT_GE(sent.size(), levels);
    const auto held = std::find(sent.begin() + std::ptrdiff_t(levels), sent.end(), 1);
    ASSERT_NE(held, sent.end()) << ::testing::PrintToString(sent);
    EXPECT_NE(std::find(held + 1, sent.end(), 0), sent.end()) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent.back(), 0);
}

// ---------------------------------------------------------------- the Measurement page

TEST_F(PointPage, EveryPointIntoItsOwnFileNorthFirstInTheSurveyingSystem) {
    host.coordinateSystem = 1;
    const std::string folder = temp_dir() + "points";
    fs::create_directories(folder);
    TypeText(*page, Page::kIdName, "P4");
    Click(*page, Page::kIdOutputFile);
    // Without a folder the point is stored but no file written.
    EXPECT_EQ(page->OnMeasure(), 1);
    EXPECT_TRUE(AnyPromptHolds("Please select directory and measure again."));
    TypeText(*page, Page::kIdFolder, folder);
    TypeText(*page, Page::kIdName, "P5");
    ASSERT_EQ(page->OnMeasure(), 1);
    const CXYZ stored = doc->m_points.back();
    ASSERT_EQ(stored.name, "P5");
    platform::File f;
    ASSERT_TRUE(f.Open(folder + "/P5.txt", platform::open_flags::kRead));
    std::string text(static_cast<std::size_t>(f.GetLength()), '\0');
    f.Read(text.data(), text.size());
    const std::size_t lf = text.find('\n');
    ASSERT_NE(lf, std::string::npos);
    EXPECT_EQ(text.substr(0, lf), "SINGLE_POINT_FILE_V1");
    EXPECT_EQ(text.find('\n', lf + 1), std::string::npos) << "no line end after the second line";
    std::vector<std::string> fields;
    std::string rest = text.substr(lf + 1);
    for (std::size_t at; (at = rest.find(',')) != std::string::npos; rest = rest.substr(at + 1))
        fields.push_back(rest.substr(0, at));
    fields.push_back(rest);
    ASSERT_EQ(fields.size(), 7u);
    char y[32], x[32];
    std::snprintf(y, sizeof y, "%.4f", stored.y);
    std::snprintf(x, sizeof x, "%.4f", stored.x);
    EXPECT_EQ(fields[0], "P5");
    EXPECT_EQ(fields[1], y) << "north first";
    EXPECT_EQ(fields[2], x);
    EXPECT_EQ(fields[5], "90.0000");
    EXPECT_EQ(fields[6], "10.0000");
    // The shown results follow the same order.
    EXPECT_EQ(ControlText(*page, Page::kIdX), y);
    // The file is there: asked before it is overwritten, No keeps it.
    TypeText(*page, Page::kIdName, "P5");
    responder().AnswerPrompt(platform::PromptAnswer::No);
    page->OnMeasure();
    EXPECT_TRUE(AnyPromptHolds("P5.txtis already exists. Overwrite save?"));
    // A name that would leave the folder writes nothing outside it.
    TypeText(*page, Page::kIdName, "../P6");
    page->OnMeasure();
    EXPECT_FALSE(fs::exists(temp_dir() + "P6.txt"));
}

TEST_F(PointPage, ASecondPressCancelsTheMeasurementAndLeavesThePageReady) {
    instrument.Update([](station_sim::InstrumentState& s) { s.c11Silent = true; });
    TypeText(*page, Page::kIdName, "P9");
    const std::size_t before = doc->m_points.size();
    bool pressed = false;
    QTimer::singleShot(300, page, [&] {
        EXPECT_EQ(ControlText(*page, Page::kIdMeasure), "Cancel");
        EXPECT_FALSE(ControlEnabled(*page, Page::kIdName));
        pressed = true;
        Click(*page, Page::kIdMeasure);
    });
    const int64_t start = SteadyMs();
    EXPECT_EQ(page->OnMeasure(), 0);
    EXPECT_TRUE(pressed);
    EXPECT_LT(SteadyMs() - start, 5000) << "the measurement gave up on the press";
    EXPECT_EQ(ControlText(*page, Page::kIdMeasure), "Measure");
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdName));
    EXPECT_EQ(CInstrumentSession::Get().sheet().m_nPointMeasurement, 0);
    EXPECT_EQ(doc->m_points.size(), before);
}

TEST_F(PointPage, PrismModePEnablesTrackingAndSendsTheTrackingSettings) {
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdTrack));
    instrument.ClearCommands();
    Choose(*page, Page::kIdPrismMode, 0);
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdTrack));
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdSetting));
    const std::vector<std::string> commands = Commands();
    for (const char* c : {"ZD30005", "ZD20", "ZD62", "ZC30"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), c), commands.end())
            << c << " in " << ::testing::PrintToString(commands);
    Choose(*page, Page::kIdPrismMode, 1);
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdTrack));
    // Plot mark asks for the tele image; clearing the tele image clears the mark.
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdPlotMark));
    Click(*page, Page::kIdTeleImage);
    EXPECT_TRUE(ControlEnabled(*page, Page::kIdPlotMark));
    Click(*page, Page::kIdPlotMark);
    EXPECT_EQ(page->m_bPlotMark, 1);
    Click(*page, Page::kIdTeleImage);
    EXPECT_FALSE(page->IsDlgButtonChecked(Page::kIdPlotMark));
    EXPECT_FALSE(ControlEnabled(*page, Page::kIdPlotMark));
}

class PrismProfile : public CDeviceProfile {
public:
    int GetInt(const char* s, const char* k, int fallback) const override {
        auto it = values.find(std::string(s) + "/" + k);
        return it == values.end() ? fallback : it->second;
    }
    std::string GetString(const char*, const char*) const override { return {}; }
    void WriteInt(const char* s, const char* k, int value) override {
        values[std::string(s) + "/" + k] = value;
    }
    void WriteString(const char*, const char*, const std::string&) override {}
    std::map<std::string, int> values;
};

TEST_F(InstrumentWindows, PrismTrackingSettingKeepsWhatPassedBeforeARefusalOutOfTheProfile) {
    CPrismTrackSettings settings;
    PrismProfile profile;
    CPrismTrackSetting dialog(settings, profile);
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Prism Tracking Setting");
        EXPECT_EQ(ControlText(d, CPrismTrackSetting::kIdWaitTime), "5");
        EXPECT_EQ(ControlText(d, CPrismTrackSetting::kIdPrediction), "2");
        TypeText(d, CPrismTrackSetting::kIdWaitTime, "30");
        Click(d, CPrismTrackSetting::kIdPattern2);
        TypeText(d, CPrismTrackSetting::kIdRangeV, "91");
        PressOk(d);
        EXPECT_TRUE(d.isVisible()) << "a refused range keeps the dialog open";
        EXPECT_EQ(settings.waitTime, 30);
        EXPECT_EQ(settings.searchPattern, 1);
        EXPECT_TRUE(profile.values.empty());
        Click(d, CPrismTrackSetting::kIdHold);
        EXPECT_FALSE(ControlEnabled(d, CPrismTrackSetting::kIdWaitTime));
        TypeText(d, CPrismTrackSetting::kIdRangeV, "90");
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdOk);
    EXPECT_TRUE(AnyPromptHolds("Search Range V : 0 - 90"));
    EXPECT_EQ(settings.waitTime, CPrismTrackSettings::kHold);
    EXPECT_EQ(profile.values.at("PrismTrack/PrismWaitTime"), 9999);
    EXPECT_EQ(profile.values.at("PrismTrack/PrismSearchRangeV"), 90);
    // Opened again: Hold ticked and the box disabled.
    CPrismTrackSetting again(settings, profile);
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_TRUE(
            dynamic_cast<CPrismTrackSetting&>(d).IsDlgButtonChecked(CPrismTrackSetting::kIdHold));
        EXPECT_FALSE(ControlEnabled(d, CPrismTrackSetting::kIdWaitTime));
        PressCancel(d);
        return d.result();
    });
    again.DoModal();
}
