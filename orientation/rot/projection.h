// A perspective pipeline of 4x4 matrices in the manner of a graphics library, computed in
// doubles: it simulates an oriented camera, projecting model points into photo coordinates and
// lifting photo coordinates with a depth back into the model.
//
// Matrices are stored row by row and act on column vectors (x, y, z, 1). The transformation
// calls multiply onto the left of the modelview matrix, so the one given last is applied last
// to a point.
#pragma once

class CProjection {
public:
    CProjection();
    virtual ~CProjection();

    // 0 resets the modelview matrix, 1 the projection matrix; other values do nothing.
    void LoadIdentity(int which);
    void Translate(double tx, double ty, double tz);
    void Scale(double sx, double sy, double sz);
    // Rotations by an angle in radians about the X, Y or Z axis.
    void RotateX(double angle);
    void RotateY(double angle);
    void RotateZ(double angle);

    // Perspective frustum whose window at the near plane runs from left to right and from
    // bottom to top; the window mapping takes the same extent. Callers pass the image's extent
    // in photo millimetres, the focal length as near and 1,000,000 as far.
    void SetFrustum(double left, double right, double top, double bottom, double nearPlane,
                    double farPlane);

    // Combined = projection * modelview; with invert also its inverse, for Unproject.
    // Returns 0 when the inverse was asked for and the combined matrix is singular, else 1.
    int UpdateCombined(bool invert);
    void GetCombinedMatrix(double out[16]) const;
    // The modelview matrix as it stands, row by row.
    void GetModelviewMatrix(double out[16]) const;

    // Projects (x, y, z) into window coordinates and depth. inside becomes 0 when the point
    // lies outside the clip volume: in clip mode 1 tested on all three axes, in any other mode
    // on depth only; a point on its boundary is inside. Returns 0, leaving the outputs but inside
    // unchanged, when the homogeneous w is 0 (the camera centre).
    int Project(double x, double y, double z, double& wx, double& wy, double& depth, int& inside,
                int clipMode) const;
    // The inverse of Project through the inverse combined matrix (UpdateCombined(true) first).
    // Returns 0, leaving the outputs unchanged, when the point maps to infinity (w = 0).
    int Unproject(double wx, double wy, double depth, double& x, double& y, double& z) const;

private:
    double m_modelview[16];
    double m_projection[16];
    double m_combined[16];
    double m_inverse[16];
    // Window mapping: half width, centre x, half height, centre y of the frustum window.
    double m_sx = 0.0, m_cx = 0.0, m_sy = 0.0, m_cy = 0.0;

    void PreMultiplyModelview(const double T[16]);
};
