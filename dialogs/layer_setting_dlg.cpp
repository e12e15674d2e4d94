/*
 * Shows the layers in a list and lets the user create, change, merge, delete and switch them, and
 * choose the current one. The handlers edit m_layers directly and note renames and removals in
 * m_renamed and m_deleted, in the order they happen; the drawings themselves are not touched here.
 * A list row leads to its layer through the item data, an index into m_layers. Handlers that add
 * or remove layers must therefore call Refill, while those that change attributes in place only
 * redraw rows with FillRow.
 */
#include "dialogs/layer_setting_dlg.h"

#include <algorithm>

#include "app/constants.h"
#include "app/translate.h"
#include "core/geometry/layer_merge.h"
#include "core/geometry/point_name.h"
#include "dialogs/layer_dlgs.h"
#include "dialogs/option_dlgs.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/framework_strings.h"

namespace {

// The same numbers as CSetDataLayerDlg's messages of these names; keep them equal.
constexpr unsigned kMsgReserved = 10070;
constexpr unsigned kMsgSameLayer = 10148;

constexpr platform::StringEntry kTexts[] = {
    {CLayerDialog::kMsgNoLayerSelected, "No layer is selected."},
    {CLayerDialog::kMsgMultipleSelected, "Multiple layers are selected."},
    {CLayerDialog::kMsgDeleteSelected, "The selected layers will be deleted."},
    {CLayerDialog::kMsgCurrentCannotGo, "Layer '%s' is current layer. It cannot be deleted."},
    {CLayerDialog::kMsgDeleteDrawings, "All Drawings of layer '%s' will be deleted."},
    {CLayerDialog::kMsgCountWrong, "The number of layers is incorrect."},
    {CLayerDialog::kMsgMergeNeedsTwo, "Please select two or more layers, and retry this command."},
    {CLayerDialog::kMsgMergeOverlap,
     "Point '%s' is overlapped in selected layers..\n\nCannot merge layers."},
    {CLayerDialog::kMsgMergeSelected, "The selected layers will be merged."},
    {kMsgReserved, "The following layers are reserved for system. Please change layer.\n\n"},
    {kMsgSameLayer, "There is same layer. Please rename layer."},
    {17298, "  Name  "},
    {17299, "   Color  "},
    {17300, "Line Style"},
    {17301, "Line Width"},
    {17302, " Display  "},
};

std::string Text(unsigned id) {
    return platform::LoadString(id, kTexts);
}

}  // namespace

CLayerDialog::CLayerDialog(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdSetCurrent, [this] { OnSetCurrent(); });
    OnClicked(kIdNew, [this] { OnNew(); });
    OnClicked(kIdChange, [this] { OnChange(); });
    OnClicked(kIdMerge, [this] { OnMerge(); });
    OnClicked(kIdDelete, [this] { OnDelete(); });
    // The list sends the clicked row in the first parameter and the column in the second.
    OnMessage(CPointListCtrl::kMsgClick, [this](platform::WParam w, platform::LParam l) {
        OnListClick(static_cast<int>(w), static_cast<int>(l));
        return platform::LResult{0};
    });
}

bool CLayerDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_list.Attach(GetDlgItem(kIdList));
    m_list.SetExtendedStyle(platform::LVS_EX_FULLROWSELECT | platform::LVS_EX_GRIDLINES);
    // The order here fixes the column numbers 0 to 4 that FillRow writes and OnListClick tests.
    // The margin is added to the width of the translated heading, so a longer translation gets a
    // wider column.
    const struct {
        unsigned text;
        int margin;
    } columns[] = {{17298, 60}, {17299, 20}, {17300, 50}, {17301, 20}, {17302, 20}};
    int col = 0;
    for (const auto& c : columns) {
        const std::string heading = platform::TranslateUiText(Text(c.text));
        m_list.InsertColumn(col++, heading, platform::LVCFMT_CENTER,
                            m_list.GetStringWidth(heading) + c.margin);
    }
    // Needs the attached list and its columns. It also sets m_strCount, which UpdateData(false)
    // then writes along with the current layer's name.
    Refill();
    UpdateData(false);
    return true;
}

