// The ortho image's geo-reference reader on arbitrary bytes beside a small image: it must
// read or refuse, and what it read must save with its world file and read back.
#include "surface/ortho_image.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    static const bool image = [] {
        CDib dib;
        return dib.CreateImage(4, 3, 24, 0, false, 90) &&
               dib.WriteBmp(fuzzsupport::Folder() + "ortho.bm$");
    }();
    if (!image)
        return 0;
    fuzzsupport::AsFile(data, size, "ortho.or$");
    COrthoImage ortho;
    ortho.workFolder = fuzzsupport::Folder();
    ortho.SetLoadCacheFolder(fuzzsupport::Folder());
    if (!ortho.LoadWithGeoReference(fuzzsupport::Folder() + "ortho.bm$", "or$"))
        return 0;
    const std::string copy = fuzzsupport::Folder() + "copy.bm$";
    if (ortho.SaveWithGeoReference(copy, "or$")) {
        ortho.Empty();
        COrthoImage back;
        back.workFolder = fuzzsupport::Folder();
        back.SetLoadCacheFolder(fuzzsupport::Folder());
        back.LoadWithGeoReference(copy, "or$");
    }
    return 0;
}
