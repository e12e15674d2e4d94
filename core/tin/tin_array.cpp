// The one instantiation of the paged arrays of a TIN's records (see core/arrays/array_ex.h).
#include "core/tin/tin.h"

template class CArrayVirtual<CXYZTin>;
template class CArrayEx<CXYZTin>;
template class CArrayVirtual<CXYZ0F>;
template class CArrayEx<CXYZ0F>;
template class CArrayVirtual<CTriInfo>;
template class CArrayEx<CTriInfo>;
