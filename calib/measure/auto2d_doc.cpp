#include "calib/measure/auto2d_doc.h"
