// The dialogs of the ortho-image and texture commands: "Ortho-image Creation" with its
// range, resolution and the image size it gives, and "Texture Creation" with the texture
// size in pixels. Each exchanges its members with its controls; the commands check the
// values after OK and open the dialog again when one is refused.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

// "Ortho-image Creation". In read-only mode (Remake Inside) only the two checks change.
class CSetOrthoDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 171;
    static constexpr int kIdName = 1877, kIdTinXmin = 1107, kIdTinXmax = 1108, kIdTinYmin = 1109,
                         kIdTinYmax = 1110, kIdXmin = 1111, kIdXmax = 1112, kIdYmin = 1113,
                         kIdYmax = 1114, kIdResolution = 1115, kIdWidth = 1117, kIdHeight = 1118,
                         kIdFullColour = 1119, kIdGrey = 1606, kIdColourAdjust = 1587,
                         kIdOutside = 1605, kIdUnitFirst = 1791, kIdUnitLast = 1794,
                         kIdUnitPerPixel = 1795;
    static constexpr double kRangeLimit = 9999999.9999;
    explicit CSetOrthoDlg(QWidget* parent = nullptr);

    // The pixel count of one axis as the size texts show it: the truncated extent over the
    // resolution, 0 for a resolution of 0 or less (or a count no int holds).
    static int SizeOf(double lower, double upper, double resolution);

    std::string m_strImageName;
    void SetImageName(const std::string& name) { m_strImageName = name; }
    const std::string& GetImageName() const { return m_strImageName; }
    double m_tinXmin = 0, m_tinXmax = 0, m_tinYmin = 0, m_tinYmax = 0;
    double m_dXmin = 0, m_dXmax = 0, m_dYmin = 0, m_dYmax = 0;
    double m_dResolution = 0;
    int m_nColorMode = 0;  // 0 full colour, 1 grey scale
    int m_bColorAdjust = 0;
    int m_bOutsideTin = 0;
    int m_bReadOnly = 0;
    std::string m_strUnit = "m";
    // The application's coordinate system: 0 mathematical, otherwise surveying, where the
    // dialog's X is the north axis and the width shown is still the east extent.
    int m_nCoordinateSystem = 0;
    // The size texts after OK (the numbers the size check reads).
    int m_nWidth = 0, m_nHeight = 0;

    // Exchanges the X and Y ranges (shown and edited): the caller's move between the model's
    // axes and the surveying display order, before the dialog runs and after it.
    void ExchangeXY();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    // The two size texts from the range and resolution edits as they stand.
    void UpdateImageSize();
    // The pixel counts along the dialog's X and Y into the width and height shown.
    void SetSizes(int alongX, int alongY);
};

// "Texture Creation": the TIN's range in the view's plane, the ground resolution and the
// texture size it gives.
class CSetTextureDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 427;
    static constexpr int kIdWidthRange = 1829, kIdHeightRange = 1830, kIdResolution = 1115,
                         kIdWidth = 1831, kIdHeight = 1832, kIdColourAdjust = 1587,
                         kIdUnitWidth = 1791, kIdUnitHeight = 1792, kIdUnitPerPixel = 1795;
    explicit CSetTextureDlg(QWidget* parent = nullptr);

    double m_dTinWidth = 0, m_dTinHeight = 0;  // the range in model units
    double m_dResolution = 0;
    int m_bColorAdjust = 0;
    std::string m_strUnit = "m";

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void UpdateImageSize();
};
