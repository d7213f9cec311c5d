// Geometry helpers beside the math types: the Hermite spline of camera paths, the polygon
// template of the software renderer, and the path and line helpers of the text-file loaders.
#pragma once

#include <cstdio>

#include "game/utils/math/mathdefs.h"
#include "game/utils/misc/array.h"
#include "game/utils/system/mem.h"

// ------------------------------------------------------------------------------------------------
// Spline: a cubic Hermite curve through a row of points, with each tangent taken from the point's
// two neighbours. The animation player runs camera paths along it so that they pass smoothly
// through their keys.

struct SplinePoint
{
    Vector3 m_vPosition;
    Vector3 m_vTangent;
};

class Spline
{
public:
    // Room for dwCapacity points, fixed for the spline's life. A capacity of 0 is reported.
    explicit Spline(DWORD dwCapacity);

    // Appends a point while there is room; further points are left out.
    void AddPoint(float x, float y, float z);
    void AddPoint(const Vector3& v);

    // Decides whether the path is closed (last point on the first) and computes every tangent.
    // Called once, after the last point. A missing neighbour of an open path's end point counts
    // as the origin, not as a mirrored point.
    void ComputeTangents();

    // The curve between point j and point k at t in [0, 1]: point j at t = 0, point k at t = 1.
    // A k past the last point is clamped to it.
    Vector3 Evaluate(float t, DWORD j, DWORD k) const;

    bool IsClosed() const { return m_bClosed; }
    DWORD GetCount() const { return m_dwCount; }
    DWORD GetCapacity() const { return m_Points.Size(); }
    const SplinePoint& GetPoint(DWORD i) const { return m_Points[i]; }

private:
    bool m_bClosed;
    DWORD m_dwCount;
    Array<SplinePoint> m_Points;
};

// ------------------------------------------------------------------------------------------------
// Polygon: a fixed-capacity vertex buffer with the clipping state of the software renderer
// (whose SoftPolygon is Polygon<SoftVertex>) and the quads of its 2D drawing.
// The vertices are a tracked allocation. Construction sets the vertex count to the capacity;
// users then set the count they fill.

template <class T>
class Polygon
{
public:
    // The clipper's work buffers: room for dwCapacity vertices.
    explicit Polygon(DWORD dwCapacity) : m_dwNumVerts(0), m_pVerts(NULL), m_dwFlags(0), m_dwClipFlags(0)
    {
        Allocate(dwCapacity);
    }

    // A polygon of dwNumVerts vertices carrying a flags value of the caller's.
    Polygon(DWORD dwNumVerts, DWORD dwFlags) : m_dwNumVerts(0), m_pVerts(NULL), m_dwFlags(dwFlags), m_dwClipFlags(0)
    {
        ASSERT_SOFT(dwNumVerts > 0);
        Allocate(dwNumVerts);
    }

    ~Polygon()
    {
        delete[] m_pVerts;
        m_pVerts = NULL;
    }

    Polygon(const Polygon&) = delete;
    Polygon& operator=(const Polygon&) = delete;

    DWORD m_dwNumVerts;  // vertices in use
    T* m_pVerts;         // room for the capacity given at construction
    DWORD m_dwFlags;     // the caller's, not read by the renderer
    DWORD m_dwClipFlags; // OR of the vertices' outcodes, 0 when all are inside

private:
    void Allocate(DWORD dwCapacity)
    {
        m_pVerts = TRACKED_NEW T[dwCapacity];
        // A failed allocation leaves an empty polygon rather than a count over no storage.
        m_dwNumVerts = m_pVerts ? dwCapacity : 0;
    }
};

// ------------------------------------------------------------------------------------------------
// Path and text-line helpers. They work on caller buffers and never allocate.

// Splits at the last '/' or '\\' and at the first '.' after it:
// "media/bagslogo/bloodbag.mm" -> "media/bagslogo/", "bloodbag", "mm"; "a.b.tga" -> "a", "b.tga".
// The folder keeps its trailing separator; a path without a separator has an empty folder.
// Any output may be null. Each output written is zero-terminated and at most as long as szPath.
void SplitPath(const char* szPath, char* szFolder, char* szName, char* szExtension);

// Copies szSource with a-z turned into A-Z (other bytes unchanged), terminator included.
// szSource and szDestination may be the same buffer.
void ToUpper(const char* szSource, char* szDestination);

// Skips the rest of a block of a model or animation file: reads lines of up to 254 characters
// until one is "}" followed by the line end, or the file ends. The next read starts at the line
// after the closing brace.
void SkipBlock(FILE* pFile);

// Copies the text between the first pair of double quotes of szLine into szDestination, which is
// cleared to dwSize zero bytes first. Every character consumed from szLine counts against dwSize,
// so at most dwSize - 1 characters are copied and the result stays terminated. Returns the
// position in szLine just after the closing quote (or where the scan stopped: at dwSize
// characters, or at the end of the text). An empty szLine is returned as it is and
// szDestination is left untouched.
const char* ReadQuoted(const char* szLine, char* szDestination, DWORD dwSize);
inline char* ReadQuoted(char* szLine, char* szDestination, DWORD dwSize)
{
    return const_cast<char*>(ReadQuoted(static_cast<const char*>(szLine), szDestination, dwSize));
}

// Reads one line into szBuffer: stops after a line feed, at the end of the file, or when dwSize
// characters have been read. Carriage returns are dropped, so Windows line ends read like Unix
// ones. szBuffer must hold dwSize + 1 bytes; the text is zero-terminated. Returns the position
// of the terminating zero.
char* ReadLine(FILE* pFile, char* szBuffer, DWORD dwSize);
