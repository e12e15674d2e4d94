/*
 * Fills the About dialog from the program file's version block and shows the four-part number on a
 * modified click. Both paths go through GetProgramVersion, which reads the block on its first call
 * and hands out the same object afterwards.
 */
#include "app/about_dlg.h"

#include <QMouseEvent>

#include <cstdio>

#include "app/mensura_app.h"
#include "app/shell/file_version_info.h"
#include "app/translate.h"
#include "platform/base/prompt.h"

// The local static runs the reader once. A failed open is cached too, so hasBlock then stays false
// until the program ends.
const ProgramVersion& GetProgramVersion() {
    static const ProgramVersion v = [] {
        ProgramVersion out;
        CFileVersionInfo info;
        if (!info.Open(CurrentProgramFile()))
            return out;
        out.hasBlock = true;
        const VersionFixedInfo& fixed = info.GetFixedInfo();
        // Each 32-bit half packs two 16-bit numbers, the high one first: 0x00020005 gives 2 and 5.
        out.parts[0] = int(fixed.productVersionMS >> 16);
        out.parts[1] = int(fixed.productVersionMS & 0xFFFF);
        out.parts[2] = int(fixed.productVersionLS >> 16);
        out.parts[3] = int(fixed.productVersionLS & 0xFFFF);
        out.productVersion = info.GetString(7);
        out.copyright = info.GetString(4);
        return out;
    }();
    return v;
}

bool CAboutDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    if (CMensuraApp* app = GetMensuraApp())
        SetDlgItemText(kIdTitle, app->GetProductTitle());
    const ProgramVersion& v = GetProgramVersion();
    // Without a version block both lines stay empty.
    if (v.hasBlock) {
        SetDlgItemText(kIdVersion, "Version " + v.productVersion);
        SetDlgItemText(kIdCopyright, v.copyright);
    }
    return true;
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
    // button() is the one just pressed and buttons() all those held, so a left press with another
    // button down does not count. The mask looks at Ctrl and Shift alone; Alt may be down as well.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
        (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) ==
            (Qt::ControlModifier | Qt::ShiftModifier)) {
        const ProgramVersion& v = GetProgramVersion();
        char text[64] = "";
        if (v.hasBlock)
            std::snprintf(text, sizeof text, "Version %d.%d.%d.%d", v.parts[0], v.parts[1],
                          v.parts[2], v.parts[3]);
        platform::ShowMessage(text, {}, platform::PromptButtons::Ok,
                              platform::PromptIcon::Information);
        return;
    }
    Dialog::mousePressEvent(event);
}
