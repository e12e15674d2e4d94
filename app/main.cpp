/*
 * Hands the command line to the application object, whose result becomes the exit code.
 */
#include "app/mensura_app.h"

int main(int argc, char** argv) {
    CMensuraApp app;
    return app.Run(argc, argv);
}
