/*
 * Turns a result state and the nine result values into display texts for the result dialog.
 */
#include "calib/calc/result_texts.h"

#include "calib/calc/calc_messages.h"
#include "calib/core/text_io.h"

namespace lensfit {

std::string ResultValueText(double value) {
    // The comparison is exact because -1 is a marker and not a measurement; another negative
    // value, such as -0.5, prints as a number.
    return value == -1.0 ? CalcText(kIdsNoValue) : FormatText("%.4lf", value);
}

bool MakeResultTexts(int resultState, const CResultValues& values, CResultTexts& out) {
    switch (resultState) {
        case kStateNotCalculated:
        case kStateCancelled:
            out.judge = CalcText(kIdsNoValue);
            out.message = CalcText(kIdsNotCompleted);
            break;
        case kStateOk:
            out.judge = CalcText(kIdsJudgeOk);
            out.message = CalcText(kMsgCalibrationSucceeded);
            break;
        case kStateNg:
            out.judge = CalcText(kIdsJudgeNg);
            out.message = CalcText(kMsgTakePicturesAgain);
            break;
        default:
            return false;
    }
    // Reached only for a known state, so an unknown one leaves the output untouched.
    for (size_t i = 0; i < values.size(); ++i)
        out.values[i] = ResultValueText(values[i]);
    return true;
}

}  // namespace lensfit
