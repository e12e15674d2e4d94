// The project document as the project template makes it: the document with the commands
// of the calculation bound (710 and the tool button 1003, 707), which live above the
// project library, and the start of continuous measurement (713 and the tool button 1004),
// which asks with the measurement's dialog 209.
#pragma once

#include "calib/project/bundle_doc.h"

namespace lensfit {

class CCalcBundleDoc : public CBundleDoc {
public:
    CCalcBundleDoc();

    void OnMeasureAllStandardMarks();
};

}  // namespace lensfit
