/*
 * Runs two dialogs: one edits a layer's attributes, the other picks a layer from a combo box or
 * creates a new one. Attributes are copied into the first dialog with SetLayer and read back with
 * GetLayer after OK, so cancelling leaves the caller's layer alone. The second works directly on
 * the caller's vector through a pointer and ties the combo index to the vector index. Creating a
 * layer chains both: a free name is proposed, the attribute dialog reopens until the name passes
 * the checks, and the layer is appended.
 */
#include "dialogs/layer_dlgs.h"

#include <QWidget>

#include "app/translate.h"
#include "dialogs/app_link.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace {

constexpr const char* kLineTypes[] = {"CONTINUOUS", "DOT", "DASHED", "DASHDOT", "DIVIDE"};
// Entry 17 of kLayerColors, RGB 166, 202, 240.
constexpr int kNewLayerColour = 17;

// `at` must not exceed s.size(), or compare throws. A tail shorter than `what` simply does not
// match.
bool StartsWith(const std::string& s, size_t at, std::string_view what) {
    return s.compare(at, what.size(), what) == 0;
}

}  // namespace

std::string NormalizeLayerName(const std::string& name) {
    // Trim ASCII blanks and ideographic spaces at both ends.
    size_t b = 0, e = name.size();
    // An ideographic space takes three bytes in UTF-8, hence the length test before the
    // comparison. b never passes e, so e - b cannot wrap around; a name of blanks alone ends with
    // b == e and gives an empty result.
    for (;;) {
        if (b < e && (name[b] == ' ' || name[b] == '\t'))
            ++b;
        else if (e - b >= 3 && StartsWith(name, b, platform::kIdeographicSpace))
            b += 3;
        else
            break;
    }
    for (;;) {
        if (e > b && (name[e - 1] == ' ' || name[e - 1] == '\t'))
            --e;
        else if (e - b >= 3 && StartsWith(name, e - 3, platform::kIdeographicSpace))
            e -= 3;
        else
            break;
    }
    // Each inner space becomes one underscore, whatever its byte length, and runs are not
    // collapsed: " A  B " gives "A__B". A tab inside the name is kept, as only the ends are
    // trimmed of tabs.
    std::string out;
    for (size_t i = b; i < e;) {
        if (name[i] == ' ') {
            out += '_';
            ++i;
        } else if (e - i >= 3 && StartsWith(name, i, platform::kIdeographicSpace)) {
            out += '_';
            i += 3;
        } else {
            out += name[i++];
        }
    }
    return out;
}

// ---- layer information ----

CLayerInfoDialog::CLayerInfoDialog(QWidget* parent) : Dialog(kIdd, parent) {
    for (int id : {kIdCheckName, kIdCheckColor, kIdCheckLineStyle, kIdCheckWidth, kIdCheckDisplay})
        OnClicked(id, [this] { OnCheckBox(); });
}

void CLayerInfoDialog::SetLayer(const CLayer& layer) {
    m_strName = layer.name;
    m_strLineType = layer.lineType;
    m_nColor = layer.colour;
    // m_nOff is the index of the chosen radio button, so it runs opposite to layer.on: on 1 gives
    // button 0 (ON), and a value other than 1 gives button 1 (OFF).
    m_nOff = layer.on == 1 ? 0 : 1;
    m_strWidth = std::to_string(layer.width);
}

void CLayerInfoDialog::GetLayer(CLayer& layer) const {
    layer.name = m_strName;
    layer.lineType = m_strLineType;
    layer.colour = m_nColor;
    layer.on = m_nOff == 0 ? 1 : 0;
    // The width field is text, so it may hold no number. strtol then leaves end at the start and
    // the width becomes 0; "5x" gives 5.
    char* end = nullptr;
    const long w = std::strtol(m_strWidth.c_str(), &end, 10);
    layer.width = end == m_strWidth.c_str() ? 0 : int(w);
}

void CLayerInfoDialog::SetEnables(int name, int colour, int lineStyle, int width, int display) {
    m_nAllowName = name;
    m_nAllowColor = colour;
    m_nAllowLineStyle = lineStyle;
    m_nAllowWidth = width;
    m_nAllowDisplay = display;
}

void CLayerInfoDialog::GetApplyFlags(int& name, int& colour, int& lineStyle, int& width,
                                     int& display) const {
    // An attribute counts only when the caller allowed it and its box is ticked; && reduces each
    // pair to 0 or 1.
    name = m_nAllowName && m_bName;
    colour = m_nAllowColor && m_bColor;
    lineStyle = m_nAllowLineStyle && m_bLineStyle;
    width = m_nAllowWidth && m_bWidth;
    display = m_nAllowDisplay && m_bDisplay;
}