void CLayerDialog::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdCurrentLayer, m_strCurrentLayer);
    DDX_Text(dx, kIdCount, m_strCount);
}

// Exact, case-sensitive search giving the first match or -1. OnDelete and OnMerge add the result
// to begin() unchecked, which holds because they pass names taken from m_layers.
int CLayerDialog::FindLayer(const std::string& name) const {
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// True means that the name may be used. An empty name is refused without a message even when
// showMessage is set.
bool CLayerDialog::CheckReserved(const std::string& name, bool showMessage) const {
    if (name.empty())
        return false;
    if (std::find(m_reservedNames.begin(), m_reservedNames.end(), name) == m_reservedNames.end())
        return true;
    if (showMessage) {
        std::string text = Text(kMsgReserved);
        for (const std::string& each : m_reservedNames)
            text += platform::FillMessage("'%s' ", each);
        platform::ShowMessage(text);
    }
    return false;
}

// Starts from the last layer's name, or from "0" when there are no layers or that name is
// reserved, and increments it until no layer has it. If IncrementName returns its input the loop
// stops to avoid running forever, and the name may still be taken. The result is only a proposal;
// OnNew checks what the user confirms.
std::string CLayerDialog::NextFreeLayerName() const {
    std::string name = "0";
    if (!m_layers.empty() && CheckReserved(m_layers.back().name, false))
        name = m_layers.back().name;
    while (FindLayer(name) >= 0) {
        const std::string next = IncrementName(name);
        if (next == name)
            break;
        name = next;
    }
    return name;
}

// Each search starts after the row it is given, so -1 begins at the top and the rows come out in
// ascending order. OnMerge relies on this: the first one is its target.
std::vector<int> CLayerDialog::SelectedRows() const {
    std::vector<int> rows;
    for (int r = m_list.GetNextItem(-1, platform::LVNI_SELECTED); r >= 0;
         r = m_list.GetNextItem(r, platform::LVNI_SELECTED))
        rows.push_back(r);
    return rows;
}

void CLayerDialog::FillRow(int row, const CLayer& layer) {
    m_list.SetItemText(row, 0, layer.name);
    // Guards the index into the colour names; a colour outside 0 to 19 shows an empty cell.
    const bool known = layer.colour >= 0 && layer.colour < 20;
    m_list.SetItemText(
        row, 1, known ? platform::TranslateUiText(constants::kColorNames[layer.colour]) : "");
    m_list.SetItemText(row, 2, layer.lineType);
    m_list.SetItemText(row, 3, std::to_string(layer.width));
    m_list.SetItemText(row, 4, layer.on == 1 ? "ON" : "OFF");
}

void CLayerDialog::Refill() {
    // Does nothing until the list control is attached.
    if (!m_list.IsValid())
        return;
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_layers.size(); ++i) {
        // The item data is the layer's index in m_layers. Erasing a layer makes the indexes of the
        // later rows stale until the next refill.
        const int row = m_list.InsertItem(static_cast<int>(i), m_layers[i].name,
                                          static_cast<platform::ItemData>(i));
        FillRow(row, m_layers[i]);
    }
    UpdateCount();
}

void CLayerDialog::UpdateCount() {
    // The counts differ if a row could not be inserted. The number displayed is the list's, not
    // the vector's.
    if (m_list.GetItemCount() != static_cast<int>(m_layers.size()))
        platform::ShowMessage(Text(kMsgCountWrong));
    m_strCount = std::to_string(m_list.GetItemCount());
    SetDlgItemText(kIdCount, m_strCount);
}

