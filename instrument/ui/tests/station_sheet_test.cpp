// The control sheet's connection: set-up of the instrument, refused units, passwords and
// failures on the way.
#include "instrument/ui/station_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "instrument/total_station/tests/sim/sim_instrument.h"
#include "instrument/total_station/tests/ts_rig.h"
#include "instrument/ui/device_connect.h"
#include "platform/base/prompt.h"

namespace {

using station_test::DriveAll;
using station_test::TestSettings;

// Stands in for the application around the sheet. Tests set the answers in its public fields
// before calling the sheet, and afterwards read from the same fields what the sheet asked for.
class Host : public CStationSheetHost {
public:
    int GetLengthUnit() const override { return unit; }
    // The string comes in holding what the box would show, so it is recorded before the answer
    // overwrites it. Each answer is used once; when none is left the call returns false, as Cancel
    // does.
    bool AskPassword(std::string& password) override {
        shown.push_back(password);
        if (answers.empty())
            return false;
        password = answers.front();
        answers.erase(answers.begin());
        return true;
    }
    int GetDocumentVerticalType() const override { return documentType; }
    void SetDocumentVerticalType(int t) override { documentType = t; }
    int GetAppVerticalType() const override { return appType; }
    void SetAppVerticalType(int t) override { appType = t; }
    // Plays a user who picks type 1. Only the application's type changes here, so a new document
    // type seen by a test was set by the sheet through SetDocumentVerticalType.
    void AskVerticalAngleType() override {
        ++asked;
        appType = 1;
    }
    void OpenLiveView() override { ++liveViews; }

    bool HasLiveView() const override { return true; }
    int GetImageCount() const override { return 2; }
    // Image 0 belongs to station 1, which is the current station, and image 1 to station 2. The
    // rephotograph test needs one of each.
    int GetImageStation(int index) const override { return index == 0 ? 1 : 2; }
    int GetCurrentStation() const override { return 1; }
    bool ReadImageAngles(int, double* h, double* v) override {
        *h = 30.0;
        *v = 80.0;
        return true;
    }
    // Returns a number above zero for image 0 too, so that a successful capture cannot be taken
    // for a result of 0.
    int CaptureImageAt(double, double, int index) override { return index + 1; }
    void PostRefreshToViews(int image) override { refreshed.push_back(image); }

    int unit = kUnitMetre;
    std::vector<std::string> answers;  // typed passwords, then Cancel
    std::vector<std::string> shown;    // what the box showed each time
    int documentType = 1, appType = 0, asked = 0, liveViews = 0;
    std::vector<int> refreshed;
};

// The sheet's measurement object against the simulated instrument on a manual clock.
struct SheetRig {
    // The instrument and the link share one manual clock, so time-outs pass only as a test drives
    // that clock. Without an instrument the simulated station still accepts connections, and a
    // test can supply the replies through its own handler.
    explicit SheetRig(station_sim::Config config = {}, bool withInstrument = true)
        : sim(std::move(config)) {
        if (withInstrument)
            instrument = std::make_unique<station_sim::SimInstrument>(
                sim, [c = clock] { return c->NowMs(); });
        SetNetLinkSettings(TestSettings(clock, sim.port()));
        sheet = std::make_unique<C4400RXCtrlSheetCore>();
        sheet->measure().SetReachability(std::make_shared<station_test::FakeReach>());
        EXPECT_TRUE(sheet->measure().StartWinsock());
    }
    // The sheet must go first and by hand: it holds a pointer to host, which is declared after it
    // and would otherwise be destroyed before it. Closing can wait on the manual clock, so the
    // reset runs under DriveAll, which moves that clock on. The link settings are global and are
    // put back for the next test.
    ~SheetRig() {
        DriveAll(*clock, [&] {
            sheet.reset();
            return 0;
        });
        SetNetLinkSettings({});
    }
    // Connect blocks while it waits for replies, so the instrument is ticked alongside it. A rig
    // without an instrument has nothing to tick, and the callback returns false.
    int Connect() {
        return DriveAll(
            *clock, [&] { return sheet->Connect("127.0.0.1", &host); }, 25,
            [this] { return instrument && instrument->Tick(); });
    }
    std::vector<std::string> Commands() {
        return instrument ? instrument->Commands() : std::vector<std::string>{};
    }

