// Small dense square matrices of doubles stored as flat arrays of n * n values.
//
// MatrixVectorMultiply and MatrixMultiply read element (r, c) at r * n + c. LuDecompose
// reads element (r, c) at c * n + r; MatrixInverse writes its result in the same
// arrangement as it reads its input, so it returns the inverse of the caller's matrix in
// the caller's own arrangement whichever that is, and the determinant is the same either way.
#pragma once

// x (n values) becomes M x, computed from a copy of the old x.
void MatrixVectorMultiply(int n, const double* M, double* x);

// R = A B. R must not overlap A or B.
void MatrixMultiply(int n, const double* A, const double* B, double* R);

// Factorises A in place by elimination with implicit row scaling and partial pivoting;
// rows are addressed through perm (n indices) instead of being swapped, and the
// multipliers are stored below the pivots. Returns the determinant of A, sign included,
// or exactly 0 when a row is all zeros or a pivot is exactly zero (nearly singular
// matrices are factorised).
double LuDecompose(int n, double* A, int* perm);

// Inv receives the inverse of A; A is overwritten by its factors. Returns the determinant,
// or 0 when A is singular or scratch memory is lacking, leaving Inv untouched.
// Inv must not overlap A.
double MatrixInverse(int n, double* A, double* Inv);
