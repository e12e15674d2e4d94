// Lensfit's project files as the project writes them (the photographs copied in when they are
// chosen, the image list) while the file layer fails a write, a flush, a close or a rename:
// no half copy under a photograph's name, the project listing no photograph that is not
// there, the old image list byte for byte, and a message naming the file and the cause.
#include <filesystem>
#include <string>
#include <vector>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/image/dib.h"
#include "calib/project/bundle_doc.h"
#include "tests/support/copy_faults.h"
#include "tests/support/writer_faults.h"

namespace lensfit {
namespace {

namespace fs = std::filesystem;

// A small colour photograph; its EXIF block records a focal length of 7.4 mm (little-endian,
// IFD0 with the EXIF pointer, the EXIF directory with FocalLength).
void WritePhotograph(const std::string& path, int shade) {
    const int width = 40, height = 30;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 7 + shade);
    CDib writer;
    ASSERT_TRUE(writer.WriteJpeg(path, rgb.data(), width, height, width * 3, true, 90));
    std::string tiff = std::string("II*\0", 4);
    auto u16 = [&](uint16_t v) { tiff.append(reinterpret_cast<const char*>(&v), 2); };
    auto u32 = [&](uint32_t v) { tiff.append(reinterpret_cast<const char*>(&v), 4); };
    u32(8);
    u16(1);
    u16(0x8769), u16(4), u32(1), u32(26);
    u32(0);
    u16(1);
    u16(0x920A), u16(5), u32(1), u32(44);
    u32(0);
    u32(740), u32(100);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const size_t length = payload.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    std::string bytes = testsupport::ReadFileBytes(path);
    bytes.insert(2, segment);
    testsupport::WriteFileBytes(path, bytes);
}

class ProjectWriterFaults : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        Start();
        photos_ = temp_dir() + "photos/";
        project_ = temp_dir() + "proj/";
        fs::create_directories(photos_);
        fs::create_directories(project_);
        app_->m_currentProjectFolder = project_;
        app_->m_nAppMode = app_mode::kProject;
    }
    void TearDown() override {
        CBundleDoc::SetImageChooser({});
        LensfitTest::TearDown();
    }
    std::string photos_, project_;
};

TEST_F(ProjectWriterFaults, ChosenPhotographsAreCopiedWholeOrNotListed) {
    const std::string a = photos_ + "IMG1.jpg", b = photos_ + "IMG2.jpg";
    WritePhotograph(a, 0);
    WritePhotograph(b, 3);
    CBundleDoc::SetImageChooser(
        [=](const platform::FileDialogRequest&, std::vector<std::string>& out) {
            out = {a, b};
            return true;
        });
    CBundleDoc doc;
    doc.m_strProjectFolder = project_;
    const testsupport::CopyRow row = {"calib/project/bundle_doc.cpp:RegisterSelection",
                                      {{a, "IMG1.jpg"}, {b, "IMG2.jpg"}},
                                      [&](const std::string&) {
                                          fs::remove(project_ + "ImageList.dat");
                                          return doc.SelectProjectImages() &&
                                                 doc.m_nImageCount == 2;
                                      },
                                      [&] { return doc.m_lstImageNames; },
                                      project_ + "IMG"};
    testsupport::ExpectCopyLeavesNoPartialFile(row, project_);
}

TEST_F(ProjectWriterFaults, TheImageListKeepsTheOldFileAndNamesTheFileAndTheCause) {
    CBundleDoc doc;
    doc.m_strProjectFolder = project_;
    doc.m_lstImageNames = {project_ + "IMG1.jpg", project_ + "IMG2.jpg"};
    doc.m_nImageCount = 2;
    const testsupport::WriterRow row = {"calib/project/bundle_doc.cpp:ReplaceFile",
                                        {"ImageList.dat"},
                                        [&](const std::string&) { return doc.WriteImageList(); }};
    testsupport::ExpectWriterKeepsOldFiles(row, project_);
}

}  // namespace
}  // namespace lensfit