bool CLayerInfoDialog::OnInitDialog() {
    // The combo boxes get their entries before the base class runs, so that the stored colour,
    // line type and width have something to match when they reach the controls.
    m_colorCombo.Attach(GetDlgItem(kIdColor));
    m_colorCombo.AddColors(0, 19);
    platform::ComboBox lineTypes(GetDlgItem(kIdLineType));
    for (const char* t : kLineTypes)
        lineTypes.AddString(t);
    platform::ComboBox widths(GetDlgItem(kIdWidth));
    for (int w = 0; w <= 10; ++w)
        widths.AddString(std::to_string(w));
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    UpdateEnables();
    return true;
}

void CLayerInfoDialog::DoDataExchange(platform::DataExchange& dx) {
    DDX_Check(dx, kIdCheckColor, m_bColor);
    DDX_Check(dx, kIdCheckDisplay, m_bDisplay);
    DDX_Check(dx, kIdCheckName, m_bName);
    DDX_Check(dx, kIdCheckLineStyle, m_bLineStyle);
    DDX_Check(dx, kIdCheckWidth, m_bWidth);
    DDX_Radio(dx, kIdOn, m_nOff);
    DDX_Text(dx, kIdName, m_strName);
    DDV_MaxChars(dx, m_strName, kMaxName);
    DDX_CBString(dx, kIdLineType, m_strLineType);
    DDX_CBIndex(dx, kIdColor, m_nColor);
    DDX_CBString(dx, kIdWidth, m_strWidth);
}

void CLayerInfoDialog::UpdateEnables() {
    const struct {
        int check, allow, value;
        std::initializer_list<int> fields;
    } rows[] = {
        {kIdCheckName, m_nAllowName, m_bName, {kIdName}},
        {kIdCheckColor, m_nAllowColor, m_bColor, {kIdColor}},
        {kIdCheckLineStyle, m_nAllowLineStyle, m_bLineStyle, {kIdLineType}},
        {kIdCheckWidth, m_nAllowWidth, m_bWidth, {kIdWidth}},
        {kIdCheckDisplay, m_nAllowDisplay, m_bDisplay, {kIdOn, kIdOff}},
    };
    // The box follows the allowance alone, while its fields also need the tick. With allow 1 and
    // value 0 the box can be clicked but its field is grey; with allow 0 both are grey.
    for (const auto& r : rows) {
        EnableDlgItem(r.check, r.allow == 1);
        for (int id : r.fields)
            EnableDlgItem(id, r.allow == 1 && r.value == 1);
    }
}

void CLayerInfoDialog::OnCheckBox() {
    // The new ticks must be read into the m_b members first, because UpdateEnables works from
    // those and not from the controls.
    UpdateData(true);
    UpdateEnables();
    update();
}

void CLayerInfoDialog::OnOK() {
    if (!UpdateData(true))
        return;
    // An empty name is refused only while the name is being edited. CLayerDialog clears it when
    // changing several layers at once, and this message must not block that case.
    m_strName = NormalizeLayerName(m_strName);
    if (m_strName.empty() && m_nAllowName && m_bName) {
        platform::ShowMessage(platform::LoadTranslatedString(kMsgInvalidName));
        return;
    }
    // Puts the normalised name back in the field before the last check, so that field and member
    // agree if the dialog stays open.
    SetDlgItemText(kIdName, m_strName);
    if (!CheckFileName(m_strName))
        return;
    Dialog::OnOK();
}

// ---- layer choice ----

CSetDataLayerDlg::CSetDataLayerDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdNewLayer, [this] { OnNewLayer(); });
}

// The vector is kept by pointer and must outlive the dialog. Call this before the dialog opens,
// since the combo box is filled during its initialisation.
void CSetDataLayerDlg::SetLayers(std::vector<CLayer>* layers, const std::string& proposed) {
    m_pLayers = layers;
    m_strLayer = proposed;
}

// Gives an empty string when no layers were set or nothing valid is selected. The index is right
// because FillLayerNames adds the names in vector order.
std::string CSetDataLayerDlg::GetSelectedLayerName() const {
    if (!m_pLayers || m_nLayer < 0 || size_t(m_nLayer) >= m_pLayers->size())
        return {};
    return (*m_pLayers)[size_t(m_nLayer)].name;
}

