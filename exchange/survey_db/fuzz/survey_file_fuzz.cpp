// Feeds arbitrary bytes to the survey database reader and uses what it accepts: every point,
// the sorted projections and their searches, a change and a save through the work file.
#include <cstddef>
#include <cstdint>

#include "exchange/survey_db/survey_db.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "input.dbs");
    CSurveyDB db(0, false, {fuzzsupport::Folder(), nullptr});
    if (db.Open(path, true) < 0)
        return 0;
    const int n = db.GetCount();
    CSPoint p;
    for (int i = 0; i < n; ++i)
        db.GetPoint(i, &p);
    CSProjection& table = *db.GetTable();
    for (int axis = 0; axis < 3; ++axis) {
        table.SearchSorted(axis, 0, 0.0);
        table.SearchSorted(axis, 1, 0.0);
        if (n > 0)
            table.GetSortedValue(axis, n - 1);
    }
    if (n > 0) {
        db.GetPoint(0, &p);
        db.UpdatePoint(p.name, std::nullopt, std::string("fuzz"));
        db.DeletePoint(p.name);
    }
    db.AddPoint(p);
    const std::string copy = fuzzsupport::Folder() + "copy.dbs";
    db.Save(&copy);
    return 0;
}
