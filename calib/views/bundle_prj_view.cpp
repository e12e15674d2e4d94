#include "calib/views/bundle_prj_view.h"
