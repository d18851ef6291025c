/*
 * Tests the arithmetic behind chart axes, namely tick choice, label text, pixel positions and
 * legend rows, and then a bar chart and a line chart as widgets. The widget tests set a size and
 * data, ask the chart for its own geometry and compare that with the expected layout. Some also
 * paint the chart into an image and read pixels at the places the geometry names, so no window has
 * to be shown. Tables of extreme input, such as infinities, empty lists and tiny sizes, check that
 * layout and painting still cope.
 */
#include "ChartScale.h"
#include "LineChart.h"
#include "StackedBarChart.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

const QColor Green(0x00, 0x80, 0x00);
const QColor Red(0x80, 0x00, 0x00);

// Paints the widget into an image without showing it. The size is raised to at least 1 by 1
// because a QImage without pixels is null and cannot be painted on.
QImage rendered(QWidget &widget)
{
    QImage image(widget.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

bool anyPixelOf(const QImage &image, const QRect &area, const std::function<bool(QColor)> &match)
{
    // Clipping keeps pixelColor within the image. If nothing is left of the area, bottom is less
    // than top, the loops do not run and the answer is false.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (match(image.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

} // namespace

class TestCharts : public QObject
{
    Q_OBJECT

private slots:
    void niceTicks_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<bool>("integers");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("count");
        // Three ticks mean two steps: steps of 200 reach 400, the first multiple that covers 335.
        // The step of a row is (max - min) / (count - 1).
        QTest::newRow("a language bar's lines, three ticks") << 0.0 << 335.0 << 3 << true << 0.0 << 400.0 << 3;
        QTest::newRow("a history's lines with headroom") << 0.0 << 325.5 << 5 << false << 0.0 << 400.0 << 5;
        // Whole steps cannot be smaller than 1, so 0 to 3 gets four ticks although five are
        // wanted.
        QTest::newRow("a few lines stay whole") << 0.0 << 3.0 << 5 << true << 0.0 << 3.0 << 4;
        QTest::newRow("under one line, whole steps") << 0.0 << 0.4 << 5 << true << 0.0 << 1.0 << 2;
        QTest::newRow("under one, fractions allowed") << 0.0 << 0.4 << 5 << false << 0.0 << 0.4 << 5;
        QTest::newRow("nothing at all") << 0.0 << 0.0 << 3 << true << 0.0 << 1.0 << 2;
        // A range without length is widened around its value, here to 45, 50 and 55, so that the
        // axis still has a span.
        QTest::newRow("one value away from zero") << 50.0 << 50.0 << 3 << true << 45.0 << 55.0 << 3;
        // The wanted number is a goal and not a limit: steps of 100 give -100, 0, 100 and 200,
        // which is four ticks for three wanted.
        QTest::newRow("below and above zero") << -50.0 << 120.0 << 3 << true << -100.0 << 200.0 << 4;
        QTest::newRow("reversed") << 100.0 << 0.0 << 3 << true << 0.0 << 100.0 << 3;
        QTest::newRow("fewer than two asked") << 0.0 << 10.0 << 0 << true << 0.0 << 10.0 << 2;
        QTest::newRow("huge") << 0.0 << 3e18 << 3 << true << 0.0 << 4e18 << 3;
    }
    void niceTicks()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, wanted);
        QFETCH(bool, integers);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(int, count);
        const ChartScale::Ticks ticks = ChartScale::niceTicks(from, to, wanted, integers);
        QCOMPARE(ticks.min, min);
        QCOMPARE(ticks.max, max);
        QCOMPARE(ticks.count, count);
        // The last tick is computed from the step, and fractions such as 0.1 are not exact in
        // binary, so a tiny relative difference is accepted. No row has a maximum of 0, where such
        // a relative comparison would be of little use.
        QVERIFY(qFuzzyCompare(ticks.at(ticks.count - 1), ticks.max));
        if (integers)
            QCOMPARE(ticks.step, std::round(ticks.step));
    }

    // Whatever reaches an axis, it spans something finite with a handful of ticks.
    void niceTicksOfUnusableRanges_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("not a number") << NaN << NaN;
        QTest::newRow("infinite") << -Inf << Inf;
        // Rounding this limit up to a multiple of a step would overflow to infinity.
        QTest::newRow("the largest double") << 0.0 << std::numeric_limits<double>::max();
        // Near 1e300 neighbouring doubles are much further apart than 1, so adding 1 gives the
        // same number and the range would stay empty.
        QTest::newRow("one value past what a unit can widen") << 1e300 << 1e300;
        // Dividing the smallest positive double into several steps rounds to 0, and a step of 0
        // would give no usable axis.
        QTest::newRow("the smallest step") << 0.0 << std::numeric_limits<double>::denorm_min();
    }
    void niceTicksOfUnusableRanges()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        const ChartScale::Ticks ticks = ChartScale::niceTicks(from, to, 5);
        QVERIFY(std::isfinite(ticks.min) && std::isfinite(ticks.max) && std::isfinite(ticks.step));
        QVERIFY2(ticks.max > ticks.min, qPrintable(QStringLiteral("%1 .. %2").arg(ticks.min).arg(ticks.max)));
        QVERIFY2(ticks.count >= 2 && ticks.count <= 12, qPrintable(QString::number(ticks.count)));
    }

    void ticksThatFit_data()
    {
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("labelExtent");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("expected");
        QTest::newRow("room for all") << 400.0 << 30.0 << 3 << 3;
        // Labels 60 wide on an axis of 100 leave room for one, but an axis needs two ticks, so 2
        // is the lower limit.
        QTest::newRow("wide labels, narrow axis") << 100.0 << 60.0 << 3 << 2;
        QTest::newRow("never fewer than two") << 10.0 << 100.0 << 5 << 2;
        // Three labels of 100 fill the length of 300, so the five wanted are cut to three.
        QTest::newRow("a date axis thinned") << 300.0 << 100.0 << 5 << 3;
    }
    void ticksThatFit()
    {
        QFETCH(double, length);
        QFETCH(double, labelExtent);
        QFETCH(int, wanted);
        QFETCH(int, expected);
        QCOMPARE(ChartScale::ticksThatFit(length, labelExtent, wanted), expected);
    }

    void label_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lines") << 335.0 << 0 << "335";
        QTest::newRow("negative") << -200.0 << 0 << "-200";
        QTest::newRow("share") << 75.0 << 1 << "75.0";
        QTest::newRow("beyond a 32-bit integer") << 4e12 << 0 << "4000000000000";
        // From some size on the label changes to exponent form, while the 4e12 of the row above is
        // still written out in full.
        QTest::newRow("beyond whole digits") << 4e18 << 0 << "4e+18";
    }
    void label()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(ChartScale::label(value, decimals), expected);
    }

    void pixelMapping()
    {
        // Upward axes map their minimum to the bottom pixel.
        QCOMPARE(ChartScale::toPixel(0, 0, 400, 300, 100), 300.0);
        // The last two arguments are the pixels of the minimum and the maximum. The value 100 is a
        // quarter of 400, so it lies a quarter of the way from 300 to 100, at 250.
        QCOMPARE(ChartScale::toPixel(100, 0, 400, 300, 100), 250.0);
        QCOMPARE(ChartScale::toPixel(7, 5, 5, 0, 100), 50.0); // an empty axis: the middle
        QVERIFY(std::isfinite(ChartScale::toPixel(Inf, 0, 1, 0, 100)));
    }

    void legendRows_data()
    {
        QTest::addColumn<QList<double>>("widths");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<QPointF>>("corners");
        // Four entries of 50 and three gaps of 10 take 230. Half of the remaining 170 is 85, and
        // each next entry starts 60 further on.
        QTest::newRow("one centred row") << QList<double>{50, 50, 50, 50} << 400.0
                                         << QList<QPointF>{{85, 0}, {145, 0}, {205, 0}, {265, 0}};
        // Two entries take 110 of 120 and start at 5. The third would need 170, so it moves to the
        // next row and is centred alone at (120 - 50) / 2 = 35.
        QTest::newRow("two rows") << QList<double>{50, 50, 50} << 120.0
                                  << QList<QPointF>{{5, 0}, {65, 0}, {35, 20}};
        // Centring an entry of 300 in 120 would give -90, so its left edge is held at 0 and it has
        // the row to itself.
        QTest::newRow("an entry wider than the room") << QList<double>{300, 50} << 120.0
                                                      << QList<QPointF>{{0, 0}, {35, 20}};
        QTest::newRow("none") << QList<double>{} << 120.0 << QList<QPointF>{};
    }
    void legendRows()
    {
        QFETCH(QList<double>, widths);
        QFETCH(double, width);
        QFETCH(QList<QPointF>, corners);
        const QList<QRectF> boxes = ChartScale::legendRows(widths, width, 20, 10);
        QCOMPARE(boxes.size(), corners.size());
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            QCOMPARE(boxes.at(i).topLeft(), corners.at(i));
            QCOMPARE(boxes.at(i).width(), widths.at(i));
        }
    }

    void barsStackInOrderFromZero()
    {
        StackedBarChart chart;
        chart.resize(480, 320);
        // Each part holds one value per name, so the C++ bar is 300 + 35 = 335 long and the Python
        // bar 20 + 8 = 28. The longer one decides the axis, which ends at 400.
        chart.setData({QStringLiteral("C++"), QStringLiteral("Python")},
                      {{QStringLiteral("Normal"), Green, {300, 20}}, {QStringLiteral("Mixed"), Red, {35, 8}}});
        const QRectF plot = chart.plotArea();
        QVERIFY(!plot.isEmpty());
        QCOMPARE(chart.valueTicks().max, 400.0);
        // The first name on top; each part starts where the one before it ends.
        QVERIFY(chart.barRect(0, 0).bottom() < chart.barRect(1, 0).top());
        QCOMPARE(chart.barRect(0, 0).left(), plot.left());
        QCOMPARE(chart.barRect(0, 1).left(), chart.barRect(0, 0).right());
        QVERIFY(qFuzzyCompare(chart.barRect(0, 1).right() - plot.left(), plot.width() * 335 / 400));
        QVERIFY(plot.contains(chart.barRect(1, 1)));

        const QImage image = rendered(chart);
        // An exact match is possible because the middle of a part lies away from its smoothed
        // edges.
        QCOMPARE(image.pixelColor(chart.barRect(0, 0).center().toPoint()), Green);
        QCOMPARE(image.pixelColor(chart.barRect(0, 1).center().toPoint()), Red);
    }

    void negativePartsStackLeftOfZero()
    {
        StackedBarChart chart;
        chart.resize(480, 320);
        chart.setData({QStringLiteral("a")}, {{QStringLiteral("up"), Green, {10}}, {QStringLiteral("down"), Red, {-5}}});
        QVERIFY(chart.valueTicks().min < 0);
        // Positive and negative parts grow away from zero in opposite directions, so the right
        // edge of the -5 part meets the left edge of the 10 part.
        QCOMPARE(chart.barRect(0, 1).right(), chart.barRect(0, 0).left());
        QVERIFY(chart.plotArea().contains(chart.barRect(0, 1)));
    }

    // Every shape of data at every size paints without a fault, and a tiny widget draws no plot.
    void barsRenderAnyData_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("values");
        // A name of 400 characters is far wider than the widget. The plot must still keep some
        // room, as the last check of the test demands.
        const QString longName(400, QLatin1Char('x'));
        QTest::newRow("empty") << QStringList{} << QList<double>{};
        QTest::newRow("one bar") << QStringList{"C"} << QList<double>{7};
        QTest::newRow("zeros") << QStringList{"C", "D"} << QList<double>{0, 0};
        QTest::newRow("huge") << QStringList{"C", "D"} << QList<double>{9e18, 1};
        QTest::newRow("not numbers") << QStringList{"C", "D"} << QList<double>{NaN, Inf};
        QTest::newRow("fewer values than names") << QStringList{"C", "D", "E"} << QList<double>{3};
        QTest::newRow("a long name") << QStringList{longName, "D"} << QList<double>{3, 4};
        QStringList many;
        QList<double> counts;
        for (int i = 0; i < 500; ++i) {
            many.append(QString::number(i));
            counts.append(i);
        }
        QTest::newRow("more bars than pixels") << many << counts;
    }
    void barsRenderAnyData()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<double>, values);
        StackedBarChart chart;
        chart.setData(names, {{QStringLiteral("Normal"), Green, values}, {QStringLiteral("Empty"), Red, values}});
        // The largest size comes last on purpose: the check after the loop looks at the chart as
        // it is then, when only a missing name may leave the plot empty.
        for (const QSize size : {QSize(0, 0), QSize(3, 3), QSize(60, 30), QSize(480, 320)}) {
            chart.resize(size);
            rendered(chart);
            QVERIFY(chart.plotArea().isEmpty() || QRectF(chart.rect()).contains(chart.plotArea()));
            for (int bar = 0; bar < names.size(); ++bar) {
                const QRectF part = chart.barRect(bar, 0);
                // The half pixel on each side allows for rounding at the edges of the plot.
                QVERIFY(part.isEmpty() || chart.plotArea().adjusted(-0.5, -0.5, 0.5, 0.5).contains(part));
            }
        }
        QVERIFY(chart.plotArea().isEmpty() == names.isEmpty());
    }

    void linesMapPointsAndMarkTheShownTime()
    {
        LineChart chart;
        chart.resize(640, 320);
        LineChart::TimeAxis time;
        time.min = 0;
        time.max = 1000;
        time.format = QStringLiteral("HH:mm");
        chart.setTimeAxis(time);
        LineChart::ValueAxis lines;
        // Gives 325.5, which a rounded axis extends to 400.
        lines.max = 310 * 1.05;
        chart.setValueAxis(LineChart::Side::Left, lines);
        LineChart::ValueAxis share;
        share.max = 100;
        // The axis keeps its exact range of 0 to 100 and is not rounded outwards.
        share.nice = false;
        share.decimals = 1;
        chart.setValueAxis(LineChart::Side::Right, share);
        // The line from (0, 0) to (1000, 400) passes 200 at time 500, which is the middle of the
        // plot. The share of 50 at that time lands on the same spot, so the two series overlap
        // there.
        chart.setSeries({{QStringLiteral("Normal"), QPen(Green, 2), 4, LineChart::Side::Left, {{0, 0}, {1000, 400}}},
                         {QStringLiteral("Share"), QPen(Red, 2), 3, LineChart::Side::Right, {{500, 50}}}});
        const QRectF plot = chart.plotArea();
        QVERIFY(!plot.isEmpty());
        QCOMPARE(chart.valueTicks(LineChart::Side::Left).max, 400.0);
        QCOMPARE(chart.valueTicks(LineChart::Side::Right).count, 5);
        QCOMPARE(chart.mapToPosition({0, 0}, LineChart::Side::Left), plot.bottomLeft());
        QCOMPARE(chart.mapToPosition({1000, 400}, LineChart::Side::Left), plot.topRight());
        QCOMPARE(chart.mapToPosition({500, 50}, LineChart::Side::Right), plot.center());

        const QColor markerColour(0xd0, 0x00, 0x00);
        // The limit of 180 separates the marker's red of 208 from the series colour Red, which has
        // only 128.
        const auto isMarker = [&](QColor c) { return c.red() > 180 && c.green() < 40 && c.blue() < 40; };
        const int x = int(chart.mapToPosition({250, 0}, LineChart::Side::Left).x());
        // A strip three pixels wide tolerates rounding of x. It lies near the top, where the
        // Normal line, still at 100 of 400 at this time, cannot reach it.
        const QRect column(x - 1, int(plot.top() + 10), 3, 20);
        const QImage before = rendered(chart);
        QVERIFY(!anyPixelOf(before, column, isMarker));
        // Each point is a dot of its line's colour, the last series on top.
        const QColor dot = before.pixelColor(plot.center().toPoint());
        // The tolerance of 16 per channel leaves room for smoothing, yet Green on top would fail
        // because its red is 0.
        QVERIFY2(std::abs(dot.red() - Red.red()) < 16 && dot.green() < 16 && dot.blue() < 16, qPrintable(dot.name()));
        chart.setMarker(250, QStringLiteral("Shown"), QPen(markerColour, 2));
        // The marker must not cost the plot any height. Its top is nevertheless read again below,
        // as the plot may have moved.
        QCOMPARE(chart.plotArea().height(), plot.height());
        QVERIFY(anyPixelOf(rendered(chart), QRect(x - 1, int(chart.plotArea().top() + 10), 3, 20), isMarker));
    }

    void linesRenderAnyData_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("no series") << QList<QPointF>{} << 0.0 << 1.0;
        QTest::newRow("one point, no time span") << QList<QPointF>{{5, 3}} << 5.0 << 5.0;
        QTest::newRow("huge") << QList<QPointF>{{0, 9e18}, {1, -9e18}} << 0.0 << 1.0;
        QTest::newRow("not numbers") << QList<QPointF>{{NaN, Inf}, {1, NaN}} << NaN << Inf;
        QTest::newRow("dates far out") << QList<QPointF>{{-1e18, 1}, {1e18, 2}} << -1e18 << 1e18;
    }
    void linesRenderAnyData()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(double, from);
        QFETCH(double, to);
        LineChart chart;
        LineChart::TimeAxis time;
        time.min = from;
        time.max = to;
        time.format = QStringLiteral("yyyy-MM-dd");
        time.title = QStringLiteral("Commit date");
        chart.setTimeAxis(time);
        // std::max keeps the current value when the new one is not a number, since comparisons
        // with NaN are false. Infinity does pass through, so the "not numbers" row also gives the
        // value axis an infinite end.
        double highest = 1;
        for (const QPointF &point : points)
            highest = std::max(highest, point.y());
        LineChart::ValueAxis lines;
        lines.title = QStringLiteral("Lines");
        lines.max = highest;
        chart.setValueAxis(LineChart::Side::Left, lines);
        if (!points.isEmpty())
            chart.setSeries({{QStringLiteral("Normal"), QPen(Green, 2), 4, LineChart::Side::Left, points}});
        // The marker sits at the start of the time range, so in one row its position is not a
        // number.
        chart.setMarker(from, QStringLiteral("Shown"), QPen(Qt::red, 2));
        for (const QSize size : {QSize(0, 0), QSize(3, 3), QSize(60, 30), QSize(640, 320)}) {
            chart.resize(size);
            rendered(chart);
        }
        // Judged at the last and largest size: a chart without series has no plot, while a single
        // point or unusable numbers still get one.
        QCOMPARE(chart.plotArea().isEmpty(), points.isEmpty());
    }
};

QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
