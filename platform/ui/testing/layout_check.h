// Finds the controls of a window whose text does not fit them, measured with the
// control's own font and the text area its style gives it: a static text's lines
// (wrapped when the control wraps), a button's label inside its frame and margin, a
// check box's or radio button's label beside its indicator, a group box's title
// inside its frame, and the text line of edits, combos and spin boxes.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace platform::testing {

struct ClippedText {
    int control_id = -1;
    std::string text;
    int need_width = 0, need_height = 0;  // pixels the text needs
    int have_width = 0, have_height = 0;  // pixels of the control's text area
};

// Every visible control of `window` (its direct children) whose text is clipped.
std::vector<ClippedText> FindClippedTexts(QWidget& window);

// "control 1252 "Message String": needs 96x13 px, has 80x13" for a failure message.
std::string Describe(const ClippedText& clip);

}  // namespace platform::testing
