/*
 * Moves settings between the program and its dialogs. The axis, unit and zenith dialogs just tie
 * one member to a radio group; automatic save adds its own range check on OK. RunUndoSettings and
 * RunFontsAndColors wrap a whole command: they preset the dialog, run it modally and write back
 * only after OK. The font page edits its own records meanwhile, so cancelling leaves the settings
 * alone, whereas the undo dialog's clear button acts on the document at once.
 */
#include "dialogs/settings_dlgs.h"

#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "app/translate.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/controls.h"
#include "platform/ui/device_context.h"
#include "platform/ui/dialogs.h"

namespace {

constexpr unsigned kMsgMinutesRange = 10448;
constexpr unsigned kMsgSelectItem = 10300;  // "Please select item to change and retry ..."
// The order is the row order of the list and the index into m_records, so it must match the order
// of the caller's font array.
constexpr unsigned kIdsFontItems[CSetFontPage::kFontCount] = {17314, 17315, 17316, 17323, 17324,
                                                              17325, 17327, 17511, 17512};
constexpr unsigned kIdsFontColumns[4] = {17317, 17318, 17319, 17320};
constexpr int kColumnMargin = 15;

platform::Font ToFont(const LogFont& lf) {
    return platform::Font::FromRecord(lf);
}

// Takes what the font dialog chose; the precision and quality fields it does not offer stay.
void TakeFont(LogFont& lf, const platform::Font& f) {
    lf.lfHeight = f.height;
    lf.lfWidth = f.width;
    lf.lfEscapement = f.escapement;
    lf.lfOrientation = f.orientation;
    lf.lfWeight = f.weight;
    lf.lfItalic = f.italic ? 1 : 0;
    lf.lfUnderline = f.underline ? 1 : 0;
    lf.lfStrikeOut = f.strike_out ? 1 : 0;
    lf.lfCharSet = std::uint8_t(f.char_set);
    lf.lfPitchAndFamily = std::uint8_t(f.pitch_and_family);
    // At most 31 bytes, cut before a character rather than inside one.
    size_t n = std::min<size_t>(f.face.size(), 31);
    // Steps back over UTF-8 continuation bytes. If bytes 30 to 32 form one character, the cut at
    // 31 would split it, so n drops to 30 and the whole character is left out.
    while (n > 0 && n < f.face.size() && (static_cast<unsigned char>(f.face[n]) & 0xC0) == 0x80)
        --n;
    lf.lfFaceName = f.face.substr(0, n);
}

}  // namespace

bool CSetSysAxisDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetSysAxisDlg::DoDataExchange(platform::DataExchange& dx) {
    // The value is the position of the checked button within its group, so the order of the
    // buttons defines the stored code.
    DDX_Radio(dx, kIdMathematical, m_nAxis);
}

bool CSetUnitDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetUnitDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdMetre, m_nUnit);
}

bool CSetZenithDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetZenithDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdZenith, m_nZenithType);
}

CSetAutoSaveDlg::CSetAutoSaveDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdAutoSaveCheck, [this] { OnAutoSave(); });
    // The spin steps the interval shown in the edit beside it.
    OnNotify(kIdMinutesSpin, platform::notify::kScroll,
             [this](platform::NotifyInfo& info) { SetDlgItemInt(kIdMinutesEdit, info.item); });
}

bool CSetAutoSaveDlg::OnInitDialog() {
    // Corrected before the controls are set up, so the edit and the spin start from a legal value:
    // a preset of 0 or 500 becomes 5.
    if (m_nAutoSaveMinutes < kMinMinutes || m_nAutoSaveMinutes > kMaxMinutes)
        m_nAutoSaveMinutes = 5;
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    platform::SpinButtonCtrl spin(GetDlgItem(kIdMinutesSpin));
    spin.SetRange(kMinMinutes, kMaxMinutes);
    spin.SetPos(m_nAutoSaveMinutes);
    EnableDlgItem(kIdMinutesEdit, m_bAutoSave != 0);
    EnableDlgItem(kIdMinutesSpin, m_bAutoSave != 0);
    return true;
}

void CSetAutoSaveDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdAutoSaveCheck, m_bAutoSave);
    // The edit is only filled here. Reading it back is left to OnOK, which shows its own range
    // message.
    if (!dx.save())
        DDX_Text(dx, kIdMinutesEdit, m_nAutoSaveMinutes);
}

