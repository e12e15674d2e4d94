#include "app/about_dlg.h"

#include <QMouseEvent>

#include <cstdio>

#include "app/mensura_app.h"
#include "app/translate.h"
#include "platform/base/prompt.h"

#ifndef SW_VERSION
#define SW_VERSION "0.0.0.0"
#endif

const ProgramVersion& GetProgramVersion() {
    static const ProgramVersion v = [] {
        ProgramVersion out;
        std::sscanf(SW_VERSION, "%d.%d.%d.%d", &out.parts[0], &out.parts[1], &out.parts[2],
                    &out.parts[3]);
        out.productVersion = SW_VERSION;
        out.copyright = "Copyright (C) Kestra";
        return out;
    }();
    return v;
}

bool CAboutDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    if (CMensuraApp* app = GetMensuraApp())
        SetDlgItemText(1802, app->GetProductTitle());
    const ProgramVersion& v = GetProgramVersion();
    SetDlgItemText(1695, "Version " + v.productVersion);
    SetDlgItemText(1696, v.copyright);
    return true;
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
        (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) ==
            (Qt::ControlModifier | Qt::ShiftModifier)) {
        const ProgramVersion& v = GetProgramVersion();
        char text[64];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", v.parts[0], v.parts[1], v.parts[2],
                      v.parts[3]);
        platform::ShowMessage(std::string("Version ") + text, {}, platform::PromptButtons::Ok,
                              platform::PromptIcon::Information);
        return;
    }
    Dialog::mousePressEvent(event);
}
