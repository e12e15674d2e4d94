// The field codes of the job files and the machinery that takes their text apart.
#include <algorithm>
#include <cmath>

#include "core/geometry/angles.h"
#include "exchange/job/job_data_set.h"
#include "instrument/geometry/angles.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace {

// Holds the codes of both job file formats in one array addressed by slot number: the first
// kJobFirstTableSize slots are the first table, the rest the second. The constructor fills them by
// position, so an entry added or removed in the middle would renumber the codes behind it in that
// table, and calls that name a code by number would look for the wrong text.
struct CodeTables {
    std::string codes[kJobCodeCount];

    CodeTables() {
        static const char* const kFirst[] = {
            "_!!", "_t\"", "_!%", "_!&",  "_!#",   "_!$",  "_t(",  "_t)",  "_tu", "_!*", "_!+",
            "_!,", "_t'",  "_!.", "_!/",  "_!-",   "_!?",  "_!@",  "_!R",  "_tv", "_ ?", "_ R",
            "_ <", "_ U",  "_ B", "_ (",  "_ *",   "_ )",  "_ '",  "_ +",  "_ /", "_0.", "_1.",
            "_ x", "_ y",  "_ z", "_t (", "_t *:", "_t /", "_t +", "_t *", "_t !"};
        int n = 0;
        for (const char* code : kFirst)
            codes[n++] = code;
        // The "_r" codes lie in two runs, slots 42 to 73 here and 122 to 137 after the "_s" codes.
        // Joining the runs would renumber the "_s" slots.
        for (char c = 0x20; c <= 0x3F; ++c)
            codes[n++] = std::string("_r") + c;
        for (char c = 0x20; c <= 0x4F; ++c)
            codes[n++] = std::string("_s") + c;
        for (char c = 0x40; c <= 0x4F; ++c)
            codes[n++] = std::string("_r") + c;
        codes[n++] = "_ l";  // slot 138; 139 to 153 stay empty

        static const char* const kSecondHead[] = {"t{",  "_0o", "_t\"", "_!%", "_!&", "_t(", "_t)",
                                                  "_tu", "_0p", "_0q",  "_0l", "_0k", "_0*", "_!,",
                                                  "_0g", "_!/", "_0t",  "_0s", "_0n", "_0m", "_ v",
                                                  "_ w", "_0i", "_0j",  "_0r"};
        static const char* const kSecondTail[] = {"_!+", "_ x", "_ y", "_ z", "_ a", "_ r",
                                                  "_ b", "_ c", "_ d", "_ t", "_ e", "_0.",
                                                  "_1.", "_ x", "_ y", "_ z"};
        // Skips the empty slots, so that the second table starts at its fixed offset.
        n = kJobFirstTableSize;
        for (const char* code : kSecondHead)
            codes[n++] = code;
        for (char c = 'a'; c <= 'p'; ++c)
            codes[n++] = std::string("_1") + c;
        // "_ x", "_ y" and "_ z" stand twice in this list. A search by text returns the earlier
        // slot, so the later three are reached by number only.
        for (const char* code : kSecondTail)
            codes[n++] = code;
    }
};

const CodeTables& Tables() {
    static const CodeTables tables;
    return tables;
}

// CString::Mid: the characters from pos on, at most count of them; empty past the end.
using platform::Mid;

int IntegerValue(const std::string& s) {
    return platform::AtoI(s.c_str());
}
double DecimalValue(const std::string& s) {
    return platform::AtoF(s.c_str());
}

// Tries the longest prefix first, so "_t *:0" gives the slot of "_t *:" and not that of "_t *".
// Among equal codes the lowest slot wins. The result counts from first, not from the start of the
// array.
int FindInTable(const std::string& s, int first, int count) {
    const std::string* codes = Tables().codes + first;
    for (size_t n = s.size(); n >= 2; --n)
        for (int slot = 0; slot < count; ++slot)
            if (!codes[slot].empty() && codes[slot].size() == n &&
                s.compare(0, n, codes[slot]) == 0)
                return slot;
    return -1;
}

}  // namespace

// An index out of range gives the empty string, which SplitAtCode and GetCodedValue both take as
// no code.
const std::string& JobCode(int index) {
    static const std::string kNone;
    if (index < 0 || index >= kJobCodeCount)
        return kNone;
    return Tables().codes[index];
}

