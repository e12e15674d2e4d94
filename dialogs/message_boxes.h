// The warning box that stays open without blocking, and the "1Line Scan" choice box
// that asks which of the two arcs between two marked directions to scan.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

class CModelessMessageBox : public platform::Dialog {
public:
    // Template and control ids (res/sceneweaver/dialogs.rc).
    static constexpr unsigned kIdd = 592;
    static constexpr int kIdMessage = 1252;
    static constexpr int kIdIcon = 2079;

    explicit CModelessMessageBox(QWidget* parent = nullptr);
    // Creates the window hidden, with the system's warning icon.
    bool Create(QWidget* parent = nullptr) override;
    // Puts the text in, shows a hidden box, and handles waiting messages so the text is
    // painted at once even inside a long loop.
    void Show(const std::string& text);

    std::string m_strMessage;
    platform::Static m_icon;

protected:
    // The caption and texts through the language file.
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CModelessMessageBox2 : public platform::Dialog {
public:
    // Template and control ids (res/sceneweaver/dialogs.rc).
    static constexpr unsigned kIdd = 606;
    static constexpr int kIdFirstRange = 1252;
    static constexpr int kIdSecondRange = 2114;
    static constexpr int kIdFirstButton = 2115;
    static constexpr int kIdSecondButton = 2116;

    explicit CModelessMessageBox2(QWidget* parent = nullptr);
    void SetRanges(const std::string& first_text, double first_direction, double second_direction,
                   int convention);
    void SetText(const std::string& second_text);
    // Draws the compass gauge of both arcs and shows button "2" only when a second
    // arc is offered.
    void DrawGauge(platform::DC& dc);

    std::string m_strRange1;
    std::string m_strRange2;
    int m_nChoice = 0;  // 1 first range, -1 second, -4 cancelled
    double m_dAngle1 = 0;
    double m_dAngle2 = 0;
    int m_nConvention = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnCancel() override;
    void OnPaint(platform::DC& dc) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Choose(int choice);
};
