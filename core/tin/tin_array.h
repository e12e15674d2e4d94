// The arrays of a TIN (vertices, triangles, normals, index lists): paged virtual-memory
// arrays, so that TINs of millions of triangles grow without copying and element
// addresses stay put while they grow.
#pragma once

#include "core/arrays/array_ex.h"
#include "core/geometry/xyz.h"

template <class T>
using TinArray = CArrayEx<T>;

// Instantiated once in tin_array.cpp, with the triangles' array declared beside CTriInfo.
extern template class CArrayVirtual<CXYZTin>;
extern template class CArrayEx<CXYZTin>;
extern template class CArrayVirtual<CXYZ0F>;
extern template class CArrayEx<CXYZ0F>;