void CLayerDialog::OnSetCurrent() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        platform::ShowMessage(Text(kMsgNoLayerSelected));
        return;
    }
    if (rows.size() > 1) {
        platform::ShowMessage(Text(kMsgMultipleSelected));
        return;
    }
    // A reserved layer cannot become current; CheckReserved shows the reason and the old choice
    // stays.
    const std::string& name = m_layers[m_list.GetItemData(rows.front())].name;
    if (CheckReserved(name, true)) {
        m_strCurrentLayer = name;
        SetDlgItemText(kIdCurrentLayer, name);
    }
}

void CLayerDialog::OnNew() {
    CLayer layer;
    layer.name = NextFreeLayerName();
    CLayerInfoDialog info(this);
    info.SetLayer(layer);
    info.SetEnables(1, 1, 1, 1, 1);
    // Cancel leaves the loop with nothing changed. A refused name reopens the dialog with the
    // values just entered, and an accepted layer also becomes the current one.
    while (info.DoModal() == platform::kIdOk) {
        info.GetLayer(layer);
        if (!CheckReserved(layer.name, true)) {
            info.SetLayer(layer);
            continue;
        }
        if (FindLayer(layer.name) >= 0) {
            platform::ShowMessage(Text(kMsgSameLayer));
            info.SetLayer(layer);
            continue;
        }
        m_layers.push_back(layer);
        m_strCurrentLayer = layer.name;
        Refill();
        SetDlgItemText(kIdCurrentLayer, m_strCurrentLayer);
        return;
    }
}

void CLayerDialog::OnChange() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        platform::ShowMessage(Text(kMsgNoLayerSelected));
        return;
    }
    const bool single = rows.size() == 1;
    // A copy, so the dialog's values reach the real layers only after OK and only for the ticked
    // attributes.
    CLayer layer = m_layers[m_list.GetItemData(rows.front())];
    // Several layers cannot share one name, so it is blanked and its field disabled below. The
    // other fields start with the values of the topmost selected layer.
    if (!single)
        layer.name.clear();
    CLayerInfoDialog info(this);
    info.SetLayer(layer);
    info.SetEnables(single ? 1 : 0, 1, 1, 1, 1);
    for (;;) {
        if (info.DoModal() != platform::kIdOk)
            return;
        info.GetLayer(layer);
        const int other = FindLayer(layer.name);
        // Finding the layer itself is no clash: the user may keep the name and change other
        // attributes. For several layers the name is ignored, so the test is skipped.
        if (single && other >= 0 && other != static_cast<int>(m_list.GetItemData(rows.front()))) {
            platform::ShowMessage(Text(kMsgSameLayer));
            info.SetLayer(layer);
            continue;
        }
        break;
    }
    int name = 0, colour = 0, lineStyle = 0, width = 0, display = 0;
    // Ticking only the width for three selected rows changes three widths and leaves their
    // colours, line types and display states as they were.
    info.GetApplyFlags(name, colour, lineStyle, width, display);
    for (int row : rows) {
        CLayer& target = m_layers[m_list.GetItemData(row)];
        if (single && name && layer.name != target.name) {
            // The old name must be recorded and compared with the current layer before target.name
            // is overwritten. Renaming A to B and later B to C leaves the pairs (A, B) and (B, C),
            // so they have to be applied in order.
            m_renamed.emplace_back(target.name, layer.name);
            if (m_strCurrentLayer == target.name)
                m_strCurrentLayer = layer.name;
            target.name = layer.name;
        }
        if (display)
            target.on = layer.on;
        if (colour)
            target.colour = layer.colour;
        if (lineStyle)
            target.lineType = layer.lineType;
        if (width)
            target.width = layer.width;
        FillRow(row, target);
    }
    SetDlgItemText(kIdCurrentLayer, m_strCurrentLayer);
}

