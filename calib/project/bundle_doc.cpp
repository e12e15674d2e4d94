#include "calib/project/bundle_doc.h"
