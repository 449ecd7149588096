/*
 * Checks the geometry and opacity that SpinnerBars computes, without drawing anything. The tests
 * rely on one layout: vertices are stored bar after bar, the same number for each, so bar b owns
 * the range from b * perBar up to (b + 1) * perBar. Distances from the centre check the shape, and
 * the coverage values check the fades.
 */
#include "design/spinnerbars.h"

#include <QtTest>

#include <cmath>

// The spinner's bars as a mesh: where they lie, how their edges fade, how they fade bar by bar.
class TestSpinnerBars : public QObject
{
    Q_OBJECT

private slots:
    void barsFadeInTurn()
    {
        // The first bar is the faintest and the last is fully opaque; the loop demands a strict
        // rise between them, so no two neighbours may share an opacity.
        QCOMPARE(SpinnerBars::barOpacity(0), 0.18);
        QCOMPARE(SpinnerBars::barOpacity(SpinnerBars::kBars - 1), 1.0);
        for (int i = 1; i < SpinnerBars::kBars; ++i)
            QVERIFY(SpinnerBars::barOpacity(i) > SpinnerBars::barOpacity(i - 1));
    }

    void meshLiesOnTheWheel_data()
    {
        QTest::addColumn<qreal>("diameter");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("16 at 1x") << 16.0 << 1.0;
        QTest::newRow("14 at 2x") << 14.0 << 2.0;
        QTest::newRow("small: bars at their narrowest") << 8.0 << 1.0;
        QTest::newRow("large") << 48.0 << 1.5;
    }
    void meshLiesOnTheWheel()
    {
        QFETCH(qreal, diameter);
        QFETCH(qreal, dpr);
        const SpinnerBars::Mesh mesh = SpinnerBars::mesh(diameter, dpr);
        QVERIFY(!mesh.vertices.empty());
        QCOMPARE(mesh.vertices.size() % SpinnerBars::kBars, size_t(0));
        QCOMPARE(mesh.indices.size() % 3, size_t(0));
        // The indices are 16 bits wide and must stay within the vertex list.
        for (const quint16 index : mesh.indices)
            QVERIFY(index < mesh.vertices.size());

        // The outer ends touch the circle; the fade reaches half a device pixel past it.
        const qreal centre = diameter / 2;
        // Half a device pixel in the mesh's own units: 0.5 at 1x, 0.25 at 2x.
        const qreal fade = 0.5 / dpr;
        qreal farthestOpaque = 0;
        qreal farthest = 0;
        // Starts at the full diameter, farther from the centre than a vertex on the wheel can lie,
        // so the first vertex replaces it.
        qreal nearest = diameter;
        for (const RoundedMaterial::Vertex &v : mesh.vertices) {
            const qreal distance = std::hypot(v.x - centre, v.y - centre);
            farthest = std::max(farthest, distance);
            nearest = std::min(nearest, distance);
            if (v.coverage > 0)
                farthestOpaque = std::max(farthestOpaque, distance);
        }
        // For a diameter of 16 at 1x the clear outer edge lies at 8.5 and the last covered vertex
        // at 7.5, so the fade is centred on the circle at 8.
        QVERIFY(std::abs(farthest - (centre + fade)) < 1e-3);
        QVERIFY(std::abs(farthestOpaque - (centre - fade)) < 1e-3);
        // The hole in the middle stays clear: the inner ends are 0.28 of the diameter in.
        QVERIFY(nearest > centre - diameter * 0.28 - fade - 1e-3);
    }

    void edgesFadeAndCoresCarryTheBarsOpacity()
    {
        const SpinnerBars::Mesh mesh = SpinnerBars::mesh(16, 1);
        const size_t perBar = mesh.vertices.size() / SpinnerBars::kBars;
        for (int bar = 0; bar < SpinnerBars::kBars; ++bar) {
            int clear = 0;
            int core = 0;
            // A vertex is either fully clear or has exactly its bar's opacity; one with a value in
            // between is counted in neither, and the sum below falls short.
            for (size_t i = bar * perBar; i < (bar + 1) * perBar; ++i) {
                const float alpha = mesh.vertices[i].coverage;
                if (alpha == 0)
                    ++clear;
                else if (qFuzzyCompare(alpha, float(SpinnerBars::barOpacity(bar))))
                    ++core;
            }
            QCOMPARE(clear + core, int(perBar));
            QCOMPARE(clear, int(perBar / 2)); // the outline's outer ring
        }
    }

    // A step turns every bar to where the next one was, each keeping its own opacity.
    void aStepTurnsTheWheelByOneBar()
    {
        const SpinnerBars::Mesh still = SpinnerBars::mesh(16, 1, 0);
        const SpinnerBars::Mesh stepped = SpinnerBars::mesh(16, 1, 1);
        const size_t perBar = still.vertices.size() / SpinnerBars::kBars;
        for (int bar = 0; bar < SpinnerBars::kBars; ++bar) {
            // Vertex k must have the same place in each bar's outline for this comparison to work.
            // The remainder takes the last bar round to the first.
            for (size_t k = 0; k < perBar; ++k) {
                const RoundedMaterial::Vertex &moved = stepped.vertices[bar * perBar + k];
                const RoundedMaterial::Vertex &next = still.vertices[((bar + 1) % SpinnerBars::kBars) * perBar + k];
                QVERIFY(std::abs(moved.x - next.x) < 1e-4 && std::abs(moved.y - next.y) < 1e-4);
                QCOMPARE(moved.coverage, still.vertices[bar * perBar + k].coverage);
            }
        }
        // A larger step is held only to the vertex count, which must not change with the step.
        QCOMPARE(SpinnerBars::mesh(16, 1, 12).vertices.size(), still.vertices.size());
    }

    void nothingOnAnEmptyWheel()
    {
        QVERIFY(SpinnerBars::mesh(0, 1).vertices.empty());
    }
};

// No application object is created, as the mesh is worked out from plain numbers.
QTEST_APPLESS_MAIN(TestSpinnerBars)
#include "tst_spinnerbars.moc"
