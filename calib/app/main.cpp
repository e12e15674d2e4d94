#include "calib/app/bundle_app.h"

int main(int argc, char** argv) {
    lensfit::CBundleApp app;
    return app.Run(argc, argv);
}
