// The .alg text file beside a .cl3 file: the 4 x 4 alignment matrix that maps the cloud
// from scanner coordinates into the model, the cloud's intensity range and the extent of
// every block, so that opening a cloud does not walk its points.
//
// Lines: "CL3_ALG_0.1"; four matrix lines "%.12le %.12le %.12le %.12le //matrix k", line k
// holding column k - 1 of the matrix; "%f // max intensity"; "%f // min intensity";
// "%d // block size" (the block count); then per block a "// max area" and a "// min area"
// line of three "%.12le" numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "platform/base/file.h"
#include "pointcloud/records.h"

inline constexpr char kAlgVersion[] = "CL3_ALG_0.1";

// The alignment record of a cloud. matrix is row-major: (x, y, z) maps to
// x' = M[0]x + M[1]y + M[2]z + M[3], and likewise rows 1 and 2; row 3 is not used.
struct PTCLD_ALIGNMENT {
    std::string version = kAlgVersion;
    double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float max_intensity = 0.0f;
    float min_intensity = 0.0f;
    std::int32_t block_count = 0;  // blocks the file's extent lines describe
};

// The .alg text file. Lines are read at most kMaxLine bytes long; the rest of a longer
// line is skipped, so a damaged file cannot make the reader hold more than that.
class CPtCldAlgFile : public platform::StdioFile {
public:
    static constexpr std::size_t kMaxLine = 1024;

    // From the start: the version line must be "CL3_ALG_0.1" and the four matrix lines must
    // exist (numbers that do not parse leave their elements unchanged); the intensity and
    // block-count lines are taken only when present and parsable. True when the version and
    // the four matrix lines were read; a failed read may leave the record partly updated.
    bool ReadHeader(PTCLD_ALIGNMENT& record);
    // From the start: the version, matrix, intensity and block-count lines. Raises
    // platform::CodePageException, writing nothing, when the version has no form in the
    // system code page.
    bool WriteHeader(const PTCLD_ALIGNMENT& record);
    // Reads a block's max line and min line: the first three words of each converted as
    // decimal numbers (a word that is no number gives 0, a missing word too). False when a
    // line is missing or holds no word.
    bool ReadBlockExtent(CXYZ0& max, CXYZ0& min);
    bool WriteBlockExtent(const PTCLD_EXTENT& extent);

    // Reads one line without its line end, at most kMaxLine bytes; false at the end. The
    // bytes come from the file's read buffer, not one system call each.
    bool ReadBoundedLine(std::string& line);
};

// The .alg operations of a cloud, on the cloud's alignment record and block array.
//
// ReadAlgFile: reads the header into alignment; when its block count equals the number of
// blocks, reads every block's corners (failing when one is missing); when the counts differ
// the corners stay as they are and the read succeeds.
// WriteAlgFile: sets alignment's block count to the number of blocks and writes the header
// and every block's corners, into a file beside the old one that replaces it only when
// complete (a failed write keeps the old file); a version text the system code page cannot
// hold is refused with a message before anything is written. Both show
// "'%s'\nCannot open file." when the file cannot be opened for an access-denied or sharing cause
// (other causes are silent) and return false.
bool ReadAlgFile(const std::string& path, PTCLD_ALIGNMENT& alignment,
                 std::vector<CPtCldBlock>& blocks);
bool WriteAlgFile(const std::string& path, PTCLD_ALIGNMENT& alignment,
                  const std::vector<CPtCldBlock>& blocks);
