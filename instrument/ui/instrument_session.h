// The program's side of an instrument connection: the one imaging-station control sheet,
// the connection and disconnection of a model's instrument through the device connection
// dialog and the station model, and the instrument menus' commands and enabling.
#pragma once

#include <QPointer>

#include <string>

#include "instrument/ui/instrument_menu.h"

class CMensuraDoc;
class C4400RXCtrlSheet;
class CScanCtrlSheet;
class CMovieView;
class QWidget;
namespace platform {
class CmdUI;
}

class CInstrumentSession {
public:
    // The program's one session. Its sheet is a child of the models' dialog parent (the
    // main frame), which deletes it when it goes.
    static CInstrumentSession& Get();

    // Connects (`connect`) or disconnects the model's instrument: 1 done, 0 not.
    int ConnectInstrument(CMensuraDoc& doc, bool connect);
    // The device connection dialog and the station model: 0 an imaging station was
    // connected, 1 a laser scanner, 2 nothing was connected.
    int BeginInstrumentSession(CMensuraDoc& doc);

    // The instrument menus' enabling and their page commands; false for a command the
    // session does not know. `currentMenu` is the menu the frame shows.
    bool UpdateCommand(unsigned id, int currentMenu, bool frameScanning, platform::CmdUI& ui);
    bool RunCommand(unsigned id);
    // Image `index` taken again by the sheet that has a window, the scanner's first; false
    // when neither took it.
    bool Rephotograph(int index, bool tele);
    instrument_menu::State MenuState(int currentMenu, bool frameScanning) const;

    // The sheet, made on first use.
    C4400RXCtrlSheet& sheet();
    bool HasSheet() const;
    // The laser scanner's sheet, made on first use.
    CScanCtrlSheet& scannerSheet();
    bool HasScannerSheet() const;
    // Deletes the sheet (tests, which have no main frame).
    void Reset();

    // Tests point the link at a peer of their own: SW_TEST_STATION holds
    // "<tcp port>:<discovery address>:<discovery port>:<reply port>". Without it the
    // instrument's own ports stay.
    static bool ApplyTestPeer(const char* text);
    // SW_TEST_SCANNER holds the TCP port the laser scanner is reached at.
    static bool ApplyTestScanner(const char* text);

private:
    // The live camera view of the imaging station's model, or null.
    CMovieView* LiveView() const;
    // The commands of the live view and the laser scanner's short commands; false for others.
    bool RunLiveViewCommand(unsigned id);
    bool RunScannerCommand(unsigned id);

    QPointer<C4400RXCtrlSheet> sheet_;
    QPointer<CScanCtrlSheet> scannerSheet_;
};
