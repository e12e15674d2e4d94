/*
 * Sorts rows by replacing each row's item data with a pointer to a key record, so that a
 * comparison needs nothing but the two item data values the list hands it. The constructor reads
 * the column's text once and builds the records, Sort picks the comparison for the kind, and the
 * destructor writes the saved item data back. The records belong to the sorter's vectors, so the
 * list's owner must not read item data as its own while a sorter exists.
 */
#include "dialogs/list_sorter.h"

#include <cctype>
#include <cstdlib>

namespace {

int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    // After an equal common part the shorter text comes first: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

template <typename T>
int Order(T x, T y, bool ascending) {
    if (x == y)
        return 0;
    if (ascending)
        return x > y ? 1 : -1;
    return x < y ? 1 : -1;
}

template <typename T>
T* Record(platform::ItemData d) {
    return reinterpret_cast<T*>(d);
}

}  // namespace

CSortListCtrl::CSortListCtrl(platform::ListCtrl* list, int column, int kind)
    : m_pList(list), m_nColumn(column), m_nKind(kind) {
    if (!m_pList)
        return;
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
        const platform::ItemData saved = m_pList->GetItemData(i);
        const std::string text = m_pList->GetItemText(i, m_nColumn);
        platform::ItemData record = saved;
        if (kind == 0) {
            // The vector holds pointers, so a record keeps its address when the vector grows; the
            // list stores that address.
            texts_.push_back(std::make_unique<CSortItem>(text, saved));
            record = reinterpret_cast<platform::ItemData>(texts_.back().get());
        } else if (kind == 1) {
            ints_.push_back(std::make_unique<IntItem>(IntItem{std::atoi(text.c_str()), saved}));
            record = reinterpret_cast<platform::ItemData>(ints_.back().get());
        } else if (kind == 2) {
            reals_.push_back(std::make_unique<RealItem>(RealItem{std::atof(text.c_str()), saved}));
            record = reinterpret_cast<platform::ItemData>(reals_.back().get());
        }
        // For a kind outside 0 to 2 the record still equals the saved value, so the row is
        // unchanged.
        m_pList->SetItemData(i, record);
    }
}

CSortListCtrl::~CSortListCtrl() {
    if (!m_pList || m_nKind < 0 || m_nKind > 2)
        return;
    // Sorting may have moved the rows, but each record carries its own saved value, so the order
    // does not matter. Every row must still hold a record here.
    for (int i = 0; i < m_pList->GetItemCount(); ++i) {
        const platform::ItemData d = m_pList->GetItemData(i);
        if (m_nKind == 0)
            m_pList->SetItemData(i, Record<CSortItem>(d)->m_saved);
        else if (m_nKind == 1)
            m_pList->SetItemData(i, Record<IntItem>(d)->saved);
        else
            m_pList->SetItemData(i, Record<RealItem>(d)->saved);
    }
}

int CSortListCtrl::CompareText(platform::ItemData a, platform::ItemData b, bool ascending) {
    const std::string& x = Record<CSortItem>(a)->m_key;
    const std::string& y = Record<CSortItem>(b)->m_key;
    // Exchanging the arguments reverses the order and leaves equal keys at 0.
    return ascending ? CompareNoCase(x, y) : CompareNoCase(y, x);
}

int CSortListCtrl::CompareInt(platform::ItemData a, platform::ItemData b, bool ascending) {
    return Order(Record<IntItem>(a)->key, Record<IntItem>(b)->key, ascending);
}

int CSortListCtrl::CompareReal(platform::ItemData a, platform::ItemData b, bool ascending) {
    return Order(Record<RealItem>(a)->key, Record<RealItem>(b)->key, ascending);
}

void CSortListCtrl::Sort(bool ascending) {
    if (!m_pList || m_nKind < 0 || m_nKind > 2)
        return;
    auto compare = m_nKind == 0 ? &CompareText : m_nKind == 1 ? &CompareInt : &CompareReal;
    m_pList->SortItems(
        [compare, ascending](platform::ItemData a, platform::ItemData b, platform::ItemData) {
            return compare(a, b, ascending);
        },
        0);
}