    // Declared first because the instrument and the link settings both take it. It is shared, so
    // the instrument's time callback keeps its own hold on it.
    std::shared_ptr<total_station::ManualLinkClock> clock =
        std::make_shared<total_station::ManualLinkClock>();
    station_sim::SimStation sim;
    std::unique_ptr<station_sim::SimInstrument> instrument;
    std::unique_ptr<C4400RXCtrlSheetCore> sheet;
    Host host;
    platform::RecordingPrompts prompts;
};

bool Has(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(C4400RXCtrlSheetCore, ConnectSetsUpTheInstrument) {
    SheetRig rig;
    // Here -1 stands for a convention not chosen yet. Host starts with 1 and 0, so both have to be
    // cleared for the sheet to ask.
    rig.host.documentType = -1;
    rig.host.appType = -1;
    ASSERT_EQ(rig.Connect(), 1);
    EXPECT_TRUE(rig.prompts.shown().empty());
    EXPECT_TRUE(rig.host.shown.empty()) << "no password asked";
    const auto commands = rig.Commands();
    EXPECT_TRUE(Has(commands, "ZMR1"));
    // Both conventions unset: the application's is asked for (elevation here) and becomes
    // the model's, and the instrument is told.
    EXPECT_EQ(rig.host.asked, 1);
    EXPECT_EQ(rig.host.documentType, 1);
    EXPECT_TRUE(Has(commands, "ZB60"));
    EXPECT_EQ(rig.sheet->measure().vertical_flag(), 1);
    EXPECT_GE(rig.sim.Count(37), 1u);  // the units: settings word read
    EXPECT_GE(rig.sim.Count(38), 1u);  // and written
    EXPECT_EQ(rig.sim.Count(39), 1u);  // "Scene Weaver is connecting."
    EXPECT_EQ(rig.host.liveViews, 1);
    EXPECT_TRUE(rig.sheet->measure().link().IsConnected());
}

// An instrument that stops answering at one step of the connection: the sheet gives up on
// the link's clock within that step's time-out (three tries of the reply time-out) and a
// second, closes the link and says what happened.
constexpr int64_t kStationReplyMs = 4000;  // the link's reply time-out after connecting

TEST(C4400RXCtrlSheetCore, AnInstrumentFallingSilentAtAnyStepIsAnsweredWithinTheTimeOut) {
    enum Fault { Silent, Stalled, Garbled, Cut };
    struct Case {
        const char* name;
        int32_t id;    // the frame failed, from this one on
        // With 0 the first frame of that id already fails; with 1 the first would be answered and
        // the second would fail.
        int answered;  // frames of that id answered before
        Fault fault;
    };
    const Case cases[] = {{"greeting", 0, 0, Silent},
                          {"units read", 37, 0, Silent},
                          {"units written", 38, 0, Silent},
                          {"greeting stalled after its first bytes", 0, 0, Stalled},
                          {"units read answered with garbage", 37, 0, Garbled},
                          {"link cut at the units written", 38, 0, Cut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetRig rig;
        // The handler stays in the simulator until rig is destroyed, and that happens after this
        // local has gone. Shared ownership keeps the counter alive for frames that arrive while
        // the sheet closes.
        auto answered = std::make_shared<int>(0);
        station_sim::SimStation* sim = &rig.sim;
        rig.sim.SetHandler([c, answered, sim](const station_sim::Received& r)
                               -> std::optional<station_sim::Chunks> {
            // The id is compared first, so other frames do not move the counter. Returning nullopt
            // leaves the frame to the usual reply, whereas an empty Chunks counts as handled and
            // sends nothing.
            if (r.id != c.id || (*answered)++ < c.answered)
                return std::nullopt;
            switch (c.fault) {
                case Silent:
                    return station_sim::Chunks{};  // never answered
                case Stalled:  // the start of a frame of 40 bytes; the rest never comes
                    return station_sim::Chunks{station_sim::Bytes{40, 0, 0, 0, 0, 0}};
                case Garbled:  // a frame whose sum is wrong, then bytes no frame begins with
                    return station_sim::Chunks{[&] {
                                                   station_sim::Bytes frame = station_sim::Ok(r.id);
                                                   frame.back() ^= 0xFF;
                                                   return frame;
                                               }(),
                                               station_sim::Bytes(12, 0x41)};
                case Cut:
                    sim->GoAway();
                    return station_sim::Chunks{};
            }
            return std::nullopt;
        });
        const int64_t start = rig.clock->NowMs();
        EXPECT_EQ(rig.Connect(), 0);
        const int64_t took = rig.clock->NowMs() - start;
        // The limit is 3 x 4000 + 1000 = 13000 ms on the manual clock, so the test itself does not
        // wait that long.
        EXPECT_LE(took, 3 * kStationReplyMs + 1000);
        // Exactly one message is expected, whichever step failed, so a step must not put up a
        // message of its own beside the sheet's.
        ASSERT_EQ(rig.prompts.shown().size(), 1u);
        EXPECT_NE(rig.prompts.shown()[0].text.find("Device Connection Error."), std::string::npos);
        EXPECT_FALSE(rig.sheet->measure().link().IsConnected());
    }
}

// Disconnecting from an instrument that no longer answers ends on the link's clock within
// the close's own time-outs (the channel's 2 x 1 s and the link's 2 x 2 s) and a second.
TEST(C4400RXCtrlSheetCore, DisconnectFromASilentInstrumentEndsWithinTheTimeOut) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "the station went away" : "the station fell silent");
        SheetRig rig;
        ASSERT_EQ(rig.Connect(), 1);
        if (cut)
            rig.sim.GoAway();
        else
            rig.sim.MuteConnections();
        const int64_t start = rig.clock->NowMs();
        // The result is 1 although the other side no longer takes part: closing counts as done
        // once this end has let go of the link.
        EXPECT_EQ(DriveAll(*rig.clock, [&] { return rig.sheet->Disconnect(); }), 1);
        // The limit adds up to 2000 + 4000 + 100 + 1000 = 7100 ms.
        EXPECT_LE(rig.clock->NowMs() - start, 2 * 1000 + 2 * 2000 + 100 + 1000);
        EXPECT_FALSE(rig.sheet->measure().link().IsConnected());
    }
}

