/*
 * Starts the application, giving it RegisterDocTemplates as the callback that adds the document
 * templates.
 */
#include "calib/app/bundle_app.h"
#include "calib/app/doc_templates.h"

int main(int argc, char** argv) {
    lensfit::CBundleApp app(lensfit::RegisterDocTemplates);
    return app.Run(argc, argv);
}