std::string CSetDataLayerDlg::MakeNewLayerName(const std::vector<CLayer>& layers) {
    // With layers "1" and "3" the answer is "2". The loop ends because a finite list cannot hold
    // every number's name.
    for (int n = 1;; ++n) {
        const std::string name = std::to_string(n);
        bool used = false;
        for (const CLayer& l : layers)
            used = used || l.name == name;
        if (!used)
            return name;
    }
}

bool CSetDataLayerDlg::CheckLayerName(const std::string& name) {
    if (name.empty())
        return false;
    const std::vector<std::string> reserved = ReservedLayerNames();
    for (const std::string& r : reserved) {
        // The match is exact, so a name differing in case passes. One hit is enough to refuse, and
        // the message then lists all the reserved names, not just the one entered.
        if (r != name)
            continue;
        std::string text = platform::LoadTranslatedString(kMsgReserved);
        for (const std::string& each : reserved)
            text += platform::FillMessage("'%s' ", each);
        platform::ShowMessage(text);
        return false;
    }
    return true;
}

bool CSetDataLayerDlg::LayerExists(const std::vector<CLayer>& layers, const std::string& name) {
    for (const CLayer& l : layers) {
        if (l.name == name) {
            platform::ShowMessage(platform::LoadTranslatedString(kMsgSameLayer));
            return true;
        }
    }
    return false;
}

bool CSetDataLayerDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    FillLayerCombo();
    return true;
}

void CSetDataLayerDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_CBIndex(dx, kIdLayer, m_nLayer);
}

void CSetDataLayerDlg::FillLayerNames(QWidget* comboBox, const std::vector<CLayer>* layers,
                                      const std::string& current) {
    platform::ComboBox combo(comboBox);
    combo.ResetContent();
    if (layers)
        for (const CLayer& l : *layers)
            combo.AddString(l.name);
    combo.SetCurSel(combo.FindStringExact(-1, current));
}

void CSetDataLayerDlg::FillLayerCombo() {
    FillLayerNames(GetDlgItem(kIdLayer), m_pLayers, m_strLayer);
    // Reads the new selection back into m_nLayer, which GetSelectedLayerName uses; otherwise it
    // would keep the index from before the refill.
    UpdateData(true);
}

// The proposal is a copy, so the caller finds the accepted layer at layers.back(). GetApplyFlags
// is not consulted: an unticked box locks its field, but the new layer still takes the value in
// it. Appending may reallocate the vector, so references to its elements must not be held across
// this call.
bool CSetDataLayerDlg::AskNewLayer(QWidget* parent, std::vector<CLayer>& layers, CLayer proposal) {
    CLayerInfoDialog info(parent);
    info.SetLayer(proposal);
    info.SetEnables(1, 1, 1, 1, 1);
    for (;;) {
        if (info.DoModal() != platform::kIdOk)
            return false;
        info.GetLayer(proposal);
        if (!CheckLayerName(proposal.name) || LayerExists(layers, proposal.name)) {
            info.SetLayer(proposal);  // opens again with what was entered
            continue;
        }
        break;
    }
    // The layer stays in the model even when the asking dialog is cancelled afterwards.
    layers.push_back(proposal);
    return true;
}

void CSetDataLayerDlg::OnNewLayer() {
    if (!m_pLayers)
        return;
    CLayer layer;
    layer.name = MakeNewLayerName(*m_pLayers);
    layer.lineType = "CONTINUOUS";
    layer.colour = kNewLayerColour;
    if (!AskNewLayer(this, *m_pLayers, layer))
        return;
    // Taken from the vector because `layer` still holds the proposed name, not the one the user
    // entered. It must be set before the refill, which selects m_strLayer.
    m_strLayer = m_pLayers->back().name;
    FillLayerCombo();
    if (QWidget* ok = GetDlgItem(platform::kIdOk))
        ok->setFocus();
}

// With "SURFACE-1" and "SURFACE-3" present the result is "SURFACE-2".
std::string MakeSurfaceLayerName(const std::vector<CLayer>& layers) {
    for (int n = 1;; ++n) {
        const std::string name = "SURFACE-" + std::to_string(n);
        bool used = false;
        for (const CLayer& l : layers)
            used = used || l.name == name;
        if (!used)
            return name;
    }
}

bool AskNewSurfaceLayer(QWidget* parent, std::vector<CLayer>& layers) {
    CLayer layer;
    layer.name = MakeSurfaceLayerName(layers);
    layer.lineType = "CONTINUOUS";
    layer.colour = kNewLayerColour;
    return CSetDataLayerDlg::AskNewLayer(parent, layers, layer);
}