void CLayerDialog::OnDelete() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        platform::ShowMessage(Text(kMsgNoLayerSelected));
        return;
    }
    if (platform::ShowMessage(Text(kMsgDeleteSelected), {}, platform::PromptButtons::YesNo) !=
        platform::PromptAnswer::Yes)
        return;
    // Names are collected before anything is erased, because erasing shifts the indexes in the
    // item data. With A, B, C and rows 1 and 2 selected, removing B moves C to index 1, and index
    // 2 would lie past the end.
    std::vector<std::string> names;
    for (int row : rows)
        names.push_back(m_layers[m_list.GetItemData(row)].name);
    bool deleteAll = false;
    for (const std::string& name : names) {
        // The current layer is skipped with a message and the remaining ones are still handled.
        if (name == m_strCurrentLayer) {
            platform::ShowMessage(platform::FillMessage(Text(kMsgCurrentCannotGo), name));
            continue;
        }
        // Asks only about layers reported as used, and no more once "delete all" was chosen.
        // Without an m_isLayerUsed function there is no question at all.
        if (!deleteAll && m_isLayerUsed && m_isLayerUsed(name)) {
            CSelectDelLayerDlg ask(this);
            ask.m_strMessage = platform::FillMessage(Text(kMsgDeleteDrawings), name);
            // Cancel stops the loop, but layers already removed stay removed, so the refill below
            // is still needed. "No" spares just this layer.
            if (ask.DoModal() != platform::kIdOk)
                break;
            if (ask.m_nAnswer == CSelectDelLayerDlg::kNo)
                continue;
            deleteAll = ask.m_nAnswer == CSelectDelLayerDlg::kDeleteAll;
        }
        m_deleted.push_back(name);
        m_layers.erase(m_layers.begin() + FindLayer(name));
    }
    Refill();
}

void CLayerDialog::OnMerge() {
    const std::vector<int> rows = SelectedRows();
    if (rows.size() < 2) {
        platform::ShowMessage(Text(kMsgMergeNeedsTwo));
        return;
    }
    std::vector<std::string> names;
    for (int row : rows)
        names.push_back(m_layers[m_list.GetItemData(row)].name);
    // The topmost selected layer absorbs the others and keeps its own attributes.
    const std::string target = names.front();
    // Without points the overlap test is skipped. The renames are passed too, since changes made
    // in this dialog have not been applied to the points here. A non-empty result is the name of
    // the clashing point and stops the merge before the user is asked.
    if (m_pPoints) {
        const std::string clash = FindMergeOverlap(*m_pPoints, m_renamed, names);
        if (!clash.empty()) {
            platform::ShowMessage(platform::FillMessage(Text(kMsgMergeOverlap), clash));
            return;
        }
    }
    if (platform::ShowMessage(Text(kMsgMergeSelected), {}, platform::PromptButtons::YesNo) !=
        platform::PromptAnswer::Yes)
        return;
    // Merging A, B and C adds (B, A) and (C, A) to m_renamed and B and C to m_deleted, and A
    // remains. If C was the current layer, A takes its place.
    for (const std::string& name : names) {
        if (m_strCurrentLayer == name)
            m_strCurrentLayer = target;
        // The target keeps its drawings; recording it as renamed to itself would only
        // rename its TINs.
        if (name == target)
            continue;
        // A merged layer goes into both lists, while OnDelete writes only to m_deleted; the pair
        // is what tells the two cases apart.
        m_renamed.emplace_back(name, target);
        m_deleted.push_back(name);
        m_layers.erase(m_layers.begin() + FindLayer(name));
    }
    Refill();
    SetDlgItemText(kIdCurrentLayer, m_strCurrentLayer);
}

// Only a click in the display column of a selected row acts.
void CLayerDialog::OnListClick(int row, int column) {
    if (column != 4 || row < 0 || !m_list.IsSelected(row))
        return;
    m_list.SetPassClick(false);
    for (int r : SelectedRows()) {
        CLayer& layer = m_layers[m_list.GetItemData(r)];
        // Each selected layer flips its own state rather than taking that of the clicked row: ON,
        // OFF, ON becomes OFF, ON, OFF.
        layer.on = layer.on == 1 ? 0 : 1;
        FillRow(r, layer);
    }
}