TEST(C4400RXCtrlSheetCore, MillimetresAndInchesAreRefusedBeforeConnecting) {
    // Each unit gets a fresh rig, so the message and connection counts below belong to that unit
    // alone.
    for (int unit : {kUnitMillimetre, kUnitInch}) {
        SheetRig rig;
        rig.host.unit = unit;
        EXPECT_EQ(rig.Connect(), 0);
        ASSERT_EQ(rig.prompts.shown().size(), 1u);
        EXPECT_EQ(rig.prompts.shown()[0].text,
                  "Change unit type to [m], [ft] or [ft](U.S.Survey).");
        EXPECT_EQ(rig.sim.Connections(), 0u);
        // Connect was handed a host, but a refusal must not leave the sheet holding it.
        EXPECT_EQ(rig.sheet->host(), nullptr);
    }
    for (int unit : {kUnitFoot, kUnitSurveyFoot}) {
        SheetRig rig;
        rig.host.unit = unit;
        EXPECT_EQ(rig.Connect(), 1) << unit;
    }
}

// The simulator takes the password constant from the link's default settings, because both ends
// must use the same one for the right password to be accepted.
station_sim::Config Locked() {
    station_sim::Config c;
    c.password = "Geheim-42";
    c.password_constant = NetLinkSettings{}.password_constant;
    return c;
}