void CSetAutoSaveDlg::OnAutoSave() {
    // Asks the control itself, because a click alone does not update m_bAutoSave.
    const bool on = IsDlgButtonChecked(kIdAutoSaveCheck) != 0;
    EnableDlgItem(kIdMinutesEdit, on);
    EnableDlgItem(kIdMinutesSpin, on);
}

void CSetAutoSaveDlg::OnOK() {
    bool ok = false;
    const int minutes = GetDlgItemInt(kIdMinutesEdit, &ok);
    if (!ok || minutes < kMinMinutes || minutes > kMaxMinutes) {
        platform::ShowMessage(platform::LoadTranslatedString(kMsgMinutesRange));
        GetDlgItem(kIdMinutesEdit)->setFocus();
        // Returning without the base class OnOK keeps the dialog open, with the focus on the field
        // to correct.
        return;
    }
    // Has to be stored here, since DoDataExchange skips the edit when saving.
    m_nAutoSaveMinutes = minutes;
    Dialog::OnOK();
}

namespace {
// Shared by the clear button and RunUndoSettings; an answer other than OK counts as a refusal.
bool ConfirmClearUndo() {
    return platform::ShowMessage(platform::LoadTranslatedString(CSetUndoDlg::kIdsClearQuestion), {},
                                 platform::PromptButtons::OkCancel,
                                 platform::PromptIcon::Warning) == platform::PromptAnswer::Ok;
}
}  // namespace

CSetUndoDlg::CSetUndoDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdClearHistory, [this] { OnClearHistory(); });
}

bool CSetUndoDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    return true;
}

void CSetUndoDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Radio(dx, kIdEnable, m_nUndoOff);
    DDX_Text(dx, kIdLimit, m_nUndoLimit);
    // The limit is checked even when undo is switched off.
    DDV_MinMaxInt(dx, m_nUndoLimit, kMinLimit, kMaxLimit);
}

void CSetUndoDlg::OnClearHistory() {
    // Without a document nothing is asked or done. Once confirmed, the history is gone even if the
    // dialog is then cancelled.
    if (m_pDoc && ConfirmClearUndo())
        m_pDoc->ClearUndoHistory();
}

bool RunUndoSettings(UndoSettingsTarget& doc, QWidget* parent) {
    CSetUndoDlg dlg(parent);
    // `doc` must outlive the dialog, which keeps only a pointer to it for the clear button.
    dlg.m_pDoc = &doc;
    dlg.m_nUndoOff = doc.UndoOff();
    dlg.m_nUndoLimit = doc.UndoLimit();
    if (dlg.DoModal() != platform::kIdOk)
        return false;
    // Unchanged values need no question and return false, even if the history was cleared from
    // within the dialog.
    if (dlg.m_nUndoOff == doc.UndoOff() && dlg.m_nUndoLimit == doc.UndoLimit())
        return false;
    // Asked for a change of the limit alone too; refusing it drops all the new values.
    if (!ConfirmClearUndo())
        return false;
    // Only the step from enabled to disabled clears the history here; a new limit is left to
    // SetUndoSettings.
    if (doc.UndoOff() == 0 && dlg.m_nUndoOff == 1)
        doc.ClearUndoHistory();
    doc.SetUndoSettings(dlg.m_nUndoOff, dlg.m_nUndoLimit);
    return true;
}

int FontPointSize(int lfHeight, int pixelsPerInch) {
    if (pixelsPerInch <= 0)
        return 0;
    // Heights may be negative, hence the fabs. At 96 pixels per inch, -13 gives 9.75 points, and
    // adding 0.5 before the cast rounds it to 10.
    return int(std::fabs(double(lfHeight) / pixelsPerInch) * 72.0 + 0.5);
}

CSetFontPage::CSetFontPage() : PropertyPage(kIdd) {
    OnClicked(kIdChange, [this] { OnChangeFont(); });
    OnNotify(kIdList, platform::notify::kDblClk, [this](platform::NotifyInfo& info) {
        // OnChangeFont works on the selected row, so the clicked row is selected first. A negative
        // item means no row was hit, and the current selection then applies.
        if (info.item >= 0)
            m_list.SetSelected(info.item);
        OnChangeFont();
    });
}

int CSetFontPage::SetFonts(const LogFont* fonts, const COLORREF* colors, int count) {
    // A negative count copies nothing and one above nine is cut to nine; both arrays must hold at
    // least that many entries. The list is not refreshed, so the records should be set before the
    // page is initialised.
    const int n = std::clamp(count, 0, kFontCount);
    for (int i = 0; i < n; ++i)
        m_records[size_t(i)] = {fonts[i], colors[i]};
    return n;
}

