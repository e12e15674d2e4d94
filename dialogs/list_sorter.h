// Sorts the rows of a report list by the text of one column, as text (ignoring case),
// as integers or as floating-point numbers. While the sorter lives every row's item
// data points at its key record; destroying the sorter puts the item data back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

class CSortListCtrl {
public:
    // `kind`: 0 text, 1 integer (the text's leading integer, 0 without one), 2
    // floating point (the leading number, 0 without one).
    CSortListCtrl(platform::ListCtrl* list, int column, int kind);
    virtual ~CSortListCtrl();
    CSortListCtrl(const CSortListCtrl&) = delete;
    CSortListCtrl& operator=(const CSortListCtrl&) = delete;

    void Sort(bool ascending);

    class CSortItem {
    public:
        CSortItem(std::string key, platform::ItemData saved)
            : m_key(std::move(key)), m_saved(saved) {}
        virtual ~CSortItem() = default;
        std::string m_key;
        platform::ItemData m_saved;
    };
    struct IntItem {
        int key;
        platform::ItemData saved;
    };
    struct RealItem {
        double key;
        platform::ItemData saved;
    };

    // The comparisons the list calls with two rows' item data.
    static int CompareText(platform::ItemData a, platform::ItemData b, bool ascending);
    static int CompareInt(platform::ItemData a, platform::ItemData b, bool ascending);
    static int CompareReal(platform::ItemData a, platform::ItemData b, bool ascending);

private:
    platform::ListCtrl* m_pList;
    int m_nColumn;
    int m_nKind;
    std::vector<std::unique_ptr<CSortItem>> texts_;
    std::vector<std::unique_ptr<IntItem>> ints_;
    std::vector<std::unique_ptr<RealItem>> reals_;
};