TEST(C4400RXCtrlSheetCore, WrongPasswordThenCancelFailsWithTheHints) {
    SheetRig rig(Locked());
    // One answer only: the second time the box opens the list is empty, so Host returns false and
    // the sheet gives up.
    rig.host.answers = {"wrong"};
    EXPECT_EQ(rig.Connect(), 0);
    // Asked after the empty first try, then again showing what was typed.
    EXPECT_EQ(rig.host.shown, (std::vector<std::string>{"", "wrong"}));
    EXPECT_EQ(rig.sim.Count(2), 1u) << "the typed password goes out once";
    ASSERT_EQ(rig.prompts.shown().size(), 1u);
    EXPECT_NE(rig.prompts.shown()[0].text.find("Device Connection Error."), std::string::npos);
    // The message may give hints, but the instrument's real password must not appear in it.
    EXPECT_EQ(rig.prompts.shown()[0].text.find("Geheim"), std::string::npos);
    EXPECT_FALSE(rig.sheet->measure().link().IsConnected());
    EXPECT_EQ(rig.host.liveViews, 0);
}

TEST(C4400RXCtrlSheetCore, TheRightPasswordConnects) {
    SheetRig rig(Locked());
    rig.host.answers = {"wrong", "Geheim-42"};
    EXPECT_EQ(rig.Connect(), 1);
    // Two boxes for two answers: the accepted password ends the asking, and no third box follows.
    EXPECT_EQ(rig.host.shown.size(), 2u);
    EXPECT_EQ(rig.sim.Count(39), 1u);
}

TEST(C4400RXCtrlSheetCore, ASetUpStepThatFailsStillGreetsThenCloses) {
    // No simulated instrument here, since the handler below supplies the one reply that matters.
    // Frame 37 reads the units, so NG makes that step fail while the link itself keeps working.
    SheetRig rig({}, false);
    rig.sim.SetHandler([](const station_sim::Received& r) -> std::optional<station_sim::Chunks> {
        if (r.id == 37)
            return station_sim::Chunks{station_sim::Frame(37, std::string("NG"))};
        return std::nullopt;
    });
    EXPECT_EQ(rig.Connect(), 0);
    EXPECT_EQ(rig.sim.Count(39), 1u) << "the text is shown on the instrument all the same";
    ASSERT_EQ(rig.prompts.shown().size(), 1u);
    EXPECT_FALSE(rig.sheet->measure().link().IsConnected());
}

TEST(C4400RXCtrlSheetCore, NoInstrumentAtTheAddress) {
    SheetRig rig({}, false);
    // The settings are replaced after the sheet has been built, and the new port still counts
    // because it is looked up when connecting.
    SetNetLinkSettings(TestSettings(rig.clock, 1));  // nothing listens on port 1
    EXPECT_EQ(rig.Connect(), 0);
    EXPECT_TRUE(rig.host.shown.empty()) << "no password is asked without an answer";
    EXPECT_EQ(rig.prompts.shown().size(), 1u);
}

TEST(C4400RXCtrlSheetCore, DisconnectWhileScanningIsRefused) {
    SheetRig rig;
    ASSERT_EQ(rig.Connect(), 1);
    // The flag is set by hand in place of running a scan, so the test covers the check alone.
    rig.sheet->m_nBusy = 1;
    EXPECT_TRUE(rig.sheet->RefuseWhileScanning());
    ASSERT_EQ(rig.prompts.shown().size(), 1u);
    EXPECT_EQ(rig.prompts.shown()[0].text, "Now Scanning. Stop the scanning operation.");
    EXPECT_TRUE(rig.sheet->measure().link().IsConnected());
    rig.sheet->m_nBusy = 0;
    EXPECT_FALSE(rig.sheet->RefuseWhileScanning());
    // The count is still 1, so the call that did not refuse showed nothing.
    EXPECT_EQ(rig.prompts.shown().size(), 1u);
}