int CSetFontPage::GetFonts(LogFont* fonts, COLORREF* colors, int count) const {
    const int n = std::clamp(count, 0, kFontCount);
    for (int i = 0; i < n; ++i) {
        fonts[i] = m_records[size_t(i)].font;
        colors[i] = m_records[size_t(i)].color;
    }
    return n;
}

bool CSetFontPage::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    m_list.Attach(GetDlgItem(kIdList));
    m_list.SetColorColumn(kColorColumn);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT);
    // Deleting column 0 repeatedly works because the remaining columns move down; it clears
    // whatever columns the control already has.
    while (m_list.GetColumnCount() > 0)
        m_list.DeleteColumn(0);
    for (int c = 0; c < 4; ++c) {
        const std::string title = platform::LoadTranslatedString(kIdsFontColumns[c]);
        m_list.InsertColumn(c, title, platform::LVCFMT_LEFT,
                            m_list.GetStringWidth(title) + kColumnMargin);
    }
    FillList();
    return true;
}

void CSetFontPage::FillList() {
    // Remembered because the rows are deleted and rebuilt; the selection is put back at the end.
    const int selected = m_list.GetNextItem(-1, platform::LVNI_SELECTED);
    m_list.DeleteAllItems();
    for (int i = 0; i < kFontCount; ++i) {
        const Record& r = m_records[size_t(i)];
        // The colour goes in as the row's item data; the colour column gets no text here.
        const int row = m_list.InsertItem(i, platform::LoadTranslatedString(kIdsFontItems[i]),
                                          platform::ItemData(r.color));
        m_list.SetItemText(row, 1, platform::FillMessage("%s", r.font.lfFaceName));
        m_list.SetItemText(row, 2,
                           std::to_string(FontPointSize(r.font.lfHeight, platform::kScreenDpi)));
    }
    // The heading's blanks were meant to make room for the item names; with the fonts here
    // they may fall short, so the column also fits its widest name.
    int names = m_list.GetColumnWidth(0);
    // Starting from the present width means the column can only grow, also over repeated refills.
    for (int i = 0; i < kFontCount; ++i)
        names = std::max(names, m_list.GetStringWidth(m_list.GetItemText(i, 0)) + kColumnMargin);
    m_list.SetColumnWidth(0, names);
    if (selected >= 0)
        m_list.SetSelected(selected);
}

void CSetFontPage::OnChangeFont() {
    const int row = m_list.GetNextItem(-1, platform::LVNI_SELECTED);
    // Rows are inserted in record order, so the row number serves directly as the index into
    // m_records.
    if (row < 0 || row >= kFontCount) {
        platform::ShowMessage(platform::LoadTranslatedString(kMsgSelectItem));
        return;
    }
    Record& r = m_records[size_t(row)];
    platform::FontDialog dialog(ToFont(r.font), r.color, true);
    if (dialog.DoModal() != platform::kIdOk)
        return;
    // Changes only the page's record; the settings receive it when RunFontsAndColors copies the
    // records back.
    TakeFont(r.font, dialog.font());
    r.color = dialog.GetColor();
    FillList();
}

CSetSystemSheet::CSetSystemSheet(QWidget* parent)
    : PropertySheet(platform::LoadTranslatedString(kIdsCaption), parent) {
    // The pages are members of the sheet, so these pointers stay valid while it runs.
    AddPage(&m_fontPage);
    AddPage(&m_colorPage);
}

bool CSetSystemSheet::OnInitDialog() {
    PropertySheet::OnInitDialog();
    // Values are taken over only after OK closes the sheet, so Apply would have nothing to do.
    if (apply_button())
        apply_button()->hide();
    TranslateWindowTexts(this);
    return true;
}

bool RunFontsAndColors(AppSettings& settings, QWidget* parent) {
    CSetSystemSheet sheet(parent);
    // The settings arrays must hold at least kFontCount fonts with their colours, and kColorCount
    // colours for the second page.
    sheet.m_fontPage.SetFonts(settings.fonts, settings.fontColors, CSetFontPage::kFontCount);
    sheet.m_colorPage.SetColors(settings.colors, CSetColorPage::kColorCount);
    if (sheet.DoModal() != platform::kIdOk)
        return false;
    sheet.m_fontPage.GetFonts(settings.fonts, settings.fontColors, CSetFontPage::kFontCount);
    sheet.m_colorPage.GetColors(settings.colors, CSetColorPage::kColorCount);
    return true;
}
