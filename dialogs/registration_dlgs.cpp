#include "dialogs/registration_dlgs.h"

#include <QPushButton>

#include <algorithm>
#include <filesystem>

#include "app/translate.h"
#include "model/orientation/model_registration.h"
#include "platform/base/file.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/ui/dialogs.h"

namespace {

bool SameModelPath(const std::string& a, const std::string& b) {
    return platform::EqualsNoCase(std::filesystem::path(a).lexically_normal().string(),
                                  std::filesystem::path(b).lexically_normal().string());
}

bool HoldsModelPath(const std::vector<std::string>& list, const std::string& path) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& p) { return SameModelPath(p, path); });
}

}  // namespace

std::vector<std::string> FindModelFiles(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code error;
    const std::filesystem::path root(folder);
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        if (it.depth() >= 2)
            it.disable_recursion_pending();
        if (!it->is_regular_file(error))
            continue;
        if (platform::EqualsNoCase(it->path().extension().string(), ".swm"))
            out.push_back(it->path().lexically_normal().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

CSetRegistDlg::CSetRegistDlg(QWidget* parent) : Dialog(kIdd, parent) {}

bool CSetRegistDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    SetDlgItemText(kIdCurrent, m_strCurrentModel);
    OnClicked(kIdBrowse, [this] { OnBrowse(); });
    OnClicked(kIdAdd, [this] { OnAdd(); });
    OnClicked(kIdRemove, [this] { OnRemove(); });
    SetPlace(m_strPlace);
    return true;
}

void CSetRegistDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdSources, m_sourceList);
    platform::DDX_Control(dx, kIdRegistered, m_registeredList);
}

void CSetRegistDlg::SetPlace(const std::string& folder) {
    m_strPlace = folder.empty() ? folder
                                : platform::WithTrailingSlash(
                                      std::filesystem::path(folder).lexically_normal().string());
    m_sources.clear();
    if (!m_strPlace.empty())
        for (const std::string& p : FindModelFiles(m_strPlace))
            if (!SameModelPath(p, m_strCurrentModelPath) && !HoldsModelPath(m_registered, p))
                m_sources.push_back(p);
    SetDlgItemText(kIdPlace, m_strPlace);
    Fill();
}

void CSetRegistDlg::Fill() {
    m_sourceList.ResetContent();
    for (const std::string& p : m_sources)
        m_sourceList.AddString(p);
    m_registeredList.ResetContent();
    for (const std::string& p : m_registered)
        m_registeredList.AddString(p);
}

void CSetRegistDlg::OnBrowse() {
    platform::FileDialog dlg(true, "swm", {}, "Model Files(*.swm)|*.swm|All Files(*.*)|*.*||");
    if (!m_strPlace.empty())
        dlg.request().initial_folder = m_strPlace;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    // A model file lies in its own folder: the place is the folder that holds that folder.
    const std::filesystem::path chosen(dlg.GetPathName());
    SetPlace(chosen.parent_path().parent_path().string());
}

void CSetRegistDlg::OnAdd() {
    std::vector<int> rows = m_sourceList.GetSelItems();
    if (rows.empty() && m_sourceList.GetCurSel() >= 0)
        rows.push_back(m_sourceList.GetCurSel());
    std::sort(rows.rbegin(), rows.rend());
    std::vector<std::string> moved;
    for (int r : rows)
        if (r >= 0 && r < static_cast<int>(m_sources.size())) {
            moved.insert(moved.begin(), m_sources[static_cast<size_t>(r)]);
            m_sources.erase(m_sources.begin() + r);
        }
    m_registered.insert(m_registered.end(), moved.begin(), moved.end());
    Fill();
}

void CSetRegistDlg::OnRemove() {
    std::vector<int> rows = m_registeredList.GetSelItems();
    if (rows.empty() && m_registeredList.GetCurSel() >= 0)
        rows.push_back(m_registeredList.GetCurSel());
    std::sort(rows.rbegin(), rows.rend());
    for (int r : rows)
        if (r >= 0 && r < static_cast<int>(m_registered.size())) {
            m_sources.push_back(m_registered[static_cast<size_t>(r)]);
            m_registered.erase(m_registered.begin() + r);
        }
    std::sort(m_sources.begin(), m_sources.end());
    Fill();
}

namespace {

class CRegistResultSheet : public platform::PropertySheet {
public:
    CRegistResultSheet(const std::string& title, QWidget* parent)
        : PropertySheet(title, parent, 0) {
        AddPage(&page);
    }
    CReportRegistPage3 page;

protected:
    bool OnInitDialog() override {
        PropertySheet::OnInitDialog();
        if (apply_button())
            apply_button()->hide();
        TranslateWindowTexts(this);
        return true;
    }
};

}  // namespace

bool CReportRegistPage3::OnInitDialog() {
    PropertyPage::OnInitDialog();
    TranslateDialogTexts(this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT |
                            platform::LVS_EX_GRIDLINES);
    struct Column {
        const char* header;
        int margin;
    };
    constexpr Column kColumns[] = {{"Model Name", 50}, {"Omega[deg]", 40}, {"Phi[deg]", 40},
                                   {"Kappa[deg]", 40}, {"X0[m]", 40},      {"Y0[m]", 40},
                                   {"Z0[m]", 40}};
    int col = 0;
    for (const Column& c : kColumns) {
        m_list.InsertColumn(col, c.header,
                            col == 0 ? platform::LVCFMT_LEFT : platform::LVCFMT_RIGHT,
                            m_list.GetStringWidth(c.header) + c.margin);
        ++col;
    }
    if (!chain_)
        return true;
    int row = 0;
    for (const std::vector<std::string>& cells : RegistrationTransformRows(*chain_, surveying_)) {
        m_list.InsertItem(row, cells.empty() ? std::string() : cells[0]);
        for (size_t k = 1; k < cells.size(); ++k)
            m_list.SetItemText(row, static_cast<int>(k), cells[k]);
        ++row;
    }
    return true;
}

void CReportRegistPage3::DoDataExchange(platform::DataExchange& dx) {
    PropertyPage::DoDataExchange(dx);
    platform::DDX_Control(dx, kIdList, m_list);
}

bool RunRegistrationResults(const CModelChain& chain, bool surveying, QWidget* parent) {
    CRegistResultSheet sheet(platform::LoadTranslatedString(registration_text::kResultsTitle),
                             parent);
    sheet.page.SetOrientation(&chain, surveying);
    return sheet.DoModal() == platform::kIdOk;
}
