#include "design/roundedfill.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

// A rounded surface as two meshes, its opaque inside and its fading rim: together they cover the
// rounded outline once, with no gap and no overlap (an overlap would blend the rim twice and
// darken the edge; a gap would show what lies behind).
class TestRoundedFill : public QObject
{
    Q_OBJECT

    struct Triangle
    {
        RoundedMaterial::Vertex a, b, c;
    };

    static QList<Triangle> triangles(const RoundedFill::Mesh &mesh)
    {
        QList<Triangle> list;
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
            list.append({mesh.vertices[mesh.indices[i]], mesh.vertices[mesh.indices[i + 1]],
                         mesh.vertices[mesh.indices[i + 2]]});
        return list;
    }

    static bool contains(const Triangle &t, qreal x, qreal y)
    {
        const auto side = [](const RoundedMaterial::Vertex &p, const RoundedMaterial::Vertex &q, qreal x, qreal y) {
            return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        };
        // A triangle without area (a corner of no radius) draws nothing.
        if (std::abs(side(t.a, t.b, t.c.x, t.c.y)) < 1e-9)
            return false;
        const qreal d1 = side(t.a, t.b, x, y);
        const qreal d2 = side(t.b, t.c, x, y);
        const qreal d3 = side(t.c, t.a, x, y);
        const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
        const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
        return !(negative && positive);
    }

    // How far (x, y) lies inside the rounded outline (negative: outside).
    static qreal depth(qreal x, qreal y, qreal width, qreal height, qreal radius)
    {
        const qreal cx = std::clamp(x, radius, width - radius);
        const qreal cy = std::clamp(y, radius, height - radius);
        if (cx == x || cy == y)
            return std::min({x, y, width - x, height - y});
        return radius - std::hypot(x - cx, y - cy);
    }

private slots:
    void insideAndRimCoverTheOutlineOnce_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("card") << 60.0 << 40.0 << 16.0 << 1.0;
        QTest::newRow("panel at 2x") << 50.0 << 70.0 << 14.0 << 2.0;
        QTest::newRow("square corners") << 30.0 << 20.0 << 0.0 << 1.0;
        QTest::newRow("radius larger than half") << 40.0 << 12.0 << 16.0 << 1.25;
    }
    void insideAndRimCoverTheOutlineOnce()
    {
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        QFETCH(qreal, radius);
        QFETCH(qreal, dpr);
        const RoundedFill::Mesh inside = RoundedFill::inside(width, height, radius, dpr);
        const RoundedFill::Mesh rim = RoundedFill::rim(width, height, radius, dpr);
        for (const RoundedMaterial::Vertex &v : inside.vertices)
            QCOMPARE(v.coverage, 1.0f);
        const QList<Triangle> all = triangles(inside) + triangles(rim);
        const qreal fade = 0.5 / dpr;
        // Corners of at least the fade: a square corner's edges meet in a quarter circle that fades
        // across one device pixel.
        const qreal r = std::clamp(radius, std::min(fade, std::min(width, height) / 2), std::min(width, height) / 2);
        // Sample points off the meshes' edges (odd steps), over the surface and a margin.
        for (qreal y = -2.0313; y < height + 2; y += 0.3719) {
            for (qreal x = -2.0771; x < width + 2; x += 0.4127) {
                const qreal d = depth(x, y, width, height, r);
                if (std::abs(std::abs(d) - fade) < 0.05)
                    continue; // on the rim's own edges (the corners are polygons of short chords)
                const auto hits = std::count_if(all.begin(), all.end(), [&](const Triangle &t) { return contains(t, x, y); });
                if (d < -fade)
                    QVERIFY2(hits == 0, qPrintable(QStringLiteral("(%1, %2) outside is drawn").arg(x).arg(y)));
                else
                    QVERIFY2(hits == 1, qPrintable(QStringLiteral("(%1, %2) drawn %3 times").arg(x).arg(y).arg(hits)));
            }
        }
    }

    void nothingForAnEmptySurface()
    {
        QVERIFY(RoundedFill::inside(0, 20, 4, 1).vertices.empty());
        QVERIFY(RoundedFill::rim(20, 0, 4, 1).vertices.empty());
    }
};

QTEST_APPLESS_MAIN(TestRoundedFill)
#include "tst_roundedfill.moc"