// Joins the lines without a separator, so a field may run on into the next line. codePageBytes
// counts the bytes before the conversion to UTF-8, since out's size can differ once names hold
// double-byte characters.
int CJobDataSet::ReadFlatText(platform::StdioFile* file, std::string* out, size_t* codePageBytes) {
    out->clear();
    size_t bytes = 0;
    std::string line;
    std::string kept;
    while (file->ReadString(line)) {
        kept.clear();
        // Control bytes below 0x40 never stand inside a double-byte character.
        for (char c : line)
            if (c != 2 && c != 3 && c != 10 && c != 13)
                kept += c;
        if (kept.size() <= 4)
            continue;
        // Line-end bytes have to be gone by now: with a "\r" still in place the cut would take
        // "k00\r" and leave a "c" in the text.
        kept.resize(kept.size() - 4);  // the line's trailer
        bytes += kept.size();
        out->append(platform::CodePageToUtf8(kept));
    }
    if (codePageBytes)
        *codePageBytes = bytes;
    return 1;
}

// Cuts from the end, so the pieces come out last first and text keeps what stood before the first
// cut. With code "_!." the text "a_!.P_!.Q" gives "_!.Q_", then "_!.P_", and leaves "a". The added
// "_" closes the last field, because GetCodedValue accepts a value only up to a "_".
int CJobDataSet::SplitAtCode(const std::string& code, std::string* text,
                             std::vector<std::string>* pieces) {
    if (code.empty())
        return 1;
    // Each cut shortens the text to the cut's position, so the scan goes on below it: one
    // backward pass finds every cut the repeated scan from the end would.
    size_t i = text->size();
    while (text->size() > code.size()) {
        // A code needs at least one character after it.
        i = std::min(i, text->size() - code.size());
        bool found = false;
        while (i > 0) {
            --i;
            if (text->compare(i, code.size(), code) == 0) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        pieces->push_back(text->substr(i) + "_");
        text->resize(i);
    }
    return 1;
}

void CJobDataSet::SplitBlocks(std::string* text, std::vector<std::string>* blocks, int table) {
    SplitAtCode(table == 0 ? JobCode(0) : JobCode(kJobFirstTableSize + 1), text, blocks);
    // What stood before the first header goes in last, which keeps the blocks in reverse file
    // order.
    if (!text->empty())
        blocks->push_back(*text);
    // An empty text still yields one empty block.
    if (blocks->empty())
        blocks->push_back(*text);
}

int CJobDataSet::FindFirstTableCode(const std::string& s) {
    return FindInTable(s, 0, kJobFirstTableSize);
}

int CJobDataSet::FindSecondTableCode(const std::string& s) {
    return FindInTable(s, kJobFirstTableSize, kJobSecondTableSize);
}

int CJobDataSet::FindCode(int table, const std::string& s) {
    if (table == 0)
        return FindFirstTableCode(s);
    if (table == 1)
        return FindSecondTableCode(s);
    return -1;
}

// Expects the field without its leading "_". Four characters are enough, as the longest code, "_t
// *:", has four after the underscore.
int CJobDataSet::IdentifyFieldCode(int table, const std::string& field) {
    if (field.size() < 2)
        return -1;
    return FindCode(table, "_" + field.substr(0, 4));
}

std::string CJobDataSet::StripValuePrefix(const std::string& s) {
    const size_t quote = s.rfind('`');
    return quote == std::string::npos ? s : s.substr(quote + 1);
}

// Takes the first place where the code occurs and leaves out alone when it returns false. From
// "_0.P1_ x-0001500_" the code "_ x" gives "-0001500". A "_" directly after the code gives an
// empty value and true.
bool CJobDataSet::GetCodedValue(const std::string& line, int index, std::string* out) {
    const std::string& code = JobCode(index);
    if (code.empty())
        return false;
    const size_t at = line.find(code);
    if (at == std::string::npos)
        return false;
    const std::string rest = Mid(line, at + 3);
    const size_t end = rest.find('_');
    if (end == std::string::npos)
        return false;
    *out = platform::Trim(rest.substr(0, end));
    return true;
}

// Reads DDDMMSS: "1234530" is 123 + 45/60 + 30/3600 degrees, returned in radians. Any other length
// gives 0.0, which a caller can't tell from a true zero.
double CJobDataSet::ParseAngle7(const std::string& s) {
    if (s.size() != 7)
        return 0.0;
    const double degrees = IntegerValue(Mid(s, 0, 3));
    const double angle =
        degrees + DecimalValue(Mid(s, 3, 2)) / 60.0 + DecimalValue(Mid(s, 5, 2)) / 3600.0;
    return angle * kDegToRad;
}

// Like ParseAngle7, but with a separator at position 3 that is skipped unread: "123.4530" means
// 123 degrees 45 minutes 30 seconds.
double CJobDataSet::ParseAngle8(const std::string& s) {
    if (s.size() != 8)
        return 0.0;
    const double degrees = IntegerValue(Mid(s, 0, 3));
    const double angle =
        degrees + DecimalValue(Mid(s, 4, 2)) / 60.0 + DecimalValue(Mid(s, 6, 2)) / 3600.0;
    return angle * kDegToRad;
}

double CJobDataSet::ParseSignedAngle(const std::string& s) {
    std::string t = s;
    char sign = 0;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        sign = t[0];
        t.erase(0, 1);
    }
    const double degrees = IntegerValue(Mid(t, 0, 3));
    double angle = degrees + DecimalValue(Mid(t, 3, 2)) / 60.0 + DecimalValue(Mid(t, 5)) / 3600.0;
    // A negative angle is taken as the rest of the full circle: "-0100000" becomes 350 degrees.
    if (sign == '-')
        angle = 360.0 - angle;
    return angle * kDegToRad;
}

