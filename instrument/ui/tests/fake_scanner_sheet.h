// A control sheet for the service commands' tests: it lends the scanner it is given and
// records the status periods it is told; its timer is none. Installed while it lives.
#pragma once

#include <vector>

#include "instrument/ui/scanner_service_windows.h"

namespace instrument_ui_test {

class FakeScannerSheet final : public ScannerSheetHost {
public:
    explicit FakeScannerSheet(CScanComm* scanner = nullptr) : scanner_(scanner) {
        SetScannerSheetHost(this);
    }
    ~FakeScannerSheet() override { SetScannerSheetHost(nullptr); }
    FakeScannerSheet(const FakeScannerSheet&) = delete;
    FakeScannerSheet& operator=(const FakeScannerSheet&) = delete;

    CScanComm* Scanner() override { return scanner_; }
    void StopStatusTimer() override {}
    void StartStatusTimer() override {}
    void SetStatusPeriod(int ms) override { periods.push_back(ms); }

    std::vector<int> periods;

private:
    CScanComm* scanner_;
};

}  // namespace instrument_ui_test