TEST(C4400RXCtrlSheetCore, ClosingIsRefusedWhileARunIsInProgress) {
    SheetRig rig;
    // The sheet has never been connected here: whether it may close depends on these two flags and
    // not on the link. Each one is enough to refuse, so they are set one at a time.
    rig.sheet->m_nBusy = 1;
    EXPECT_FALSE(rig.sheet->CanClose());
    ASSERT_EQ(rig.prompts.shown().size(), 1u);
    EXPECT_EQ(rig.prompts.shown()[0].text, "Now Scanning. Stop the scanning operation.");
    rig.sheet->m_nBusy = 0;
    rig.sheet->m_nPointMeasurement = 1;
    EXPECT_FALSE(rig.sheet->CanClose());
    rig.sheet->m_nPointMeasurement = 0;
    // A close that is allowed also has effects: it raises the stop request and drops the saved
    // scan area. The area is marked as saved here so that the drop can be seen.
    rig.sheet->saved_area().saved = 1;
    EXPECT_TRUE(rig.sheet->CanClose());
    EXPECT_EQ(rig.sheet->m_nStopRequested, 1);
    EXPECT_EQ(rig.sheet->saved_area().saved, 0);
}

TEST(C4400RXCtrlSheetCore, RephotographAtAnotherStationIsRefusedWithoutMoving) {
    SheetRig rig;
    ASSERT_EQ(rig.Connect(), 1);
    // Connecting has already sent commands. They are cleared so that the empty list below speaks
    // for the refused call alone.
    rig.instrument->ClearCommands();
    // Called without DriveAll, since a refusal returns before anything waits on the clock. Image 1
    // was taken at station 2 while station 1 is current.
    EXPECT_EQ(rig.sheet->Rephotograph(1, false), 0);
    ASSERT_EQ(rig.prompts.shown().size(), 1u);
    EXPECT_EQ(rig.prompts.shown()[0].text, "Rephotograph the image at the station where it taken.");
    EXPECT_TRUE(rig.instrument->Commands().empty());
    // Host reports two images, so index 5 does not exist. That is treated as a caller's error and
    // throws, unlike the refusal above, which returns 0 with a message.
    EXPECT_THROW(rig.sheet->Rephotograph(5, false), std::invalid_argument);
    // The image of this station is taken again at its angles.
    EXPECT_EQ(DriveAll(
                  *rig.clock, [&] { return rig.sheet->Rephotograph(0, true); }, 25,
                  [&] { return rig.instrument->Tick(); }),
              1);
    EXPECT_EQ(rig.host.refreshed, (std::vector<int>{0}));
    // 30 is the horizontal angle Host gives for the image, so the instrument really turned there
    // before the capture.
    EXPECT_NEAR(rig.instrument->State().horizontal, 30.0, 1e-3);
}

}  // namespace

// ---------------------------------------------------------------- prism tracking and the point
// file

class MapProfile : public CDeviceProfile {
public:
    // Sections and keys are joined with a slash into one map key. The fallback is used only when
    // the key is absent; a stored text that is not a number reads as 0 through atoi.
    int GetInt(const char* section, const char* key, int fallback) const override {
        auto it = values.find(std::string(section) + "/" + key);
        return it == values.end() ? fallback : std::atoi(it->second.c_str());
    }
    std::string GetString(const char* section, const char* key) const override {
        auto it = values.find(std::string(section) + "/" + key);
        return it == values.end() ? std::string() : it->second;
    }
    // Numbers are kept as decimal text, so GetInt and GetString can both read a value written
    // here.
    void WriteInt(const char* section, const char* key, int value) override {
        values[std::string(section) + "/" + key] = std::to_string(value);
    }
    void WriteString(const char* section, const char* key, const std::string& value) override {
        values[std::string(section) + "/" + key] = value;
    }
    std::map<std::string, std::string> values;
};

