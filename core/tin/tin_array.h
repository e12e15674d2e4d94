// The arrays of a TIN (vertices, triangles, normals, index lists): paged virtual-memory
// arrays, so that TINs of millions of triangles grow without copying and element
// addresses stay put while they grow.
#pragma once

#include "core/arrays/array_ex.h"

template <class T>
using TinArray = CArrayEx<T>;