// Returns a zenith angle in both forms. Form 9 holds it directly as DDDMMSS; form 0 holds a sign
// and an elevation as DDMMSS, so "+100000" gives 90 - 10 = 80 degrees and "-050000" gives 95.
double CJobDataSet::ParseVerticalAngle(const std::string& s, int form) {
    if (form == 9) {
        const double degrees = IntegerValue(Mid(s, 0, 3));
        const double zenith =
            degrees + DecimalValue(Mid(s, 3, 2)) / 60.0 + DecimalValue(Mid(s, 5)) / 3600.0;
        return zenith * kDegToRad;
    }
    if (form != 0)
        return 0.0;
    const bool negative = !s.empty() && s[0] == '-';
    const std::string t = Mid(s, 1);
    const double degrees = IntegerValue(Mid(t, 0, 2));
    double elevation =
        degrees + DecimalValue(Mid(t, 2, 2)) / 60.0 + DecimalValue(Mid(t, 4)) / 3600.0;
    if (negative)
        elevation = -elevation;
    return NormalizeAngle2Pi((90.0 - elevation) * kDegToRad);
}

// The first character counts as the sign column and is dropped whatever it is, so the value must
// have one: "-0001500" gives -1.5.
int CJobDataSet::ParseMillimetres(const std::string& s, double* out) {
    const bool negative = !s.empty() && s[0] == '-';
    double value = DecimalValue(Mid(s, 1)) * 0.001;
    if (negative)
        value = -value;
    *out = value;
    return 1;
}

// Unit 0 is thousandths, 1 ten-thousandths and 2 whole units: "000012345" is 12.345 under unit 0
// and 1.2345 under unit 1. With isSigned the first character is dropped as the sign column. An
// unknown unit gives -9999.999.
double CJobDataSet::ParseDistance(const std::string& s, bool isSigned, short unit) {
    if (unit < 0 || unit > 2)
        return -9999.999;
    bool negative = false;
    std::string t = s;
    if (isSigned) {
        negative = !t.empty() && t[0] == '-';
        t = Mid(t, 1);
    }
    double value = DecimalValue(t);
    if (unit == 0)
        value *= 0.001;
    else if (unit == 1)
        value *= 0.0001;
    return negative ? -value : value;
}

// Three columns of equal width, 9 or 10 characters each, in thousandths.
// "+00001000-00002000+00000500" gives y = 1.0, x = -2.0 and z = 0.5, as the northing comes first.
// Another length returns -1 and leaves out unchanged.
int CJobDataSet::ParseCoordinateTriple(const std::string& s, CXYZ* out) {
    if (s.size() != 27 && s.size() != 30)
        return -1;
    const size_t width = s.size() / 3;
    double values[3];
    for (size_t k = 0; k < 3; ++k) {
        std::string part = s.substr(k * width, width);
        bool negative = false;
        if (part[0] == '+' || part[0] == '-') {
            negative = part[0] == '-';
            part.erase(0, 1);
        }
        const double v = IntegerValue(part) * 0.001;
        values[k] = negative ? -v : v;
    }
    out->y = values[0];
    out->x = values[1];
    out->z = values[2];
    return 1;
}

// The angle runs clockwise from the y axis, in radians, hence the sine for x and the cosine for y.
// At 90 degrees and distance 10 only x grows.
void CJobDataSet::ComputeTargetPoint(const CXYZ& station, double instrumentHeight,
                                     double targetHeight, double horizontalAngle,
                                     double heightDifference, double horizontalDistance,
                                     CXYZ* out) {
    out->x = station.x + std::sin(horizontalAngle) * horizontalDistance;
    out->y = station.y + std::cos(horizontalAngle) * horizontalDistance;
    out->z = station.z + heightDifference + instrumentHeight - targetHeight;
}
