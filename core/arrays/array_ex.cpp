// The one instantiation of the paged arrays of plain ints (see array_ex.h).
#include "core/arrays/array_ex.h"

template class CArrayVirtual<int>;
template class CArrayEx<int>;
