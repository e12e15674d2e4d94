// The tie-point tables: every object point of an orientation against every image, or every
// point of a model registration against every model, with its control mark and the number
// of images (models) it lies in. The list dialogs show these cells and hide the columns of
// images that share none of the selected points.
#pragma once

#include <string>
#include <vector>

class COrientation;
class CModelChain;

struct CTiePointTable {
    struct Row {
        int index = 0;  // the point's index in its source
        std::string name;
        bool control = false;
        int count = 0;         // images (models) the point lies in
        std::vector<char> in;  // per image (model): 1 when the point lies in it
    };
    std::vector<std::string> columns;  // the image (model) names
    std::vector<Row> rows;             // row i is point i

    // The texts of a row: index "%d", name, "*" for a control point, count "%d", then "*"
    // per image (model) the point lies in; empty for a row outside the table.
    std::vector<std::string> Cells(int row) const;
    // Per image (model) column: whether one of the points lies in it. Points outside the
    // table are ignored, so with no point every column is hidden.
    std::vector<char> SharedColumns(const std::vector<int>& points) const;
};

CTiePointTable MakeTiePointTable(const COrientation& orientation);
CTiePointTable MakeTiePointTable(const CModelChain& chain);
