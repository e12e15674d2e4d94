/*
 * Flattens an orientation or a model registration into a plain table of names and flags, which
 * Cells and SharedColumns then read without going back to the source. Each MakeTiePointTable takes
 * the column names first and then asks the source about each point and column by index, so entry k
 * of a row's flags belongs to column k. The table is a snapshot and must be made again after the
 * source changes.
 */
#include "orientation/state/tie_point_table.h"

#include "orientation/elements/model_adjust.h"
#include "orientation/state/orientation.h"

std::vector<std::string> CTiePointTable::Cells(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return {};
    const Row& r = rows[static_cast<size_t>(row)];
    // Four fixed cells come first, so the mark for column k is cell 4 + k.
    std::vector<std::string> cells = {std::to_string(r.index), r.name, r.control ? "*" : "",
                                      std::to_string(r.count)};
    for (char in : r.in)
        cells.push_back(in ? "*" : "");
    return cells;
}

std::vector<char> CTiePointTable::SharedColumns(const std::vector<int>& points) const {
    std::vector<char> shown(columns.size(), 0);
    for (int p : points) {
        if (p < 0 || static_cast<size_t>(p) >= rows.size())
            continue;
        const Row& r = rows[static_cast<size_t>(p)];
        // The fields are public and a row may hold fewer flags than there are columns, so both
        // lengths bound k. Rows {1,0,0} and {0,1,0} give {1,1,0}.
        for (size_t k = 0; k < shown.size() && k < r.in.size(); ++k)
            shown[k] = static_cast<char>(shown[k] || r.in[k]);
    }
    return shown;
}

CTiePointTable MakeTiePointTable(const COrientation& orientation) {
    CTiePointTable table;
    for (const CImage& image : orientation.images)
        table.columns.push_back(image.name);
    const int images = static_cast<int>(table.columns.size());
    for (int i = 0; i < static_cast<int>(orientation.points.size()); ++i) {
        CTiePointTable::Row row;
        row.index = i;
        CXYZ point;
        // A failed lookup leaves the name empty but still adds the row, which keeps row i equal to
        // point i.
        if (orientation.GetPoint(i, point))
            row.name = point.name;
        row.control = orientation.GetPointRow(i) >= 0;
        row.count = orientation.GetImageCount(i);
        for (int k = 0; k < images; ++k)
            row.in.push_back(orientation.GetObservation(i, k) >= 0 ? 1 : 0);
        table.rows.push_back(std::move(row));
    }
    return table;
}

CTiePointTable MakeTiePointTable(const CModelChain& chain) {
    CTiePointTable table;
    for (const CMdlSpace& model : chain.models)
        table.columns.push_back(model.name);
    const int models = static_cast<int>(table.columns.size());
    for (int i = 0; i < static_cast<int>(chain.points.size()); ++i) {
        CTiePointTable::Row row;
        row.index = i;
        CXYZ point;
        if (chain.GetPoint(i, point))
            row.name = point.name;
        // The lookups give an index, and 0 is a valid one, hence the test against zero rather than
        // for truth.
        row.control = chain.GetControlIndex(i) >= 0;
        row.count = chain.GetModelCount(i);
        for (int k = 0; k < models; ++k)
            row.in.push_back(chain.GetIndexInModel(i, k) >= 0 ? 1 : 0);
        table.rows.push_back(std::move(row));
    }
    return table;
}