TEST(PrismTrack, AProfileWithoutTheSectionGivesTheDefaultsAndWritesItsKeys) {
    MapProfile profile;
    CPrismTrackSettings s;
    // Set to something other than the default first, so that the check below proves Read replaces
    // old values even when the profile has none.
    s.waitTime = 77;
    s.Read(profile);
    EXPECT_EQ(s.waitTime, 5);
    EXPECT_EQ(s.searchPattern, 0);
    EXPECT_EQ(s.searchRangeV, 10);
    EXPECT_EQ(s.searchRangeH, 10);
    EXPECT_EQ(s.trackSpeed, 0);
    EXPECT_EQ(s.predictionTime, 2);
    // The hold value is 9999, above the 3600 seconds that can be typed, so it cannot be confused
    // with a wait time entered by hand.
    s.waitTime = CPrismTrackSettings::kHold;
    s.Write(profile);
    EXPECT_EQ(profile.values.at("PrismTrack/PrismWaitTime"), "9999");
    // Profiles are looked up by the exact spelling of the key. Changing a letter of it would make
    // existing profiles fall back to the default.
    EXPECT_EQ(profile.values.count("PrismTrack/PrismPredicionCtrlTime"), 1u);
    CPrismTrackSettings back;
    back.Read(profile);
    EXPECT_EQ(back.waitTime, CPrismTrackSettings::kHold);
}

TEST(PrismTrack, OkChecksInOrderAndKeepsWhatWasAcceptedBeforeARefusal) {
    struct Case {
        bool hold;
        const char* wait;
        const char* v;
        const char* h;
        const char* refused;
        // The values expected afterwards. In the last row 30 and 5 pass and are kept, 181 is
        // refused, and the horizontal range stays at its default of 10. In the second row 3601 is
        // refused at once, so all three stay at 5, 10 and 10.
        int waitAfter, vAfter, hAfter;
    };
    const Case cases[] = {
        {false, "3600", "90", "180", "", 3600, 90, 180},
        {false, "3601", "5", "5", "Wait Time : 0 - 3600", 5, 10, 10},
        {false, "-1", "5", "5", "Wait Time : 0 - 3600", 5, 10, 10},
        {true, "junk", "0", "0", "", 9999, 0, 0},
        {false, "abc", "1", "2", "", 0, 1, 2},  // not a number reads as 0
        {false, "30", "91", "5", "Search Range V : 0 - 90", 30, 10, 10},
        {false, "30", "5", "181", "Search Range H : 0 - 180", 30, 5, 10},
    };
    for (const Case& c : cases) {
        CPrismTrackSettings s;
        // With hold set the wait text is not read at all, which is why junk passes and gives 9999.
        // The pattern goes in as 1 and the prediction time as 4, both different from the defaults
        // 0 and 2, so it shows whether each was taken.
        const std::string refused = ApplyPrismTrackInput(s, c.hold, c.wait, 1, c.v, c.h, 4, 1);
        EXPECT_EQ(refused, c.refused) << c.wait << " " << c.v << " " << c.h;
        EXPECT_EQ(s.waitTime, c.waitAfter) << c.wait;
        EXPECT_EQ(s.searchRangeV, c.vAfter) << c.v;
        EXPECT_EQ(s.searchRangeH, c.hAfter) << c.h;
        // The pattern is taken before the ranges are checked.
        EXPECT_EQ(s.searchPattern, std::string(c.refused).rfind("Wait", 0) == 0 ? 0 : 1);
        // The prediction time comes after all the checks, so any refusal leaves it at 2.
        EXPECT_EQ(s.predictionTime, c.refused[0] ? 2 : 4);
    }
}

TEST(SinglePointFile, TwoLinesTheSecondWithoutLineEnd) {
    // Numbers are rounded to four decimals and angles are not wrapped afterwards: 359.99999 is
    // written as 360.0000, not as 0.0000, and 12.3456789 as 12.3457.
    EXPECT_EQ(SinglePointFileText("P1", 1.5, -2.25, 10, 359.99999, 90.5, 12.3456789),
              "SINGLE_POINT_FILE_V1\nP1,1.5000,-2.2500,10.0000,360.0000,90.5000,12.3457");
}
