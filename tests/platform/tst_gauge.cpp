/*
 * Checks TGauge's numbers and its painting. The range tests replay a list of setter calls and look
 * at the maximum and value that remain, the percentage tests set the maximum before the value, and
 * the painting test grabs the widget into an image and samples pixels. The order of the setters
 * matters throughout, because a value is cut to the maximum in force when it is set.
 */
#include "Gauge.h"

#include <QImage>
#include <QtTest>

using GaugeSteps = QList<QPair<QString, qint64>>;

class TestGauge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rangeKeepsValueInside_data();
    void rangeKeepsValueInside();
    void percentDone_data();
    void percentDone();
    void paintsBarFromBottom();
};

// Each step is "max" or "value" with a number; the value that remains is checked.
void TestGauge::rangeKeepsValueInside_data()
{
    QTest::addColumn<GaugeSteps>("steps");
    QTest::addColumn<qint64>("expectedMax");
    QTest::addColumn<qint64>("expectedValue");
    QTest::newRow("maximum then value") << GaugeSteps{{"max", 120}, {"value", 80}} << qint64(120) << qint64(80);
    QTest::newRow("value above default maximum is cut") << GaugeSteps{{"value", 80}, {"max", 120}} << qint64(120) << qint64(80);
    // The 80 is cut to 10 when it is set, and raising the maximum later does not bring it back.
    QTest::newRow("value first against small maximum") << GaugeSteps{{"max", 10}, {"value", 80}, {"max", 120}} << qint64(120) << qint64(10);
    QTest::newRow("lower maximum lowers value") << GaugeSteps{{"max", 120}, {"value", 80}, {"max", 50}} << qint64(50) << qint64(50);
    // No maximum is set, so this row also fixes the default of 100.
    QTest::newRow("negative value clamps to minimum") << GaugeSteps{{"value", -5}} << qint64(100) << qint64(0);
    // The maximum stops at the minimum, 0, and pulls the value of 30 down with it.
    QTest::newRow("maximum below minimum stops at minimum") << GaugeSteps{{"value", 30}, {"max", -7}} << qint64(0) << qint64(0);
    QTest::newRow("counts beyond 32 bits") << GaugeSteps{{"max", 6000000000LL}, {"value", 3000000000LL}} << qint64(6000000000LL) << qint64(3000000000LL);
}

void TestGauge::rangeKeepsValueInside()
{
    QFETCH(GaugeSteps, steps);
    QFETCH(qint64, expectedMax);
    QFETCH(qint64, expectedValue);
    TGauge gauge;
    for (const auto &[what, number] : steps) {
        if (what == QLatin1String("max"))
            gauge.SetMaxValue(number);
        else
            gauge.SetProgress(number);
    }
    QCOMPARE(gauge.MaxValue(), expectedMax);
    QCOMPARE(gauge.Progress(), expectedValue);
}

void TestGauge::percentDone_data()
{
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("percent");
    // 80 * 100 / 120 is 66.67, and the fraction is dropped rather than rounded.
    QTest::newRow("80 of 120 truncates") << qint64(120) << qint64(80) << 66;
    QTest::newRow("5 of 120 truncates") << qint64(120) << qint64(5) << 4;
    QTest::newRow("full") << qint64(7) << qint64(7) << 100;
    // With a maximum of 0 the division has no divisor, so the result is defined as 0.
    QTest::newRow("empty range") << qint64(0) << qint64(0) << 0;
    // One short of the maximum must stay at 99; rounding would show 100 before the work is done.
    QTest::newRow("large counts") << qint64(4000000000000LL) << qint64(3999999999999LL) << 99;
}

void TestGauge::percentDone()
{
    QFETCH(qint64, max);
    QFETCH(qint64, value);
    TGauge gauge;
    // The maximum has to come first: under the default of 100 the large value would be cut to 100.
    gauge.SetMaxValue(max);
    gauge.SetProgress(value);
    QTEST(gauge.PercentDone(), "percent");
}

void TestGauge::paintsBarFromBottom()
{
    TGauge gauge;
    gauge.resize(142, 233);
    gauge.SetForeColor(QColor(0x00, 0x80, 0x00));
    // The sampled column x = 70 runs through the middle of the widget, where the percentage would
    // otherwise be drawn.
    gauge.SetShowText(false);
    gauge.SetMaxValue(4);
    gauge.SetProgress(1);
    const QImage image = gauge.grab().toImage();
    // One pixel of frame at the top and at the bottom leaves 231 rows. A quarter of that is 57 in
    // whole numbers, so barTop is 233 - 1 - 57 = 175; the samples at 176 and 173 keep a little
    // distance from that edge.
    const int inner = 233 - 2;
    const int barTop = 233 - 1 - inner / 4;
    QCOMPARE(image.pixelColor(70, 231), QColor(0x00, 0x80, 0x00));
    QCOMPARE(image.pixelColor(70, barTop + 1), QColor(0x00, 0x80, 0x00));
    QCOMPARE(image.pixelColor(70, barTop - 2), QColor(Qt::white));
    QCOMPARE(image.pixelColor(70, 10), QColor(Qt::white));

    // The percentage is drawn: with text on, the middle band is no longer plain background.
    gauge.SetShowText(true);
    const QImage withText = gauge.grab().toImage();
    bool changed = false;
    // The band lies around the centre of the widget and well above the bar's top at 175, so only
    // the text can make a pixel differ from the first image.
    for (int x = 40; x < 100 && !changed; ++x)
        for (int y = 105; y < 128 && !changed; ++y)
            changed = withText.pixel(x, y) != image.pixel(x, y);
    QVERIFY(changed);
}

QTEST_MAIN(TestGauge)
#include "tst_gauge.moc"
